// ledsend's entry point on Windows. The arguments are read as UTF-16 (wmain), so row texts arrive
// whole whatever the system's ANSI code page, and handed on as UTF-8. Output is UTF-8 with "\n"
// line ends, as on Linux, to pipes and files; while the program runs, a console shows UTF-8 (its
// output code page is set to 65001 and put back at the end).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ledsend/entry.h"

namespace {

std::string ToUtf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(size) - 1);
  return out;
}

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(ToUtf8(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
  const UINT consolePage = GetConsoleOutputCP();
  const bool console = IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE);
  if (console) SetConsoleOutputCP(CP_UTF8);
  const int status = LedsendMain(argc, pointers.data());
  (void)std::fflush(stdout);
  (void)std::fflush(stderr);
  if (console && consolePage != 0) SetConsoleOutputCP(consolePage);
  return status;
}
