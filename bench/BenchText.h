#pragma once
// Building answer texts for the benchmarks: narrow ASCII appended as UTF-16.
#include <windows.h>

#include <string>
#include "base/com/Utf16.h"

inline void Append(Utf16String& out, const char* text) {
  for (const char* p = text; *p != 0; ++p) out.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(*p)));
}
inline void Append(Utf16String& out, const std::string& text) { Append(out, text.c_str()); }
