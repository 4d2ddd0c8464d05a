// ledsim: a virtual serial display. Opens a pseudo-terminal, publishes it in the virtual ports
// folder where the tool and ledsend find it, and acts as a sign: it reads the sign protocol in
// every frame that arrives and shows the sign and a log of the frames in a window by default, or
// one line per frame (and with --sign the sign's rows) on standard output with --headless.
// On the framed protocol it answers each frame sent to its address (ACK, NAK or, for "S", a
// status frame; see framedprotocol.h), after --reply-delay and as --reply says; the receiving
// thread writes the answers (TSimPort::Send) and, with --echo, every byte read back first.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/ports.h"
#include "app/virtuallinks.h"
#include "support/precisesleep.h"
#include "tools/ledsim/framesplitter.h"
#include "tools/ledsim/modellook.h"
#include "tools/ledsim/signsession.h"
#include "tools/ledsim/simport.h"

#ifdef LEDSIM_WITH_QT
#include <QApplication>
#include <QSocketNotifier>

#include "tools/ledsim/simwindow.h"
#endif

namespace {

// Printed on standard output for -h or --help, and added after the unknown-argument message on
// standard error.
const char kUsage[] =
    "usage: ledsim [--headless [--sign] [--count N]] [--name NAME] [--gap MS]\n"
    "              [--model FILE] [--address N] [--baud N [--format 8N1]]\n"
    "              [--reply-delay MS] [--reply never|nak|garbage] [--echo]\n"
    "  Publishes a pseudo-terminal as a virtual serial port and acts as a sign on it.\n"
    "  --headless     print one line per frame on standard output instead of a window\n"
    "  --sign         headless: after each frame, what the sign ignored of it, one line per\n"
    "                 row with the sign's text (\"row A: TEXT\") and, once set, the clock\n"
    "                 (\"clock: 2026-12-13 08:30:00 Sun\")\n"
    "  --count N      headless: end after N frames\n"
    "  --name NAME    link name in the virtual ports folder (default: ledsim, ledsim2, ...)\n"
    "  --gap MS       idle time that ends a frame, in milliseconds (default 10)\n"
    "  --model FILE   look like that display model: its Rows and Width, seven segments when the\n"
    "                 model is a seven-segment display (default: follow the rows that arrive);\n"
    "                 Protocol=Framed or Protocol=Esc in its [BasicParameters] makes the sign "
    "read\n"
    "                 only that protocol, and its Address (1-255) is the sign's address\n"
    "  --address N    the sign's address in the framed protocol, 1-255 (default 1, or the\n"
    "                 model's Address)\n"
    "  --baud N       be a sign set to N bit/s: take bytes at that line's pace, and show garbage\n"
    "                 (and say why) when the sender's speed differs\n"
    "  --format DPS   the sign's data bits, parity and stop bits (default 8N1)\n"
    "  --reply-delay MS  answer a framed command MS milliseconds after its frame ended\n"
    "                 (default 0: as soon as the idle gap has ended it)\n"
    "  --reply MODE   answer framed commands otherwise: never (no answer at all), nak (NAK for\n"
    "                 every answer) or garbage (three random bytes for every answer)\n"
    "  --echo         send back every byte received, at once, before any answer (as a\n"
    "                 half-duplex RS-485 adapter does)\n"
    "  The virtual ports folder is $XDG_RUNTIME_DIR/ledtest/ports (or /tmp/ledtest-UID/ports).\n"
    "  Frame lines: #N t=SECONDS gap=MS len=BYTES hex=.. .. text=TEXT, where gap is the time\n"
    "  since the first byte of the previous frame.\n"
    "  Sign protocols, chosen by each frame's first byte (STX: framed, else ESC):\n"
    "  ESC: ESC Q, a row letter A-D, the text, CR sets a row; ESC C clears the sign;\n"
    "  ESC B and a level byte 0-15 set the brightness. Anything else is ignored.\n"
    "  Framed: STX 02, address, length (2 bytes, low first: command byte to end of data),\n"
    "  command, data, CRC-16/MODBUS of address..data (low byte first), ETX 03. Commands: Q, a\n"
    "  row letter and the text; C (clear); B and a level 0-15; T and BCD YY MM DD hh mm ss W\n"
    "  (clock, W 0 = Sunday). Only a frame whose length and CRC hold and whose address is the\n"
    "  sign's or 0 (every sign) is taken; the log says why another is refused.\n"
    "  S (no data) asks for the status. Answers, to frames sent to the sign's own address only\n"
    "  (never to address 0 or another): ACK 06 when the frame was taken; NAK 15 when its length\n"
    "  or CRC failed, its command is unknown or its data was refused; for S the status frame\n"
    "  02, address, 03 00, 53 ('S'), brightness 0-15, row count (the model's Rows, else the\n"
    "  highest row set so far), CRC-16/MODBUS of address..row count (low byte first), 03.\n"
    "  Each answer is logged under its frame (\"answer: ACK 06\").\n";

// Set in main before the handlers are installed and cleared after the link is unpublished; the
// signal handler and both run loops reach the stop signal through it.
precisesleep::TWakeSignal* g_stop = nullptr;

// Only wakes the stop signal, and does nothing once main has cleared g_stop.
extern "C" void OnStopSignal(int) {
  if (g_stop) g_stop->Wake();
}

// SIGINT, SIGTERM and SIGHUP wake the stop signal instead of ending the process, so the run loops
// return and main still unpublishes the link; with SIGPIPE ignored, a write to a closed peer fails
// with an error instead of killing the process.
void InstallStopHandlers() {
  // sa_flags stays 0 (no SA_RESTART), so a blocking call that the signal interrupts returns with
  // EINTR.
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  (void)signal(SIGPIPE, SIG_IGN);
}

struct TOptions {
  bool headless = false;
  bool sign = false;
  std::string name;
  double gapMs = 10;
  // 0 means no limit: RunHeadless counts frames only when count is above 0.
  long count = 0;
  // Applied after the option loop, so that a later --model does not replace it.
  int address = 0;  // --address; 0: the model's, or the default
  bool echo = false;
  ledsim::TSessionOptions session;
};

// The whole text must be a number: "12ms" fails and "1e3" gives 1000. NaN and infinity fail the
// range test. Callers that need a whole number check that themselves.
bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0' && value >= 0 && value < 1e7;
}

// 0: run; 1: done (help); 2: usage error.
int ParseOptions(int argc, char** argv, TOptions& options) {
  // Options are read left to right, and a repeated option overwrites the earlier value.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument by advancing i; at the end of argv it reports the option and returns
    // nullptr, which each caller turns into status 2.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        (void)std::fprintf(stderr, "ledsim: %s needs a value\n", what);
        return nullptr;
      }
      return argv[++i];
    };
    if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--name") {
      const char* v = value("--name");
      if (!v) return 2;
      options.name = v;
      // A single plain name keeps the link one entry inside the ports folder.
      if (options.name.empty() || options.name.find('/') != std::string::npos ||
          options.name == "." || options.name == "..") {
        (void)std::fprintf(stderr, "ledsim: --name must be a plain file name\n");
        return 2;
      }
      // A control character (a newline, a tab) in a port name would break every list that shows
      // one port a line.
      for (const char c : options.name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
          (void)std::fprintf(stderr,
                             "ledsim: --name must not contain control characters (byte 0x%02x): "
                             "port lists show one name a line\n",
                             b);
          return 2;
        }
      }
      // NAME.lock beside a link is its lock file: a link of such a name would be taken for one.
      const std::string lockSuffix = LinkLockPath("");
      // A plain ends-with test: a name equal to the suffix itself is refused too.
      if (options.name.size() >= lockSuffix.size() &&
          options.name.compare(options.name.size() - lockSuffix.size(), lockSuffix.size(),
                               lockSuffix) == 0) {
        (void)std::fprintf(stderr, "ledsim: --name must not end in %s (lock files do)\n",
                           lockSuffix.c_str());
        return 2;
      }
    } else if (arg == "--gap") {
      const char* v = value("--gap");
      if (!v || !ParseNumber(v, options.gapMs)) {
        (void)std::fprintf(stderr, "ledsim: --gap needs a number of milliseconds\n");
        return 2;
      }
    } else if (arg == "--count") {
      const char* v = value("--count");
      double n = 0;
      if (!v || !ParseNumber(v, n)) {
        (void)std::fprintf(stderr, "ledsim: --count needs a number\n");
        return 2;
      }
      // The cast truncates, so 2.7 becomes 2; 0 keeps the no-limit default.
      options.count = static_cast<long>(n);
    } else if (arg == "--reply-delay") {
      const char* v = value("--reply-delay");
      double ms = 0;
      // The cast test refuses fractions such as 2.5. ParseNumber's bound keeps the value inside
      // int, so the cast is defined.
      if (!v || !ParseNumber(v, ms) || ms > 60000 || ms != static_cast<int>(ms)) {
        (void)std::fprintf(stderr, "ledsim: --reply-delay needs whole milliseconds, 0 to 60000\n");
        return 2;
      }
      options.session.ReplyDelayMs = static_cast<int>(ms);
    } else if (arg == "--reply") {
      const char* v = value("--reply");
      if (!v) return 2;
      const std::string mode = v;
      if (mode == "never") {
        options.session.Reply = ledsim::TReplyMode::Never;
      } else if (mode == "nak") {
        options.session.Reply = ledsim::TReplyMode::Nak;
      } else if (mode == "garbage") {
        options.session.Reply = ledsim::TReplyMode::Garbage;
      } else {
        (void)std::fprintf(stderr, "ledsim: --reply needs never, nak or garbage\n");
        return 2;
      }
    } else if (arg == "--echo") {
      options.echo = true;
    } else if (arg == "--sign") {
      options.sign = true;
    } else if (arg == "--model") {
      const char* v = value("--model");
      if (!v) return 2;
      std::string error;
      if (!ledsim::ReadModelLook(v, options.session.Look, error)) {
        (void)std::fprintf(stderr, "ledsim: %s\n", error.c_str());
        return 2;
      }
    } else if (arg == "--address") {
      const char* v = value("--address");
      double n = 0;
      // A number 1-255 with no fraction; 0 is refused here, because address 0 reaches every sign.
      if (!v || !ParseNumber(v, n) || n < 1 || n > 255 || n != static_cast<int>(n)) {
        (void)std::fprintf(stderr,
                           "ledsim: --address needs the sign's address, a number 1-255 (frames to "
                           "address 0 reach every sign)\n");
        return 2;
      }
      options.address = static_cast<int>(n);
    } else if (arg == "--baud") {
      const char* v = value("--baud");
      double n = 0;
      // There is no upper check here beyond ParseNumber's bound below 1e7, which keeps the cast
      // inside int.
      if (!v || !ParseNumber(v, n) || n < 1 || n != static_cast<int>(n)) {
        (void)std::fprintf(stderr, "ledsim: --baud needs a speed in bit/s, such as 9600\n");
        return 2;
      }
      options.session.Line.Baud = static_cast<int>(n);
    } else if (arg == "--format") {
      const char* v = value("--format");
      // On failure ParseLineFormat leaves the line as it was, so only the exit status changes.
      if (!v || !ledsim::ParseLineFormat(v, options.session.Line)) {
        (void)std::fprintf(stderr,
                           "ledsim: --format needs data bits 5-8, parity N, E or O and stop bits "
                           "1 or 2, such as 8N1\n");
        return 2;
      }
    } else if (arg == "-h" || arg == "--help") {
      (void)std::fputs(kUsage, stdout);
      return 1;
    } else if (arg.rfind("-platform", 0) == 0 || arg.rfind("-style", 0) == 0) {
      ++i;  // Qt's own options, read by QApplication
    } else {
      (void)std::fprintf(stderr, "ledsim: unknown argument '%s'\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  // After the loop, so --address wins over a model's Address whichever order the two were given
  // in; ReadModelLook replaces the whole look.
  if (options.address > 0) options.session.Look.Address = options.address;
  return 0;
}

// Milliseconds to nanoseconds: the default 10 gives 10000000. ParseNumber's bound keeps the
// product well inside int64.
std::int64_t IdleGapNs(const TOptions& options) {
  return static_cast<std::int64_t>(options.gapMs * 1e6);
}

// Does not flush; RunHeadless flushes once per frame.
void Print(const std::string& line) {
  (void)std::fwrite(line.data(), 1, line.size(), stdout);
  (void)std::fputc('\n', stdout);
}

// Queues the sign's answer on the port, after the reply delay (receiving thread).
void SendAnswer(ledsim::TSimPort& port, const TOptions& options,
                const ledsim::TSessionAnswer& answer) {
  // An empty answer sends nothing. The delay counts from this call: a delay of 25 gives now plus
  // 25000000 ns.
  if (answer.Bytes.empty()) return;
  port.Send(answer.Bytes, precisesleep::NowNs() +
                              static_cast<std::int64_t>(options.session.ReplyDelayMs) * 1000000);
}

// Receive blocks this thread until the stop signal's descriptor becomes readable. The last
// argument is the sign's character time, which is 0 when --baud was not given.
int RunHeadless(ledsim::TSimPort& port, const TOptions& options, std::int64_t originNs) {
  long frames = 0;
  ledsim::TSignSession sign(options.session);
  port.Receive(
      IdleGapNs(options), g_stop->Fd(),
      [&](const ledsim::TFrame& frame) {
        Print(ledsim::FormatFrameLine(frame, originNs));
        ledsim::TSessionAnswer answer;
        const std::vector<std::string> notes = sign.Take(frame, &answer);
        // The answer is queued before its lines are printed, so the time spent writing output does
        // not lengthen the reply delay.
        SendAnswer(port, options, answer);
        for (const std::string& line : answer.Lines) Print(line);
        if (options.sign) {
          for (const std::string& note : notes) Print("note: " + note);
          for (const std::string& row : sign.RowLines()) Print(row);
          const std::string clock = sign.ClockLine();
          if (!clock.empty()) Print(clock);
        }
        (void)std::fflush(stdout);
        // Waking the stop signal after the Nth frame makes Receive return, so the run ends by
        // itself.
        if (options.count > 0 && ++frames >= options.count) g_stop->Wake();
      },
      ledsim::CharacterTimeNs(options.session.Line));
  return 0;
}

#ifdef LEDSIM_WITH_QT
// QApplication reads its own -platform and -style options from argc and argv, which ParseOptions
// skipped. The frames are read on a second thread while the Qt event loop runs on this one.
int RunWindow(int argc, char** argv, ledsim::TSimPort& port, const TOptions& options,
              std::int64_t originNs) {
  QApplication app(argc, argv);
  ledsim::TSimWindow window(QString::fromStdString(port.LinkPath()),
                            QString::fromStdString(port.DevicePath()), originNs, options.session);
  // Warns when the sign's font is not the bitmap font, naming the source it draws from instead.
  if (!window.Sign()->Font().FromBitmapFont()) {
    (void)std::fprintf(stderr, "ledsim: the sign draws from an %s\n",
                       window.Sign()->Font().Source().toLocal8Bit().constData());
  }
  // A signal wakes the stop descriptor, and the notifier turns that into QApplication::quit.
  QSocketNotifier stopNotifier(g_stop->Fd(), QSocketNotifier::Read);
  QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QApplication::quit);
  // The lambda holds port, window and options by reference, so the thread must be joined before
  // this function returns.
  std::thread receiver([&] {
    port.Receive(
        IdleGapNs(options), g_stop->Fd(),
        [&](const ledsim::TFrame& frame) {
          ledsim::TSessionAnswer answer;
          window.Post(frame, &answer);
          SendAnswer(port, options, answer);
        },
        ledsim::CharacterTimeNs(options.session.Line));
  });
  window.show();
  const int status = app.exec();
  // The window may have closed without a signal, so Receive is woken here; joining first would
  // wait forever.
  g_stop->Wake();
  receiver.join();
  return status;
}
#endif

}  // namespace

// Exit status: 0 after help, 2 for a usage error, 1 when no ports folder or port could be opened.
int main(int argc, char** argv) {
  TOptions options;
  const int parsed = ParseOptions(argc, argv, options);
  if (parsed == 1) return 0;
  if (parsed == 2) return 2;

  // The stop signal exists before the handlers are installed, so a signal always finds g_stop set.
  precisesleep::TWakeSignal stop;
  g_stop = &stop;
  InstallStopHandlers();

  const TPortsFolderChoice folder = ChooseVirtualPortsFolder(true);
  // Each refused folder is reported; an empty Folder means none could be used.
  for (const AnsiString& refused : folder.Refused) {
    (void)std::fprintf(stderr, "ledsim: %s\n", refused.c_str());
  }
  if (folder.Folder.empty()) {
    (void)std::fprintf(stderr,
                       "ledsim: no safe virtual ports folder; make the one above yours "
                       "(chown) and not writable by others (chmod go-w)\n");
    return 1;
  }
  if (!folder.Refused.empty()) {
    (void)std::fprintf(stderr, "ledsim: using %s instead\n", folder.Folder.c_str());
  }
  ledsim::TSimPort port;
  const bool opened = port.Open(folder.Folder, options.name);
  // Skipped messages are printed whether or not Open succeeded.
  for (const std::string& skipped : port.Skipped()) {
    (void)std::fprintf(stderr, "ledsim: %s\n", skipped.c_str());
  }
  if (!opened) {
    (void)std::fprintf(stderr, "ledsim: %s\n", port.Error().c_str());
    return 1;
  }
  port.SetEcho(options.echo);
  // Passed as originNs to the frame lines and the window: the zero of their t= times.
  const std::int64_t origin = precisesleep::NowNs();
  (void)std::fprintf(stderr, "ledsim: listening on %s (%s)\n", port.LinkPath().c_str(),
                     port.DevicePath().c_str());

  int status = 0;
#ifdef LEDSIM_WITH_QT
  // A build without Qt always runs headless, whatever the options say.
  if (options.headless) {
    status = RunHeadless(port, options, origin);
  } else {
    status = RunWindow(argc, argv, port, options, origin);
  }
#else
  status = RunHeadless(port, options, origin);
#endif
  // Reached after a stop signal too, because the handlers only wake the loops. g_stop is cleared
  // before stop leaves scope, so a late signal touches nothing.
  port.Unpublish();
  g_stop = nullptr;
  return status;
}
