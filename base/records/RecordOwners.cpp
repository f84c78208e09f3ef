/*
 * Frees and deep-copies symbols and their properties blocks, with the strings inside a block found
 * through the field table of the symbol's type. CopyRobSymbol builds a complete local copy first
 * and writes the destination only at the end; a failure releases the partial copy through the same
 * FreeRobSymbol that callers use.
 */
#include "base/records/RecordOwners.h"

#include <objbase.h>

#include <cstring>

#include "base/com/Bstr.h"
#include "base/records/SymbolLayout.h"

namespace {

using namespace symbol_layout;

// The type must be the one the block was filled for, since it alone decides which offsets are read
// as BSTRs. A type without a layout has just the block freed.
void FreeBlock(RobSymbolType type, void* block) {
  if (block == nullptr) return;
  if (const TypeLayout* layout = FindLayout(type)) {
    for (size_t i = 0; i < layout->count; ++i) {
      const FieldSpec& entry = layout->fields[i];
      if (entry.kind == FieldKind::Text) SysFreeString(Load<BSTR>(static_cast<BYTE*>(block), entry.offset));
    }
  }
  CoTaskMemFree(block);
}

// A new block with the bytes of source and its own copies of the strings of
// its type; null when any allocation fails (nothing is kept then).
void* CopyBlock(RobSymbolType type, const void* source) {
  void* block = CoTaskMemAlloc(sizeof(RobSymbolProperties));
  if (block == nullptr) return nullptr;
  // Copies the whole union whatever the type, so source must be a full-sized block.
  std::memcpy(block, source, sizeof(RobSymbolProperties));
  const TypeLayout* layout = FindLayout(type);
  if (layout == nullptr) return block;
  BYTE* bytes = static_cast<BYTE*>(block);
  // After the memcpy the text fields still point at the source's strings. All are nulled before
  // the first copy, so that if, say, the second string fails, FreeBlock frees the first copy and
  // meets only nulls after it.
  for (size_t i = 0; i < layout->count; ++i) {
    if (layout->fields[i].kind == FieldKind::Text) Store<BSTR>(bytes, layout->fields[i].offset, nullptr);
  }
  for (size_t i = 0; i < layout->count; ++i) {
    const FieldSpec& entry = layout->fields[i];
    if (entry.kind != FieldKind::Text) continue;
    BSTR copy = nullptr;
    if (!CopyBstrBytes(Load<BSTR>(static_cast<const BYTE*>(source), entry.offset), &copy)) {
      FreeBlock(type, block);
      return nullptr;
    }
    Store(bytes, entry.offset, copy);
  }
  return block;
}

}  // namespace

HRESULT CopyRobSymbol(RobSymbol* pDestination, const RobSymbol* pSource) {
  if (pDestination == nullptr || pSource == nullptr) return E_POINTER;
  RobSymbol copy = *pSource;
  copy.symbolURL = nullptr;
  copy.name = nullptr;
  copy.props.pProps = nullptr;
  // If the first string fails the second is not tried and stays null, which the cleanup below
  // accepts.
  bool ok = CopyBstrBytes(pSource->symbolURL, &copy.symbolURL) && CopyBstrBytes(pSource->name, &copy.name);
  if (ok && pSource->props.pProps != nullptr) {
    copy.props.pProps = static_cast<RobSymbolProperties*>(CopyBlock(pSource->props.type, pSource->props.pProps));
    ok = copy.props.pProps != nullptr;
  }
  if (!ok) {
    FreeRobSymbol(&copy);
    // Overwrites without freeing, hence the rule that the destination owns nothing on entry.
    std::memset(pDestination, 0, sizeof(*pDestination));
    return E_OUTOFMEMORY;
  }
  *pDestination = copy;
  return S_OK;
}

void FreeRobSymbol(RobSymbol* pSymbol) {
  if (pSymbol == nullptr) return;
  SysFreeString(pSymbol->symbolURL);
  pSymbol->symbolURL = nullptr;
  SysFreeString(pSymbol->name);
  pSymbol->name = nullptr;
  FreeBlock(pSymbol->props.type, pSymbol->props.pProps);
  pSymbol->props.pProps = nullptr;
}

void FreeRobSymbolProperties(RobSymbolType type, RobSymbolProperties* pProps) { FreeBlock(type, pProps); }

void FreeRobSymbolProperties(RobSymbolType type, RobSymbolProperties2* pProps) { FreeBlock(type, pProps); }
