#pragma once
// The two sources whose names appear in trace items of the last error text.
#include <windows.h>

enum class RobSource { KorvoModule, SymbolSearch };

inline const OLECHAR* RobSourceName(RobSource source) {
  return source == RobSource::SymbolSearch ? OLESTR("RobSymbolSearchImpl") : OLESTR("RobKorvoModuleImpl");
}
