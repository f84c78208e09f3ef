#pragma once
// The change count most answers carry: "-CC %lu" at the first "-CC "
// anywhere in the text (a null character ends the text, as it ends every scan).
#include <windows.h>

#include "base/com/Utf16.h"

// The count that means "the answer carried none".
constexpr ULONG kNoChangeCount = 0xFFFFFFFF;

ULONG ParseChangeCount(Utf16View answer);
