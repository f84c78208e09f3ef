#pragma once
// The message of an operation used before Init bound its helper; each
// reporting source has its own wording.
#include "core/ReportSource.h"

inline const OLECHAR* NotInitializedMessage(RobSource source) {
  return source == RobSource::SymbolSearch ? OLESTR("Helper used before initialized.")
                                           : OLESTR("Helper used before Initialized");
}
