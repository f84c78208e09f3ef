#pragma once
// The module-change answer of every text-changing request: an optional new
// module name (at most 32 characters) and the module's change count.
//
//   ... -NewModuleName Mod2 -CC 8
//
// The name goes to the caller only; the helper's module URL keeps the old
// name until the caller binds again with Init.
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

struct CModuleChange {
  bool renamed = false;
  Utf16View newName;  // within the answer
  ULONG cc = 0;       // kNoChangeCount when the answer carried none: no failure
};

CStatus ReadModuleChange(Utf16View answer, CModuleChange& change);
