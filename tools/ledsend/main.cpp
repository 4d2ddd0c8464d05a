// ledsend: the command-line sender. Interprets a display model's command string exactly as the
// ledtest window does and writes the bytes to a serial port, or prints them (--dry-run). It also
// lists the ports, the models and a model's commands (--list-ports, --list-models,
// --list-commands).
//
// How it works: the options pick the model (default: the first model beside the program), the
// port (default: the only port there is; with several it refuses and lists them; a stale link of
// the virtual ports folder is refused) and its settings (default: the model's first list
// entries), the row texts (default: the model's Default1..4 cut to Width) and the command (a
// literal, a [CustomCmd] key, the [AutoDemo] steps, or BtnSndCmd). The port is opened by the
// window's opener (app/portopener.h; only a text that is no number is refused before the device
// judges the rest), the command or the demonstration runs through the send engine
// (app/sendengine.h) with the rows and lines of tools/ledsend/cliobserver.h, and the port is
// closed. A model file that cannot be read whole is refused before anything is sent. Ctrl-C,
// SIGTERM or SIGHUP (tools/ledsend/interrupts.h): the running pause ends at once, a write waiting
// for the port is aborted, the command being sent finishes without further waits, no further
// demonstration step starts, the port is closed and the status is 128 + the signal.
//
// Answers: on a real send, a port reader (app/portreader.h) takes what the device sends; with a
// reply rule (the model's [Reply], or --expect, changed by --timeout and --echo; none with
// --no-expect) every write with bytes awaits its answer, and the answers decide the status: 4
// when one was a NAK or unexpected, else 5 when one did not come in time (a refusal is the more
// telling fault: the display is there and said no). --sweep sends the command once per address
// of a range and prints the addresses whose every answer was an ACK. With -v the reads are
// printed as "read:" lines among the writes (tools/ledsend/verboselines.h).
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/displaymodel.h"
#include "app/modelfile.h"
#include "app/modelfolders.h"
#include "app/myfunction.h"
#include "app/portadvice.h"
#include "app/portopener.h"
#include "app/portreader.h"
#include "app/ports.h"
#include "app/readbursts.h"
#include "app/replyrule.h"
#include "app/sendengine.h"
#include "app/startmessages.h"
#include "app/uihooks.h"
#include "serial/CPort.h"
#include "serial/EComPort.h"
#include "serial/netplatform.h"
#include "support/codepage.h"
#include "support/exceptions.h"
#include "support/programpath.h"
#include "support/readablefile.h"
#include "support/stringlist.h"
#include "support/textrules.h"
#include "tools/ledsend/argtext.h"
#include "tools/ledsend/cliobserver.h"
#include "tools/ledsend/entry.h"
#include "tools/ledsend/interrupts.h"
#include "tools/ledsend/options.h"
#include "tools/ledsend/verboselines.h"

#ifndef LEDSEND_VERSION
#define LEDSEND_VERSION "0"
#endif

namespace {

enum ExitStatus {
  kDone = 0,
  kFailed = 1,
  kUsage = 2,
  kPortFailed = 3,
  kRefused = 4,   // an answer was a NAK or unexpected
  kNoAnswer = 5,  // an answer did not come in time (or, in a sweep, no address answered ACK)
};

ledsend::TInterrupts* g_interrupts = nullptr;
bool g_boxShown = false;

bool Interrupted() { return g_interrupts->Count().load() > 0; }

// The terminal's encoding, from the locale variables (LC_ALL, LC_CTYPE, LANG: the first set):
// a GBK-family code set ("zh_CN.GBK", "zh_CN.GB18030", "zh_CN.gb2312") means the terminal
// already speaks the code page; anything else is taken as UTF-8.
bool TerminalIsGbk() {
  static const bool gbk = [] {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): no setenv runs
      if (!value || !*value) continue;
      const std::string locale = value;
      const std::size_t dot = locale.find('.');
      if (dot == std::string::npos) return false;
      std::string codeset;
      for (const char c : locale.substr(dot + 1)) {
        if (c == '@') break;
        if (c != '-' && c != '_')
          codeset += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      return codeset == "GBK" || codeset == "GB18030" || codeset == "GB2312" || codeset == "EUCCN";
    }
    return false;
  }();
  return gbk;
}

// Code page text to the terminal's encoding, and back.
std::string ToTerminal(const AnsiString& text) { return TerminalIsGbk() ? text : GbkToUtf8(text); }
AnsiString FromTerminal(const std::string& text) {
  return TerminalIsGbk() ? text : Utf8ToGbk(text);
}

void Line(const std::string& text) {
  (void)std::fprintf(stderr, "%s\n", text.c_str());
  (void)std::fflush(stderr);
}

// A window message box as one line: "TITLE: TEXT" in the terminal's encoding.
void Box(const AnsiString& title, const AnsiString& text) {
  g_boxShown = true;
  Line(ToTerminal(title) + ": " + ToTerminal(text));
}

// The window's general error display: "error: " and the text with its full-stop rule.
void GeneralError(const Exception& e) { Line("error: " + ToTerminal(ErrorDisplayText(e.Message))); }

int Usage(const std::string& message) {
  Line("ledsend: " + message);
  Line("Try 'ledsend --help' for more information.");
  return kUsage;
}

bool Exists(const std::string& path) {
  struct stat st {};
#ifdef _WIN32  // Windows' C library has no symbolic links to look at
  return stat(path.c_str(), &st) == 0;
#else
  return lstat(path.c_str(), &st) == 0;
#endif
}

AnsiString FirstItem(const AnsiString& list) {
  TStringList items;
  displaymodel::SplitList(list, items);
  return items.Count() > 0 ? items.Item(0) : AnsiString();
}

bool HasKey(const TStringList& keys, const AnsiString& key) {
  const AnsiString wanted = UpperAscii(key);
  for (const AnsiString& k : keys.Items()) {
    if (UpperAscii(k) == wanted) return true;
  }
  return false;
}

// The port being used, for the advice after a port error.
AnsiString g_portName;

// After a port error, the system's description and what to do (app/portadvice.h).
void PortAdvice(const std::exception_ptr& error) {
  const AnsiString advice = PortErrorAdviceOf(error, g_portName);
  if (!advice.empty()) Line("ledsend: " + ToTerminal(advice));
}

// A usage error for the first text of the command line that cannot reach the display as given.
std::optional<int> RefuseUnsendableArguments(const ledsend::TOptions& options) {
  const auto check = [](const std::optional<std::string>& text,
                        const std::string& what) -> std::optional<int> {
    if (!text) return std::nullopt;
    const std::string why = ledsend::RefusedInArgument(*text, TerminalIsGbk());
    if (why.empty()) return std::nullopt;
    return Usage(what + ": " + why + "; the display cannot show it");
  };
  for (int row = 1; row <= 4; ++row) {
    if (auto refused = check(options.rows[row - 1], "row " + std::to_string(row) + " text")) {
      return refused;
    }
  }
  if (auto refused = check(options.command, "command")) return refused;
  return check(options.custom, "custom key");
}

// The virtual ports folders that were not used, and why, as warnings.
void WarnAboutPortsFolder() {
  for (const AnsiString& refused : ChooseVirtualPortsFolder(false).Refused) {
    Line("ledsend: warning: " + refused);
  }
}

// --list-ports: one port a line, with what is known about it after a tab. Control characters in a
// name (a link made by hand may have any) are escaped, so one port stays one line.
int ListPorts() {
  WarnAboutPortsFolder();
  TStringList ports;
  enumports(ports);
  for (const AnsiString& port : ports.Items()) {
    std::string line = ledsend::OneLine(port);  // a path: its bytes as the file system has them
    const std::vector<AnsiString> facts = DescribePort(port);
    for (std::size_t i = 0; i < facts.size(); ++i) {
      line += (i == 0 ? "\t" : "; ") + ledsend::OneLine(ToTerminal(facts[i]));
    }
    (void)std::printf("%s\n", line.c_str());
  }
  if (ports.Count() == 0) Line("ledsend: no ports found");
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

// --list-models: each model file that can be used, with its Name after a tab (the window's rule).
int ListModels() {
  TStringList models;
  displaymodel::FindUsableModels(displaymodel::ModelFolders(), models);
  for (const AnsiString& model : models.Items()) {
    (void)std::printf("%s\t%s\n", model.c_str(),
                      ToTerminal(displaymodel::ReadListName(model)).c_str());
  }
  if (models.Count() == 0) Line("ledsend: no models found");
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

// --list-commands: the model's [CustomCmd] names and [AutoDemo] steps, under their section names.
int ListCommands(const AnsiString& model) {
  TStringList custom;
  TStringList demo;
  displaymodel::ReadCustomKeys(model, custom);
  displaymodel::ReadDemoKeys(model, demo);
  (void)std::printf("[CustomCmd]\n");
  for (const AnsiString& key : custom.Items()) (void)std::printf("%s\n", ToTerminal(key).c_str());
  (void)std::printf("[AutoDemo]\n");
  for (const AnsiString& key : demo.Items()) (void)std::printf("%s\n", ToTerminal(key).c_str());
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

// The reply rule of a real send: the model's [Reply], with the command line's changes. Empty
// rule: nothing is awaited. A section that cannot be read or a pattern that cannot be parsed is a
// usage error (its status in usage), and so is --timeout or --echo without any pattern to judge by.
std::optional<int> ChooseReplyRule(const ledsend::TOptions& options, const AnsiString& model,
                                   std::optional<TReplyRule>& rule) {
  rule.reset();
  if (options.noExpect) return std::nullopt;
  const displaymodel::TReplyRuleRead read = displaymodel::ReadReplyRule(model);
  if (!read.Error.empty()) return Usage(ToTerminal(read.Error));
  if (read.Present) rule = read.Rule;
  if (options.expect) {
    std::vector<TReplyPattern> ack;
    const AnsiString reason = ParseReplyPattern("--expect", FromTerminal(*options.expect), ack);
    if (!reason.empty()) return Usage(ToTerminal(reason));
    if (!rule) rule.emplace();
    rule->Ack = std::move(ack);
  }
  if (!rule && (options.timeoutMs || options.echo)) {
    return Usage(std::string(options.timeoutMs ? "--timeout" : "--echo") +
                 " needs a rule for the answers: the model has no [Reply] section; give the "
                 "answer's pattern with --expect");
  }
  if (rule && options.timeoutMs) rule->TimeoutMs = *options.timeoutMs;
  if (rule && options.echo) rule->Echo = true;
  return std::nullopt;
}

// The burst gap of the open port's line (app/readbursts.h).
std::chrono::microseconds LineGap(const TComPort& port) {
  const std::int64_t speed =
      port.BaudRate() == brCustom ? port.CustomBaudRate() : BaudRateSpeed(port.BaudRate());
  const int dataBits = 5 + static_cast<int>(port.DataBits());
  const double stopBits = port.StopBits() == sbOneStopBit     ? 1.0
                          : port.StopBits() == sbOne5StopBits ? 1.5
                                                              : 2.0;
  return BurstGap(speed, CharacterBits(dataBits, port.Parity().Bits() != prNone, stopBits));
}

// How one run of the engine ended: ok is false after an error (already told on standard error).
struct TEngineEnd {
  bool ok = true;
  TRunEnd end = TRunEnd::Done;
};

// Runs the command or the demonstration through one engine, with the interrupts wired to it.
TEngineEnd RunEngine(const TSendSetup& setup, ledsend::TCliRows& rows,
                     ledsend::TCliObserver& observer, const ledsend::TOptions& options,
                     const AnsiString& model, const AnsiString& command) {
  TSendEngine engine(setup, rows, observer);
  // The first interrupt hurries the send (the running pause ends, a waiting write is aborted, the
  // rest of the command goes out with only the gaps after its writes, no further demonstration
  // step starts); the second stops it. One that came during the open hurries it from the start.
  g_interrupts->SetAbort([&engine] {
    if (g_interrupts->Count().load() > 1) {
      engine.Stop();
    } else {
      engine.Hurry();
    }
  });
  struct TAbortCleared {
    ~TAbortCleared() { g_interrupts->SetAbort(nullptr); }
  } abortCleared;  // also when something unforeseen escapes: the engine does not outlive it
  if (g_interrupts->Count().load() > 0) engine.Hurry();
  if (g_interrupts->Count().load() > 1) engine.Stop();
  TEngineEnd result;
  try {
    result.end = options.demoPasses ? engine.RunDemonstration(model, *options.demoPasses)
                                    : engine.Run(command);
    // A refused or unanswered write is told by the observer and counted there.
    result.ok = result.end == TRunEnd::Done || result.end == TRunEnd::Nak ||
                result.end == TRunEnd::NoAnswer;
  } catch (const EAbort&) {
    result.ok = false;  // numstobytes has shown its message
  } catch (const ledsend::TOutputLost& lost) {
    errno = lost.error;
    result.ok = false;
  } catch (const Exception& e) {
    GeneralError(e);
    PortAdvice(std::current_exception());
    result.ok = false;
  }
  return result;
}

int Run(const ledsend::TOptions& options) {
  if (options.listPorts) return ListPorts();
  if (options.listModels) return ListModels();
  if (const std::optional<int> refused = RefuseUnsendableArguments(options)) return *refused;
  // The model.
  AnsiString model = options.model;
  if (model.empty()) {
    TStringList models;
    displaymodel::FindUsableModels(displaymodel::ModelFolders(), models);
    if (models.Count() == 0) {
      Box("ERROR", "Configuration file not found!");
      return kUsage;
    }
    model = models.Item(0);
  } else if (!Exists(model)) {
    // A bare file name may also name one of the models beside the program or the user's own.
    const AnsiString found = displaymodel::FindModelByName(model, displaymodel::ModelFolders());
    if (!found.empty()) model = found;
  }
  const TFileCheck check = displaymodel::CheckModelFile(model);
  if (check.problem != TFileProblem::None) {
    const AnsiString detail = displaymodel::ModelProblemDetail(check);
    return Usage("model file " + model + ": " + std::string(displaymodel::ModelProblemText(check)) +
                 (detail.empty() ? "" : ": " + detail));
  }
  if (options.listCommands) return ListCommands(model);

  // The command (checked before any port is opened).
  AnsiString command;
  std::string commandName = "'Send Content'";  // the window's button for BtnSndCmd
  TStringList demoKeys;
  if (options.command) {
    command = FromTerminal(*options.command);
    commandName = "the command";
  } else if (options.custom) {
    commandName = "custom command '" + *options.custom + "'";
    const AnsiString key = FromTerminal(*options.custom);
    TStringList keys;
    displaymodel::ReadCustomKeys(model, keys);
    if (!HasKey(keys, key)) return Usage("no custom command '" + *options.custom + "' in " + model);
    command = displaymodel::ReadCustomCommand(model, key);
  } else if (options.demoPasses) {
    displaymodel::ReadDemoKeys(model, demoKeys);
    // A step that fills the read is refused here, before anything is written.
    for (const AnsiString& key : demoKeys.Items()) (void)displaymodel::ReadDemoCommand(model, key);
    if (demoKeys.Count() == 0) {
      Box("\xb4\xed\xce\xf3",
          "\xd1\xdd\xca\xbe\xc4\xda\xc8\xdd\xc3\xbb\xd3\xd0\xb6\xa8\xd2\xe5\xa3\xa1");
      return kFailed;
    }
  } else {
    command = TrimBlanks(displaymodel::ReadSendCommand(model));
    if (command.empty()) {
      Box("ERROR", "Command is null!");
      return kFailed;
    }
  }

  // What the answers are judged by (a dry run awaits none, but its options are checked alike).
  std::optional<TReplyRule> reply;
  if (const std::optional<int> refused = ChooseReplyRule(options, model, reply)) return *refused;
  if (options.sweepFrom && !reply) {
    return Usage(
        "--sweep needs a rule for the answers: the model has no [Reply] section; give "
        "the answer's pattern with --expect");
  }
  // A command without the address would be the same bytes for every address: each display that
  // answers would be listed at every one.
  if (options.sweepFrom && UpperAscii(command).find("{ADDR") == AnsiString::npos) {
    return Usage("--sweep needs a command that sends the address ({ADDR}); " + commandName +
                 " has none");
  }

  // The port.
  std::unique_ptr<TComPort> port;
  std::unique_ptr<TPortReader> reader;
  if (!options.dryRun) {
    AnsiString portName;
    if (options.port) {
      portName = *options.port;
    } else {
      // Only a port that is the only one can be meant; writing to whichever sorts first (often
      // the motherboard's /dev/ttyS0) would send to the wrong device.
      WarnAboutPortsFolder();
      TStringList ports;
      enumports(ports);
      if (ports.Count() > 1) {
        Line("ledsend: there are " + std::to_string(ports.Count()) +
             " ports; give the one to use with -p:");
        for (const AnsiString& listed : ports.Items()) Line("  " + listed);
        return kUsage;
      }
      portName = ports.Count() == 1 ? ports.Item(0) : AnsiString("\xce\xde");  // "无"
    }
    const TPortSettingTexts settings{
        options.baud ? *options.baud : FirstItem(displaymodel::ReadBaudRates(model)),
        options.dataBits ? *options.dataBits : FirstItem(displaymodel::ReadByteSizes(model)),
        options.stopBits ? *options.stopBits : FirstItem(displaymodel::ReadStopBitList(model)),
        displaymodel::ReadDTRLevel(model), displaymodel::ReadRTSLevel(model)};
    g_portName = portName;
    port = std::make_unique<TComPort>();
    reader = std::make_unique<TPortReader>(*port);  // made while the port is closed
    // An interrupt ends a network port's connect or negotiation at once.
    g_interrupts->SetAbort([] { serial::AbortNetworkOpens(); });
    // Only a text that is no number is refused here; the device judges the rest.
    const TOpenReport report = OpenPortWith(*port, portName, settings, TSettingsCheck::NumbersOnly);
    g_interrupts->SetAbort(nullptr);
    if (report.Result == TOpenResult::Refused) {
      Box("ERROR", "Config error!");
      return kPortFailed;
    }
    if (report.Stale) {
      Line("ledsend: " + portName +
           " is a stale link: the virtual display that published it has ended, and its "
           "pseudo-terminal may belong to another program by now, so nothing is sent. Start the "
           "virtual display again, or see the live ports with ledsend --list-ports.");
      return kPortFailed;
    }
    if (report.Result == TOpenResult::Failed) {
      if (Interrupted()) return g_interrupts->ExitStatus();
      Box("ERROR", portName + "port error\xa3\xa1");  // "！"
      Line("ledsend: " + ToTerminal(report.Error));
      if (!report.Advice.empty()) Line("ledsend: " + ToTerminal(report.Advice));
      if (report.NeedsFiveDataBits) {
        Line("ledsend: 1.5 stop bits need 5 data bits (--data-bits 5); " +
             TrimBlanks(settings.DataBits) + " were given");
      }
      return kPortFailed;
    }
  }

  ledsend::TCliRows rows;
  ledsend::TVerboseLines verbose(stderr, port ? LineGap(*port) : kBurstGapFloor);
  ledsend::TCliObserver observer(port ? nullptr : stdout, options.verbose ? &verbose : nullptr,
                                 [](const AnsiString& text) { return ToTerminal(text); });
  observer.SetCommandName(commandName);
  if (reader && options.verbose) {
    reader->SetListener(
        [&verbose](const TReadPiece& piece) { verbose.Read(piece.Bytes, TBurstClock::now()); });
  }
  // The event thread hears no more of the port once the lines are gone, whatever ends the send.
  struct TListenerCleared {
    TPortReader* reader;
    ~TListenerCleared() {
      if (reader) reader->SetListener(nullptr);
    }
  } listenerCleared{reader.get()};
  TSendSetup setup;
  setup.Port = port.get();
  setup.RowWidth = displaymodel::ReadRowWidth(model);
  setup.Address = options.address ? *options.address : displaymodel::ReadAddress(model);
  setup.Time = options.time;
  if (port) {
    setup.Reply = reply;
    setup.Reader = reader.get();
  }
  const int rowCount = displaymodel::ReadRowCount(model);
  for (int row = 1; row <= 4; ++row) {
    if (!options.rows[row - 1]) {
      rows.rows[row] = displaymodel::FitToWidth(displaymodel::ReadDefaultRow(model, row, rowCount),
                                                setup.RowWidth);
      continue;
    }
    const AnsiString text = FromTerminal(*options.rows[row - 1]);
    const std::string warning = ledsend::RowTooLongWarning(row, text, setup.RowWidth);
    if (!warning.empty()) Line("ledsend: warning: " + warning);
    rows.rows[row] = displaymodel::FitToWidth(text, setup.RowWidth);
  }

  bool ok = true;
  bool anyFound = false;
  if (options.sweepFrom) {
    // One send per address; an address is found when its every answer was an ACK. No answer is
    // the rule for most addresses, so only refusals are told (-v shows every answer).
    for (int address = *options.sweepFrom; address <= options.sweepTo; ++address) {
      if (Interrupted()) break;
      setup.Address = TDisplayAddress{address, AnsiString()};
      observer.ResetAnswers();
      observer.SetAnswerReport("address " + std::to_string(address) + ": ", false);
      const TEngineEnd end = RunEngine(setup, rows, observer, options, model, command);
      if (!end.ok || observer.messageShown || g_boxShown) {
        ok = false;
        break;
      }
      if (end.end == TRunEnd::Done && observer.acks > 0 && observer.refusals == 0 &&
          observer.silences == 0) {
        anyFound = true;
        (void)std::printf("%d\n", address);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
          Line("ledsend: cannot write the addresses found to standard output: " +
               ErrorNumberText(errno != 0 ? errno : EIO));
          ok = false;
          break;
        }
      }
    }
  } else {
    ok = RunEngine(setup, rows, observer, options, model, command).ok;
  }
  // A dry run's lines are its result: output that could not be written is an error.
  if (!port && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    Line("ledsend: cannot write the dry-run lines to standard output: " +
         ErrorNumberText(errno != 0 ? errno : EIO));
    ok = false;
  }
  if (port) {
    try {
      port->ClosePort();
    } catch (const Exception& e) {
      GeneralError(e);
      ok = false;
    }
  }
  verbose.EndReads();
  if (Interrupted()) return g_interrupts->ExitStatus();
  if (!ok || observer.messageShown || g_boxShown) return kFailed;
  if (options.sweepFrom) return anyFound ? kDone : kNoAnswer;
  // A refusal wins over a silence: the display is there and said no to what was sent.
  if (observer.refusals > 0) return kRefused;
  if (observer.silences > 0) return kNoAnswer;
  return kDone;
}

}  // namespace

int LedsendMain(int argc, char** argv) {
  ledsend::TOptions options;
  std::string error;
  if (ledsend::ParseOptions(argc, argv, options, error) != ledsend::TParse::Run) {
    return Usage(error);
  }
  if (options.help) {
    (void)std::fputs(ledsend::kUsageText, stdout);
    return kDone;
  }
  if (options.version) {
    std::printf("ledsend %s\n", LEDSEND_VERSION);
    return kDone;
  }

  ledsend::ReserveStandardStreams();
  ledsend::TInterrupts interrupts;
  g_interrupts = &interrupts;
  uihooks::SetMessageBoxFunction(Box);

  int status = kFailed;
  try {
    // A catalogue that cannot be used is reported once; the texts stay untranslated.
    const AnsiString catalogueProblem = StartMessages();
    if (!catalogueProblem.empty()) {
      Line("ledsend: " + ToTerminal(ErrorDisplayText(catalogueProblem)) +
           " Messages stay untranslated.");
    }
    status = Run(options);
  } catch (const Exception& e) {
    GeneralError(e);
  } catch (const std::exception& e) {
    Line(std::string("error: ") + e.what());
  }
  StopMessages();
  return status;
}
