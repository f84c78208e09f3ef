/*
 * Turns UTF-8 names into paths, by way of UTF-16 on Windows and unchanged elsewhere.
 */
#include "tools/client/LocalFile.h"

#include "connection/common/Utf8.h"

std::filesystem::path LocalPath(const std::string& utf8) {
#ifdef _WIN32
  const Utf16String wide = FromUtf8(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(utf8);
#endif
}
