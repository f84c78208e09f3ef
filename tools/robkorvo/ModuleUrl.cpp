#include "tools/robkorvo/ModuleUrl.h"

#include <vector>

namespace {

// UTF-16 units of UTF-8 text: one a character, two beyond the BMP.
size_t Utf16Units(const std::string& utf8) {
  size_t units = 0;
  for (const char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

}  // namespace

bool CheckModuleUrl(const std::string& utf8, std::string& why) {
  // What is not of the form at all the component refuses itself, saying so.
  if (utf8.empty() || utf8[0] != '/') return true;
  std::vector<std::string> parts;
  size_t start = 1;
  for (;;) {
    const size_t slash = utf8.find('/', start);
    parts.push_back(utf8.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() < 4 || parts[1] != "KORVO") return true;
  if (parts.size() > 4) {
    why = "a module URL names one module, /controller/KORVO/task/module, and nothing after it: \"" + utf8 + "\"";
    return false;
  }
  const char* const names[] = {"controller", nullptr, "task", "module"};
  for (size_t i = 0; i < 4; ++i) {
    if (names[i] != nullptr && Utf16Units(parts[i]) > kMostUrlNameChars) {
      why = std::string("the ") + names[i] + " name of the URL is longer than 63 characters: \"" + parts[i] + "\"";
      return false;
    }
  }
  return true;
}
