#pragma once
// The module-change answer of every text-changing request: an optional new
// module name (at most 32 characters) and the module's change count.
//
//   ... -NewModuleName Mod2 -CC 8
//
// The name goes to the caller only; the helper's module URL keeps the old
// name until the caller binds again with Init.
#include <windows.h>

#include "core/SymbolSearchBase.h"

// Reads answer into *pNewModuleName (null when the module kept its name) and
// *pCC (0xFFFFFFFF when the answer carried no count, which is no failure).
// Runs the unpack skeleton and reports its own failures.
HRESULT ReadModuleChangeAnswer(CRobSymbolSearch& helper, VARIANT* answer, BSTR* pNewModuleName, ULONG* pCC);
