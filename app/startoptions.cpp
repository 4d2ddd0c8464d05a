/*
 * Reads the window's arguments left to right: it handles --port and --model itself and steps over
 * Qt's own options. Each --port or --model value is checked at once by CheckPort or CheckModel.
 * The error text comes back with TStartParse::Usage, so the first bad argument ends the parse. -h
 * or --help returns Help as soon as it is reached, even if later arguments are wrong. Arguments
 * shorter than three characters, or not starting with "--", are skipped without a look, which
 * leaves single-dash Qt options and stray words to Qt.
 */
#include "app/startoptions.h"

#include <string_view>

#include "app/modelfile.h"
#include "app/modelfolders.h"
#include "app/ports.h"
#include "serial/devicecheck.h"
#include "support/paths.h"

// The rules stated here (the refusals, status 2, Qt options passed on) are those that
// ParseStartOptions and the two checks below apply; a change to either should change this text.
const char kStartUsageText[] =
    "usage: ledtest [--port NAME] [--model FILE] [Qt options]\n"
    "The serial display test tool: a window that sends a display model's command strings to a\n"
    "serial port.\n"
    "  --port NAME    open this port at start (a device such as /dev/ttyUSB0, or a virtual port\n"
    "                 such as $XDG_RUNTIME_DIR/ledtest/ports/ledsim); default: the port chosen\n"
    "                 last time when it is still there, else the first one listed\n"
    "  --model FILE   start with this display model: a model file, or the bare name of one\n"
    "                 beside the program or in ~/.local/share/ledtest/models; a file that is not\n"
    "                 listed joins the \"Type:\" list; default: the model chosen last time, else\n"
    "                 the first one\n"
    "  -h, --help     show this help\n"
    "A port that does not exist, is no serial line or is the system console, and a model file\n"
    "that cannot be read whole, are refused with a message (status 2) before the window opens.\n"
    "Qt's own options (such as -platform offscreen) are passed on to Qt.\n";

namespace {

// Qt's own options that may be written with two dashes, and whether they take a value.
struct TQtOption {
  std::string_view Name;
  bool TakesValue;
};
// Compared with the text between "--" and any "=": "--platform=offscreen" carries its value
// inline, while "--platform offscreen" makes the parser step over the next argument as well.
constexpr TQtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"sync", false},
    {"nograb", false},
    {"dograb", false},
    {"visual", true},
};

// The model file the option names, or an error.
bool CheckModel(const AnsiString& given, const std::vector<AnsiString>& folders, AnsiString& path,
                AnsiString& error) {
  path = given;
  // The bare-name lookup runs only when nothing exists under the given text; if it finds nothing,
  // path stays as given, so the error names what was typed.
  if (!EntryExists(given)) {
    // A bare file name may name one of the models in the model folders.
    const AnsiString found = displaymodel::FindModelByName(given, folders);
    if (!found.empty()) path = found;
  }
  const TFileCheck check = displaymodel::CheckModelFile(path);
  if (check.problem == TFileProblem::None) return true;
  const AnsiString detail = displaymodel::ModelProblemDetail(check);
  // For example a model that cannot be read gives "--model PATH: PROBLEM", with ": DETAIL" added
  // only when the detail text is not empty.
  error = "--model " + path + ": " + displaymodel::ModelProblemText(check) +
          (detail.empty() ? AnsiString() : ": " + detail);
  return false;
}

bool CheckPort(const AnsiString& name, AnsiString& error) {
  if (name.empty()) {
    error = "--port needs a port name; an empty one was given";
    return false;
  }
  // Any name containing "://" passes without a device check.
  if (name.find("://") != AnsiString::npos) return true;  // a network port: opening says more
  const AnsiString path = serial::DevicePath(name);
  switch (serial::CheckSerialDevice(name)) {
    case serial::TDeviceRefusal::NotCharacterDevice:
      error = "--port " + path + ": not a serial port (not a character device)";
      return false;
    case serial::TDeviceRefusal::NotSerialTerminal:
      error = "--port " + path + ": not a serial port (a console or terminal of this machine)";
      return false;
    case serial::TDeviceRefusal::SystemConsole:
      error = "--port " + path + ": not a display (the system console)";
      return false;
    case serial::TDeviceRefusal::None:
      break;
  }
  // A stale link is looked for only after the device checks have passed.
  if (IsStaleVirtualPort(path)) {
    error = "--port " + path + ": a stale link (the virtual display that published it has ended)";
    return false;
  }
  // A zero identity is taken as a missing device.
  if (serial::DeviceIdentity(name) == 0) {
    error = "--port " + path + ": no such device";
    return false;
  }
  return true;
}

}  // namespace

TStartParse ParseStartOptions(int argc, const char* const* argv,
                              const std::vector<AnsiString>& modelFolders, TStartOptions& options,
                              AnsiString& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      options.Help = true;
      return TStartParse::Help;
    }
    // For example "-platform" and the bare "--" are skipped here, while "--x" goes on to be
    // matched.
    if (arg.size() < 3 || arg.substr(0, 2) != "--") continue;  // Qt's, or not an option
    const std::size_t eq = arg.find('=');
    // For "--port=/dev/ttyS0" eq is 6, so name is substr(2, 4), which is "port"; without "=" the
    // name runs to the end.
    const std::string_view name = arg.substr(2, eq == std::string_view::npos ? arg.npos : eq - 2);
    if (name == "port" || name == "model") {
      AnsiString value;
      if (eq != std::string_view::npos) {
        // "--port=" gives an empty value, which the checks refuse; the next argument is not taken
        // instead.
        value = AnsiString(arg.substr(eq + 1));
      } else if (i + 1 < argc) {
        // The next argument is taken even if it starts with "-", so "--port --help" asks for a
        // port named "--help".
        value = argv[++i];
      } else {
        error = "--" + AnsiString(name) + " needs a value";
        return TStartParse::Usage;
      }
      if (name == "port") {
        if (!CheckPort(value, error)) return TStartParse::Usage;
        // A later --port overwrites an earlier one; only the last valid value is kept.
        options.Port = value;
      } else {
        AnsiString path;
        if (value.empty()) {
          error = "--model needs a file name; an empty one was given";
          return TStartParse::Usage;
        }
        if (!CheckModel(value, modelFolders, path, error)) return TStartParse::Usage;
        options.Model = path;
      }
      continue;
    }
    bool qt = false;
    for (const TQtOption& option : kQtOptions) {
      if (name != option.Name) continue;
      qt = true;
      // The skipped value is not looked at; if it is missing at the end of argv, the increment
      // just ends the loop.
      if (option.TakesValue && eq == std::string_view::npos) ++i;  // its value is Qt's too
    }
    if (!qt) {
      error = "unknown option '" + AnsiString(arg) + "'";
      return TStartParse::Usage;
    }
  }
  return TStartParse::Run;
}
