// ledtest's command line: --port and --model are checked before the window opens, with a message
// that names the option and says what is wrong; Qt's own options pass.
#include "app/startoptions.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Makes a unique folder under the system temp directory (mkdtemp fills in the XXXXXX in place,
// hence the writable pattern.data()) and removes it with everything in it when the test ends.
struct TempFolder {
  std::string path;
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "startoptions-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

// The fixtures give each check a real target: a models folder holding sign.ini for lookup by bare
// name, a named pipe and a folder with .ini names for the non-file errors, and a pseudo-terminal
// for a port that exists.
TEST(StartOptions, PortAndModelAreCheckedAndQtOptionsPass) {
  TempFolder dir;
  const std::string models = dir.path + "/models";
  fs::create_directories(models);
  std::ofstream(models + "/sign.ini") << "[BasicParameters]\nName=Sign\n";
  ASSERT_EQ(mkfifo((dir.path + "/pipe.ini").c_str(), 0600), 0);
  fs::create_directories(dir.path + "/folder.ini");
  int master = -1;
  int slave = -1;
  char pty[256] = {};
  // openpty writes the terminal's device path into pty, a character device that the --port checks
  // accept.
  ASSERT_EQ(openpty(&master, &slave, pty, nullptr, nullptr), 0);

  struct Case {
    std::vector<std::string> args;
    TStartParse result;
    std::string port;
    std::string model;
    std::string error;  // a part of the message
  };
  // Each case gives the expected result, the Port and Model left in the options (a bare sign.ini
  // comes back as its path in the models folder), and a piece of the message.
  const std::vector<Case> cases = {
      {{}, TStartParse::Run, "", "", ""},
      {{"--port", pty, "--model", "sign.ini"}, TStartParse::Run, pty, models + "/sign.ini", ""},
      {{"--port=" + std::string(pty), "--model=" + models + "/sign.ini"},
       TStartParse::Run,
       pty,
       models + "/sign.ini",
       ""},
      {{"-platform", "offscreen", "--style", "fusion", "--reverse"}, TStartParse::Run, "", "", ""},
      {{"tcp://localhost:7000"}, TStartParse::Run, "", "", ""},  // not an option: Qt's to read
      {{"--port", "tcp://localhost:7000"}, TStartParse::Run, "tcp://localhost:7000", "", ""},
      {{"--help"}, TStartParse::Help, "", "", ""},
      {{"--port"}, TStartParse::Usage, "", "", "--port needs a value"},
      {{"--port", ""}, TStartParse::Usage, "", "", "--port needs a port name"},
      {{"--port", "/dev/ttyLedtestNone"}, TStartParse::Usage, "", "", ": no such device"},
      {{"--port", "/dev/ptmx"}, TStartParse::Usage, "", "", "a console or terminal"},
      {{"--port", dir.path}, TStartParse::Usage, "", "", "not a character device"},
      {{"--model", "none.ini"}, TStartParse::Usage, "", "", "--model none.ini: does not exist"},
      {{"--model", dir.path + "/pipe.ini"}, TStartParse::Usage, "", "", "is a named pipe"},
      {{"--model", dir.path + "/folder.ini"}, TStartParse::Usage, "", "", "is a folder"},
      {{"--model", ""}, TStartParse::Usage, "", "", "--model needs a file name"},
      {{"--prot", pty}, TStartParse::Usage, "", "", "unknown option '--prot'"},
  };
  for (const Case& c : cases) {
    // Built like main's argv, with the program name first; the c_str pointers stay valid because
    // c.args outlives the loop body.
    std::vector<const char*> argv{"ledtest"};
    std::string shown;
    for (const std::string& arg : c.args) {
      argv.push_back(arg.c_str());
      shown += " " + arg;
    }
    SCOPED_TRACE(shown);
    TStartOptions options;
    AnsiString error;
    // {models} is the list of folders in which a bare model name is looked up.
    EXPECT_EQ(
        ParseStartOptions(static_cast<int>(argv.size()), argv.data(), {models}, options, error),
        c.result);
    EXPECT_EQ(options.Port, c.port);
    EXPECT_EQ(options.Model, c.model);
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), AnsiString::npos) << error;
    }
  }
  // Closed only after every case, so the terminal's path exists for the whole loop.
  close(slave);
  close(master);
}

}  // namespace
