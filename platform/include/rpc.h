#pragma once
// Generated IID files include this first; they need the GUID types and the
// declaration macros, nothing of RPC itself.
#include <windows.h>
