#include "tools/ledsim/modellook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "app/displaymodel.h"
#include "app/modelfile.h"
#include "support/inifile.h"
#include "support/programpath.h"
#include "support/textrules.h"

namespace ledsim {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool SpeaksOfSegments(const std::string& text) {
  const std::string lower = Lower(text);
  // "seven-segment", "7-segment", "seven segment", and the GBK bytes of "数码管" (digital tube).
  return lower.find("seven-segment") != std::string::npos ||
         lower.find("7-segment") != std::string::npos ||
         lower.find("seven segment") != std::string::npos ||
         text.find("\xCA\xFD\xC2\xEB\xB9\xDC") != std::string::npos;
}

}  // namespace

bool ReadModelLook(const std::string& path, TSignLook& look, std::string& error) {
  std::string file = path;
  if (!Exists(file)) {
    // A bare name may be one of the models beside the program.
    const std::string beside = ProgramFolder() + path;
    if (path.find('/') == std::string::npos && Exists(beside)) file = beside;
  }
  // What is not a model file that can be read whole says what it is (a folder, a device, ...).
  const TFileCheck check = displaymodel::CheckModelFile(file);
  if (check.problem != TFileProblem::None) {
    const AnsiString detail = displaymodel::ModelProblemDetail(check);
    error = "model file " + file + ": " + displaymodel::ModelProblemText(check) +
            (detail.empty() ? "" : ": " + detail);
    return false;
  }
  TSignLook read;
  const TIniFile ini(file);
  const std::string display = Lower(ini.ReadText(displaymodel::kBasicSection, "Display", ""));
  if (display == "sevensegment") {
    read.Face = TFace::SevenSegment;
  } else if (display.empty()) {
    const bool segments = SpeaksOfSegments(displaymodel::ReadCaption(file)) ||
                          SpeaksOfSegments(displaymodel::ReadAbout(file));
    read.Face = segments ? TFace::SevenSegment : TFace::DotMatrix;
  } else if (display != "dotmatrix") {
    error = file + ": Display=" + display + " is neither SevenSegment nor DotMatrix";
    return false;
  }
  const std::string protocol = Lower(ini.ReadText(displaymodel::kBasicSection, "Protocol", ""));
  if (protocol == "framed") {
    read.Protocol = TProtocol::Framed;
  } else if (protocol == "esc") {
    read.Protocol = TProtocol::Esc;
  } else if (!protocol.empty()) {
    error = file + ": Protocol=" + protocol + " is neither Framed nor Esc";
    return false;
  }
  // Address 0 sends to every sign: it leaves the sign at its own address.
  const std::string address = ini.ReadText(displaymodel::kBasicSection, "Address", "");
  std::int32_t number = 0;
  if (!address.empty() && (!ScanInt(address, number) || number < 0 || number > 255)) {
    error = file + ": Address=" + address + " is not a number 0-255";
    return false;
  }
  if (number > 0) read.Address = number;
  read.Rows = displaymodel::NormalRowCount(displaymodel::ReadRowCount(file));
  read.Width = std::clamp(displaymodel::ReadRowWidth(file), 1, kMaxRowBytes);
  look = read;
  return true;
}

}  // namespace ledsim
