#pragma once
// The change count answer: "-CC %lu" somewhere in it; without one the read fails.
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

CStatus ReadChangeCountAnswer(Utf16View answer, ULONG& cc);
