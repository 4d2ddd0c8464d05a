#include "tools/ledsend/sendrun.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "app/displaymodel.h"
#include "app/portadvice.h"
#include "app/portopener.h"
#include "app/portreader.h"
#include "app/readbursts.h"
#include "app/uihooks.h"
#include "serial/CPort.h"
#include "serial/netplatform.h"
#include "support/exceptions.h"
#include "support/readablefile.h"
#include "support/textrules.h"
#include "tools/ledsend/choices.h"
#include "tools/ledsend/cliobserver.h"
#include "tools/ledsend/interrupts.h"
#include "tools/ledsend/listings.h"
#include "tools/ledsend/terminal.h"
#include "tools/ledsend/verboselines.h"

namespace ledsend {

namespace {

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

}  // namespace

TSendRun::TSendRun(TInterrupts& interrupts) : interrupts_(interrupts) {
  uihooks::SetMessageBoxFunction(
      [this](const AnsiString& title, const AnsiString& text) { Box(title, text); });
}

TSendRun::~TSendRun() { uihooks::SetMessageBoxFunction(nullptr); }

bool TSendRun::Interrupted() const { return interrupts_.Count().load() > 0; }

// A window message box as one line: "TITLE: TEXT" in the terminal's encoding.
void TSendRun::Box(const AnsiString& title, const AnsiString& text) {
  boxShown_ = true;
  Line(ToTerminal(title) + ": " + ToTerminal(text));
}

void TSendRun::PortAdvice(const std::exception_ptr& error) const {
  const AnsiString advice = PortErrorAdviceOf(error, portName_);
  if (!advice.empty()) Line("ledsend: " + ToTerminal(advice));
}

TSendRun::TEngineEnd TSendRun::RunEngine(const TSendSetup& setup, TCliRows& rows,
                                         TCliObserver& observer, const TOptions& options,
                                         const AnsiString& model, const AnsiString& command) {
  TSendEngine engine(setup, rows, observer);
  // The first interrupt hurries the send (the running pause ends, a waiting write is aborted, the
  // rest of the command goes out with only the gaps after its writes, no further demonstration
  // step starts); the second stops it. One that came during the open hurries it from the start.
  interrupts_.SetAbort([this, &engine] {
    if (interrupts_.Count().load() > 1) {
      engine.Stop();
    } else {
      engine.Hurry();
    }
  });
  struct TAbortCleared {
    TInterrupts& interrupts;
    ~TAbortCleared() { interrupts.SetAbort(nullptr); }
  } abortCleared{
      interrupts_};  // also when something unforeseen escapes: the engine does not outlive it
  if (interrupts_.Count().load() > 0) engine.Hurry();
  if (interrupts_.Count().load() > 1) engine.Stop();
  TEngineEnd result;
  try {
    result.end = options.demoPasses ? engine.RunDemonstration(model, *options.demoPasses)
                                    : engine.Run(command);
    // A refused or unanswered write is told by the observer and counted there.
    result.ok = result.end == TRunEnd::Done || result.end == TRunEnd::Nak ||
                result.end == TRunEnd::NoAnswer;
  } catch (const EAbort&) {
    result.ok = false;  // numstobytes has shown its message
  } catch (const TOutputLost& lost) {
    errno = lost.error;
    result.ok = false;
  } catch (const Exception& e) {
    GeneralError(e);
    PortAdvice(std::current_exception());
    result.ok = false;
  }
  return result;
}

std::optional<int> TSendRun::OpenPort(const TOptions& options, const AnsiString& model,
                                      std::unique_ptr<TComPort>& port,
                                      std::unique_ptr<TPortReader>& reader) {
  AnsiString portName;
  if (const std::optional<int> refused = ChoosePortName(options, portName)) return refused;
  const TPortSettingTexts settings = ChoosePortSettings(options, model);
  portName_ = portName;
  port = std::make_unique<TComPort>();
  reader = std::make_unique<TPortReader>(*port);  // made while the port is closed
  // An interrupt ends a network port's connect or negotiation at once.
  interrupts_.SetAbort([] { serial::AbortNetworkOpens(); });
  // Only a text that is no number is refused here; the device judges the rest.
  const TOpenReport report = OpenPortWith(*port, portName, settings, TSettingsCheck::NumbersOnly);
  interrupts_.SetAbort(nullptr);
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
    if (Interrupted()) return interrupts_.ExitStatus();
    Box("ERROR", portName + "port error\xa3\xa1");  // "！"
    Line("ledsend: " + ToTerminal(report.Error));
    if (!report.Advice.empty()) Line("ledsend: " + ToTerminal(report.Advice));
    if (report.NeedsFiveDataBits) {
      Line("ledsend: 1.5 stop bits need 5 data bits (--data-bits 5); " +
           TrimBlanks(settings.DataBits) + " were given");
    }
    return kPortFailed;
  }
  return std::nullopt;
}

int TSendRun::Run(const TOptions& options) {
  if (options.listPorts) return ListPorts();
  if (options.listModels) return ListModels();
  if (const std::optional<int> refused = RefuseUnsendableArguments(options)) return *refused;
  AnsiString model;
  if (const std::optional<int> refused = ChooseModel(options, model)) return *refused;
  if (options.listCommands) return ListCommands(model);
  // The command, checked before any port is opened.
  TChosenCommand chosen;
  if (const std::optional<int> refused = ChooseCommand(options, model, chosen)) return *refused;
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
  if (options.sweepFrom && UpperAscii(chosen.Command).find("{ADDR") == AnsiString::npos) {
    return Usage("--sweep needs a command that sends the address ({ADDR}); " + chosen.Name +
                 " has none");
  }

  std::unique_ptr<TComPort> port;
  std::unique_ptr<TPortReader> reader;
  if (!options.dryRun) {
    if (const std::optional<int> failed = OpenPort(options, model, port, reader)) return *failed;
  }

  TCliRows rows;
  TVerboseLines verbose(stderr, port ? LineGap(*port) : kBurstGapFloor);
  TCliObserver observer(port ? nullptr : stdout, options.verbose ? &verbose : nullptr,
                        [](const AnsiString& text) { return ToTerminal(text); });
  observer.SetCommandName(chosen.Name);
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
  ChooseRows(options, model, setup.RowWidth, rows);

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
      const TEngineEnd end = RunEngine(setup, rows, observer, options, model, chosen.Command);
      if (!end.ok || observer.messageShown || boxShown_) {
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
    ok = RunEngine(setup, rows, observer, options, model, chosen.Command).ok;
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
  if (Interrupted()) return interrupts_.ExitStatus();
  if (!ok || observer.messageShown || boxShown_) return kFailed;
  if (options.sweepFrom) return anyFound ? kDone : kNoAnswer;
  // A refusal wins over a silence: the display is there and said no to what was sent.
  if (observer.refusals > 0) return kRefused;
  if (observer.silences > 0) return kNoAnswer;
  return kDone;
}

}  // namespace ledsend
