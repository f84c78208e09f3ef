/*
 * Answers an interface query by a first-match search of the caller's table, adding one reference
 * on success.
 */
#include "base/com/QueryTable.h"

HRESULT QueryFrom(REFIID riid, void** ppv, std::initializer_list<InterfaceEntry> entries) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  IUnknown* found = nullptr;
  // Only the first entry is tried here; if its object is null, the result is E_NOINTERFACE.
  if (IsEqualIID(riid, IID_IUnknown) && entries.size() > 0) {
    found = entries.begin()->object;
  } else {
    for (const InterfaceEntry& entry : entries) {
      if (entry.object != nullptr && IsEqualIID(riid, entry.iid)) {
        found = entry.object;
        break;
      }
    }
  }
  if (found == nullptr) return E_NOINTERFACE;
  found->AddRef();
  *ppv = found;
  return S_OK;
}
