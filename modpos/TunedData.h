#pragma once
// The tuned-data store: commit the tuned value, restore the original, read
// the original back. Each request sends the range alone:
// "SET OtgtCommit", "SET OtgtRestore", "GET OtgtValue".
//
// The original value's answer is the value, " -CC " and the change count. The
// value is the text before the first " -CC" (up to a null character, where
// every scan of an answer ends); without one there is no value (null, S_OK).
// An answer that is not a non-null text fails with E_FAIL
// "UnpackOriginalValue. Empty variant", as the family's other unpacks name it.
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

struct COriginalValue {
  bool hasValue = false;
  Utf16View value;  // into the answer
  ULONG cc = 0;     // kNoChangeCount when the answer carried none
};
CStatus ReadOriginalValue(Utf16View answer, COriginalValue& read);
