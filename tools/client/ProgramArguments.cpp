#include "tools/client/ProgramArguments.h"

#include <windows.h>
#ifdef _WIN32
#include <shellapi.h>
#endif

#include <cwchar>

#include "connection/common/Utf8.h"

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> args;
#ifdef _WIN32
  // argv is in the ANSI code page, which turns every character it lacks
  // into '?', so the command line is read as the UTF-16 it is.
  (void)argc;
  (void)argv;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    for (int i = 0; i < count; ++i) args.push_back(ToUtf8(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
  }
#else
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
#endif
  return args;
}
