#pragma once
// The two window services that code below the window needs: showing a message box and letting the
// window handle its pending messages. Both are replaceable: the Qt window installs its own at
// start-up, tests install recorders, and the command-line sender writes boxes to standard error.
// Until something is installed, a box writes "TITLE: TEXT" to standard error (converted from the
// code page to UTF-8) and processing messages does nothing.
#include <functional>

#include "support/ansistring.h"

namespace uihooks {

// title and text are in the ANSI code page (GBK). The box is modal with an error icon and OK.
using MessageBoxFunction = std::function<void(const AnsiString& title, const AnsiString& text)>;
using ProcessMessagesFunction = std::function<void()>;

void ShowMessageBox(const AnsiString& title, const AnsiString& text);
void ProcessMessages();

// Install a replacement and return the previous one; an empty function restores the default.
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction fn);
ProcessMessagesFunction SetProcessMessagesFunction(ProcessMessagesFunction fn);

}  // namespace uihooks
