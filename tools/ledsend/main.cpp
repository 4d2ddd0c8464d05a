// ledsend: the command-line sender. Interprets a display model's command string exactly as the
// ledtest window does and writes the bytes to a serial port, or prints them (--dry-run). It also
// lists the ports, the models and a model's commands (--list-ports, --list-models,
// --list-commands).
//
// How it works (tools/ledsend/sendrun.h runs it): the options pick the model (default: the first
// model beside the program), the port (default: the only port there is; with several it refuses and
// lists them; a stale link of the virtual ports folder is refused) and its settings (default: the
// model's first list entries), the row texts (default: the model's Default1..4 cut to Width) and
// the command (a literal, a [CustomCmd] key, the [AutoDemo] steps, or BtnSndCmd). The port is
// opened by the window's opener (app/portopener.h; only a text that is no number is refused before
// the device judges the rest), the command or the demonstration runs through the send engine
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
#include <cstdio>
#include <string>

#include "app/startmessages.h"
#include "support/exceptions.h"
#include "support/textrules.h"
#include "tools/ledsend/entry.h"
#include "tools/ledsend/interrupts.h"
#include "tools/ledsend/options.h"
#include "tools/ledsend/sendrun.h"
#include "tools/ledsend/terminal.h"

#ifndef LEDSEND_VERSION
#define LEDSEND_VERSION "0"
#endif

using namespace ledsend;

int LedsendMain(int argc, char** argv) {
  TOptions options;
  std::string error;
  if (ParseOptions(argc, argv, options, error) != TParse::Run) {
    return Usage(error);
  }
  if (options.help) {
    (void)std::fputs(kUsageText, stdout);
    return kDone;
  }
  if (options.version) {
    std::printf("ledsend %s\n", LEDSEND_VERSION);
    return kDone;
  }

  ReserveStandardStreams();
  TInterrupts interrupts;
  TSendRun run(interrupts);

  int status = kFailed;
  try {
    // A catalogue that cannot be used is reported once; the texts stay untranslated.
    const AnsiString catalogueProblem = StartMessages();
    if (!catalogueProblem.empty()) {
      Line("ledsend: " + ToTerminal(ErrorDisplayText(catalogueProblem)) +
           " Messages stay untranslated.");
    }
    status = run.Run(options);
  } catch (const Exception& e) {
    GeneralError(e);
  } catch (const std::exception& e) {
    Line(std::string("error: ") + e.what());
  }
  StopMessages();
  return status;
}
