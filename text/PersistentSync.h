#pragma once
// The answers of the persistent-data synchronisation: its change count
// ("-CC %lu", required) and its status ("-Status %d" somewhere in the answer).
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

CStatus ReadSyncPersAnswer(Utf16View answer, ULONG& cc);
CStatus ReadSyncPersStatus(Utf16View answer, LONG& status);
