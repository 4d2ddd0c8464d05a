// The window picks up where it left off: the last model, port and line settings come back at the
// next start when they still exist; a damaged, unreadable or stale file changes nothing but
// falls back to the first entries. The port line shows the line settings in the short form.
#include <sys/stat.h>

#include <QComboBox>
#include <filesystem>

#include "app/window/comboitems.h"
#include "app/window/remembered.h"
#include "app/window/rowedit.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char kGarbage[] = "\x00\xff[[[=\n\x80garbage=\x01\n";
const char kFirst[] =
    "[BasicParameters]\nName=First\nWidth=8\nRows=1\nDefault1=one\n"
    "[PortsConfig]\nBaudRate=9600,4800\nByteSize=8,7\nStopBits=1,2\n";
const char kSecond[] =
    "[BasicParameters]\nName=Second\nWidth=8\nRows=1\nDefault1=two\n"
    "[PortsConfig]\nBaudRate=19200,2400,1200\nByteSize=8,7,6\nStopBits=1,2\n";

struct RememberTest : ::testing::Test {
  BoxRecorder boxes;
  WindowFolders folders;
  std::string file = folders.Root.Path() + "/config/ledtest/ledtest.ini";
  std::string first = folders.WriteModel("a-first.ini", kFirst);
  std::string second = folders.WriteModel("b-second.ini", kSecond);
  TestPty portA{folders.Ports, "a"};
  TestPty portB{folders.Ports, "b"};

  TmainOptions Options() const {
    TmainOptions options = folders.Options();
    options.RememberFile = file;
    return options;
  }
  // The first-entry rule: model 0 (the list's order is the folder's), its first settings, the
  // first port.
  std::vector<AnsiString> FirstEntries(const Tmain& w) const {
    const bool firstIsFirst = w.inilist().Item(0) == first;
    return {firstIsFirst ? "First" : "Second", portA.Link(), firstIsFirst ? "9600" : "19200", "8",
            "1"};
  }
  static void SelectModel(Tmain& w, const char* name) {
    w.ComboBox2->setCurrentIndex(w.ComboBox2->findText(QString::fromLatin1(name)));
  }
  static std::vector<AnsiString> Choices(const Tmain& w) {
    return {FromQ(w.ComboBox2->currentText()), ComboText(w.ComboBox1), ComboText(w.ComboBox5),
            ComboText(w.ComboBox4), ComboText(w.ComboBox7)};
  }
};

}  // namespace

TEST_F(RememberTest, TheLastChoicesComeBackAtTheNextStart) {
  ASSERT_TRUE(portA.Ok() && portB.Ok());
  {
    Tmain w(Options());
    ShowWindow(w);
    EXPECT_EQ(Choices(w), FirstEntries(w));
    EXPECT_EQ(Text(w.LineSettings), FirstEntries(w)[2] + " 8N1");
    SelectModel(w, "Second");
    w.ComboBox5->setCurrentIndex(2);
    w.ComboBox4->setCurrentIndex(1);
    w.ComboBox7->setCurrentIndex(1);
    w.ComboBox1->setCurrentIndex(1);
    emit w.ComboBox1->activated(1);
    EXPECT_EQ(Text(w.Label2), "Port:" + portB.Link() + " opened");
    EXPECT_EQ(Text(w.LineSettings), "1200 7N2");
    EXPECT_TRUE(w.LineSettings->isVisible());
  }
  Tmain w(Options());
  ShowWindow(w);
  EXPECT_EQ(Choices(w), (std::vector<AnsiString>{"Second", portB.Link(), "1200", "7", "2"}));
  EXPECT_EQ(Text(w.Label2), "Port:" + portB.Link() + " opened");
  EXPECT_EQ(Text(w.LineSettings), "1200 7N2");
  EXPECT_EQ(FromQ(w.Edit1->text()), "two");
  EXPECT_EQ(boxes.Count(), 0u);
  // The short form stays beside the status, clear of the buttons, and the step line under both.
  EXPECT_LE(w.LineSettings->geometry().right(), w.Button1->x());
  EXPECT_GE(w.Label4->y(), w.LineSettings->geometry().bottom());
}

// The command line's model and port (ledtest --model FILE --port NAME) win over what is
// remembered, a model outside the folders joins the list, and the start's choices are not
// remembered as the operator's.
TEST_F(RememberTest, TheCommandLinesModelAndPortComeFirstAndAreNotRemembered) {
  ASSERT_TRUE(portA.Ok() && portB.Ok());
  {
    Tmain w(Options());
    ShowWindow(w);
    SelectModel(w, "Second");
    w.ComboBox1->setCurrentIndex(1);
    emit w.ComboBox1->activated(1);
  }
  const std::string remembered = ReadAll(file);
  const std::string outside =
      folders.Root.Write("elsewhere/third.ini",
                         "[BasicParameters]\nName=Third\nWidth=8\nRows=1\nDefault1=three\n"
                         "[PortsConfig]\nBaudRate=4800\nByteSize=8\nStopBits=1\n");
  struct Case {
    std::string model;
    std::string port;
    std::vector<AnsiString> choices;
  };
  const Case cases[] = {
      {first, portA.Link(), {"First", portA.Link(), "9600", "8", "1"}},
      // The same file by another path is the listed model.
      {folders.Models + "/../models/a-first.ini", "", {"First", portA.Link(), "9600", "8", "1"}},
      {outside, portB.Link(), {"Third", portB.Link(), "4800", "8", "1"}},
      {"", portA.Link(), {"Second", portA.Link(), "19200", "8", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " " + c.port);
    TmainOptions options = Options();
    options.StartModel = c.model;
    options.StartPort = c.port;
    Tmain w(options);
    ShowWindow(w);
    EXPECT_EQ(Choices(w), c.choices);
    EXPECT_EQ(Text(w.Label2), "Port:" + c.choices[1] + " opened");
    EXPECT_EQ(w.ComboBox2->count(), c.model == outside ? 3 : 2);
    EXPECT_EQ(ReadAll(file), remembered);
  }
  EXPECT_EQ(boxes.Count(), 0u);
}

// What the file says only counts where it still holds: each value that no longer exists falls
// back to the first entry on its own, and nothing is shown.
TEST_F(RememberTest, StaleOrDamagedFilesFallBackToTheFirstEntries) {
  ASSERT_TRUE(portA.Ok() && portB.Ok());
  const std::string megabytes(3 << 20, 'x');
  const std::string highBytes = "/dev/tty\x80\xff\xfe";
  const struct {
    const char* what;
    std::string content;              // written as it is
    std::vector<AnsiString> choices;  // empty: the first entries
    // The file is still byte for byte what was written after the start: a remembered model that
    // is gone stays remembered until the operator chooses anew.
    bool fileKept;
  } cases[] = {
      // Garbage is replaced by good values once the port is open.
      {"garbage", std::string(kGarbage, sizeof kGarbage - 1), {}, false},
      {"model gone",
       "[Last]\nModel=" + folders.Models + "/gone.ini\nPort=" + portB.Link() + "\n",
       {},
       true},
      {"port gone and settings not listed",
       "[Last]\nModel=" + second + "\nPort=" + folders.Ports +
           "/gone\nBaudRate=300\n"
           "DataBits=7\nStopBits=1.5\n",
       {"Second", portA.Link(), "19200", "7", "1"},
       false},
      {"megabytes and bytes above 0x7F",
       "[Last]\nModel=" + megabytes + "\nPort=" + highBytes + "\n",
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folders.Root.Path() + "/config");
    folders.Root.Write("config/ledtest/ledtest.ini", c.content);
    boxes.Clear();
    {
      Tmain w(Options());
      ShowWindow(w);
      EXPECT_EQ(Choices(w), c.choices.empty() ? FirstEntries(w) : c.choices);
      EXPECT_EQ(boxes.Count(), 0u);
      EXPECT_EQ(Text(w.Label2), "Port:" + portA.Link() + " opened");
    }
    EXPECT_EQ(ReadAll(file) == c.content, c.fileKept);
  }
  // A folder where the file should be: nothing remembered, nothing written, nothing shown.
  std::filesystem::remove_all(folders.Root.Path() + "/config");
  std::filesystem::create_directories(file);
  {
    Tmain w(Options());
    ShowWindow(w);
    EXPECT_EQ(Choices(w), FirstEntries(w));
    SelectModel(w, "Second");
    SelectModel(w, "First");
    EXPECT_EQ(boxes.Count(), 0u);
  }
  EXPECT_TRUE(std::filesystem::is_directory(file));
}

// The file is the window's own: a huge one is neither read nor rewritten (reading it would cost
// seconds and hundreds of megabytes), and one with anything besides the remembered values (binary
// junk, keys of others) is written back with the remembered values only.
TEST_F(RememberTest, AHugeFileIsLeftAloneAndJunkIsNotWrittenBack) {
  ASSERT_TRUE(portA.Ok() && portB.Ok());
  const std::string remembersSecond = "[Last]\nModel=" + second + "\nPort=" + portB.Link() + "\n";
  const std::string huge = remembersSecond + ";" + std::string(8 << 20, 'x') + "\n";
  folders.Root.Write("config/ledtest/ledtest.ini", huge);
  {
    Tmain w(Options());
    ShowWindow(w);
    EXPECT_EQ(Choices(w), FirstEntries(w));  // not read
    SelectModel(w, "Second");
    SelectModel(w, "First");
  }
  EXPECT_TRUE(ReadAll(file) == huge);  // not written

  std::string junk = std::string("\x00\x01\xff=\x80\x81\n[Other]\nkey=\x02\x03\xfe\n", 23) +
                     remembersSecond + "Extra=\xc3\x28\x1b[31m\n";
  for (int i = 0; i < 256; ++i) junk += static_cast<char>(i);
  folders.Root.Write("config/ledtest/ledtest.ini", junk);
  {
    Tmain w(Options());
    ShowWindow(w);
    EXPECT_EQ(Choices(w), (std::vector<AnsiString>{"Second", portB.Link(), "19200", "8", "1"}));
    SelectModel(w, "First");
  }
  const std::string written = ReadAll(file);
  const std::string fresh = folders.Root.Path() + "/fresh.ini";
  SaveRemembered(fresh, LoadRemembered(file));
  EXPECT_EQ(written, ReadAll(fresh));
  EXPECT_EQ(written.find("Other"), std::string::npos) << written;
  EXPECT_EQ(LoadRemembered(file).Model, first);
  EXPECT_EQ(boxes.Count(), 0u);
}

// Byte-exact round trip of values QSettings would otherwise take as text.
TEST(Remembered, ValuesKeepEveryByte) {
  TempFolder folder;
  const std::string file = folder.Path() + "/x/ledtest.ini";
  TRemembered choices{"/m/\xb5\xc6.ini",
                      "/dev/tty\x80\xff",
                      "9600",
                      "8",
                      "1.5",
                      true,
                      "",
                      {"rfc2217://[::1]:2217", "tcp://adapter:4001"}};
  SaveRemembered(file, choices);
  EXPECT_EQ(LoadRemembered(file), choices);
  EXPECT_FALSE(LoadRemembered(folder.Path() + "/missing.ini").Found);
}
