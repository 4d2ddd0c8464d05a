#pragma once
// One run of ledsend: the choices made from the options, the port opened, the command, the
// demonstration or the sweep sent through the send engine, and the exit status.
//
// How it works: the choices come from tools/ledsend/choices.h; the port is opened by the window's
// opener (app/portopener.h; only a text that is no number is refused before the device judges the
// rest) with a port reader (app/portreader.h) made before it opens; the engine (app/sendengine.h)
// sends with the rows and lines of tools/ledsend/cliobserver.h. The run shows the window's message
// boxes as "TITLE: TEXT" lines (it installs its box function in uihooks while it lives) and
// remembers that one was shown, which makes the status 1. Interrupts (tools/ledsend/interrupts.h):
// the first hurries the engine, the second stops it; an interrupted run's status is 128 + the
// first signal. Answers decide the status of a send that ran: 4 when one was a NAK or unexpected,
// else 5 when one did not come in time (a refusal is the more telling fault: the display is there
// and said no); a sweep is 0 when an address answered ACK, else 5.
#include <exception>
#include <memory>
#include <optional>

#include "app/sendengine.h"
#include "support/ansistring.h"
#include "tools/ledsend/options.h"

class TComPort;
class TPortReader;

namespace ledsend {

class TCliObserver;
class TCliRows;
class TInterrupts;

class TSendRun {
 public:
  explicit TSendRun(TInterrupts& interrupts);
  ~TSendRun();
  TSendRun(const TSendRun&) = delete;
  TSendRun& operator=(const TSendRun&) = delete;

  // The exit status.
  int Run(const TOptions& options);

 private:
  // How one run of the engine ended: ok is false after an error (already told on standard error).
  struct TEngineEnd {
    bool ok = true;
    TRunEnd end = TRunEnd::Done;
  };

  bool Interrupted() const;
  void Box(const AnsiString& title, const AnsiString& text);
  // After a port error, the system's description and what to do (app/portadvice.h).
  void PortAdvice(const std::exception_ptr& error) const;
  // Opens the chosen port with its reader; the exit status when it cannot be used.
  std::optional<int> OpenPort(const TOptions& options, const AnsiString& model,
                              std::unique_ptr<TComPort>& port,
                              std::unique_ptr<TPortReader>& reader);
  // Runs the command or the demonstration through one engine, with the interrupts wired to it.
  TEngineEnd RunEngine(const TSendSetup& setup, TCliRows& rows, TCliObserver& observer,
                       const TOptions& options, const AnsiString& model, const AnsiString& command);

  TInterrupts& interrupts_;
  bool boxShown_ = false;
  AnsiString portName_;  // the port being used, for the advice after a port error
};

}  // namespace ledsend
