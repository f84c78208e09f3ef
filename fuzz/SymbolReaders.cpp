// The answer readers of this family: none built yet.
#include "fuzz/ReaderTable.h"

CReaderRows SymbolReaderRows() { return {nullptr, nullptr}; }
