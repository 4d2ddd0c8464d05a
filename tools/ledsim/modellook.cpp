#include "tools/ledsim/modellook.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "app/displaymodel.h"
#include "support/inifile.h"
#include "support/programpath.h"

namespace ledsim {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  if (!IsFile(file)) {
    const std::string beside = ProgramFolder() + path;
    if (path.find('/') != std::string::npos || !IsFile(beside)) {
      error = "model file not found: " + path;
      return false;
    }
    file = beside;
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
  read.Rows = displaymodel::NormalRowCount(displaymodel::ReadRowCount(file));
  read.Width = std::clamp(displaymodel::ReadRowWidth(file), 1, kMaxRowBytes);
  look = read;
  return true;
}

}  // namespace ledsim
