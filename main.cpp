// ledtest: the serial display test tool.
//
// Start, in order: the command line (--port, --model, --help: app/startoptions.h; refused before
// anything else starts), the translation layer (it must run before anything reads a message
// text), the serial layer's message table, the Qt application with its event-loop services, the
// main window, and the message loop until the window closes. The end runs the same steps backwards:
// the window is destroyed (it joins its demonstration worker and closes the port), the application
// goes, then the message table and the translation layer.
#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/modelfolders.h"
#include "app/startmessages.h"
#include "app/startoptions.h"
#include "app/window/frmmain.h"
#include "app/window/signalend.h"
#include "app/window/windowservices.h"

int main(int argc, char* argv[]) {
  TStartOptions start;
  AnsiString error;
  switch (ParseStartOptions(argc, argv, displaymodel::ModelFolders(), start, error)) {
    case TStartParse::Help:
      (void)std::fputs(kStartUsageText, stdout);
      return 0;
    case TStartParse::Usage:
      (void)std::fprintf(stderr, "ledtest: %s\nTry 'ledtest --help' for more information.\n",
                         error.c_str());
      return 2;
    case TStartParse::Run:
      break;
  }
  int status = 1;
  try {
    // A catalogue that cannot be used is shown once, in a box; the texts stay untranslated.
    const AnsiString catalogueProblem = StartMessages();
    QApplication application(argc, argv);
    windowservices::InstallEventLoopHooks();
    windowservices::InstallQtMessageBox();
    windowservices::ReportCatalogueProblem(catalogueProblem);
    {
      TmainOptions options = TmainOptions::Default();
      options.StartModel = start.Model;
      options.StartPort = start.Port;
      Tmain window(options);
      // SIGTERM, SIGHUP and SIGINT end the message loop; the window is then destroyed as after
      // a close, which gives the port back as it was.
      const TSignalEnd signalEnd;
      window.show();
      status = QApplication::exec();
    }
  } catch (const std::exception& e) {
    // Only a failure before the message loop runs lands here (handlers show their own errors).
    (void)std::fprintf(stderr, "ledtest: %s\n", e.what());
  }
  StopMessages();
  return status;
}
