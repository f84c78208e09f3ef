/*
 * Checks names in two steps, first the ASCII characters and the length, then the virtual
 * controller's own rules, and builds module URLs from parts it does not check.
 */
#include "tools/lsp/workspace/ModuleNames.h"

#include "connection/virtual/core/VcText.h"

namespace lsp {

namespace {
constexpr size_t kMostNameChars = 63;

bool IsAsciiName(std::string_view name, bool dots) {
  if (name.empty() || name.size() > kMostNameChars) return false;
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    (dots && (c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// Widens char by char, which is right for ASCII only; both callers run IsAsciiName first and &&
// stops there when it fails.
vc::Text Wide(std::string_view ascii) { return vc::Text(ascii.begin(), ascii.end()); }
}  // namespace

bool IsModuleName(std::string_view utf8) { return IsAsciiName(utf8, false) && vc::IsSafeName(Wide(utf8)); }

bool IsControllerName(std::string_view utf8) { return IsAsciiName(utf8, true) && !vc::IsDeviceName(Wide(utf8)); }

std::string ModuleUrl(const std::string& controller, const std::string& task, const std::string& module) {
  return "/" + controller + "/KORVO/" + task + "/" + module;
}

}  // namespace lsp
