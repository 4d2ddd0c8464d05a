/*
 * Keeps two replaceable callbacks behind one mutex. ShowMessageBox and ProcessMessages copy the
 * installed function under the lock and call it after the lock is released, so a callback may
 * install a replacement without deadlocking. The setters swap in the new function and return the
 * old one.
 */
#include "app/uihooks.h"

#include <cstdio>
#include <mutex>

#include "support/codepage.h"

namespace uihooks {
namespace {

void DefaultMessageBox(const AnsiString& title, const AnsiString& text) {
  // Title and text are converted separately and written as one line.
  const std::string line = GbkToUtf8(title) + ": " + GbkToUtf8(text) + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

std::mutex g_mutex;
MessageBoxFunction g_box;
ProcessMessagesFunction g_process;

}  // namespace

void ShowMessageBox(const AnsiString& title, const AnsiString& text) {
  MessageBoxFunction box;
  {
    std::lock_guard lock(g_mutex);
    box = g_box;
  }
  if (box) {
    box(title, text);
  } else {
    DefaultMessageBox(title, text);
  }
}

void ProcessMessages() {
  ProcessMessagesFunction process;
  {
    std::lock_guard lock(g_mutex);
    process = g_process;
  }
  if (process) process();
}

MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction fn) {
  std::lock_guard lock(g_mutex);
  std::swap(g_box, fn);
  return fn;
}

ProcessMessagesFunction SetProcessMessagesFunction(ProcessMessagesFunction fn) {
  std::lock_guard lock(g_mutex);
  std::swap(g_process, fn);
  return fn;
}

}  // namespace uihooks
