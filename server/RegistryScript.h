#pragma once
// Runs the registry script (RobKorvoModule.rgs) under HKEY_CLASSES_ROOT in
// register or unregister mode, with the replacements of one object-map entry.
#include <windows.h>

#include <cstddef>
#include <string_view>

#include "base/com/Utf16.h"

struct RobScriptReplacement {
  Utf16View name;  // between the percent signs: u"CLSID" for %CLSID%
  Utf16View text;
};

enum class RobScriptMode { Register, Unregister };

// The whole script is read before the first key is touched: a malformed line
// (an unknown word or replacement, a character outside ASCII) gives E_FAIL
// and changes nothing. Registration stops at the first failing registry call
// and returns it; what was written stays. Unregistration removes every key it
// owns, ignores the ones already gone and returns the first other failure.
HRESULT RobRunRegistryScript(std::string_view script, const RobScriptReplacement* replacements, size_t count,
                             RobScriptMode mode);
