#pragma once
// The one debug-output channel, for failures that change no result. It goes
// to the platform's debug output, which is silent unless a debugger or a sink
// listens.
#include <windows.h>
#include <oleauto.h>

void RobDebugTrace(const OLECHAR* message, const char* sourcePath = __builtin_FILE()) noexcept;
