// Which interfaces an object answers: each coclass answers those of the one
// before it and some more. Every interface of a version family leads to the
// table of its newest member.
#include "server/RobKorvoModuleImpl.h"

namespace {

// One row of the table: firstVersion is the lowest class version that answers iid, and cast gives
// the pointer to hand out.
struct CInterfaceEntry {
  const IID* iid;
  LONG firstVersion;
  IUnknown* (*cast)(CRobKorvoModuleImpl* object);
};

template <class I>
IUnknown* As(CRobKorvoModuleImpl* object) {
  return static_cast<I*>(object);
}

// IID_IUnknown is tied to one fixed base, so each query for it gives the same pointer, as COM
// identity demands. Example: a version 1 object asked for IID_IRobKorvoText hands out its
// IRobKorvoText2 pointer, yet refuses IID_IRobKorvoText2 itself until version 6.
const CInterfaceEntry kInterfaces[] = {
    {&IID_IUnknown, 1, &As<IRobKorvoModule>},
    {&IID_IRobKorvoModule, 1, &As<IRobKorvoModule>},
    {&IID_IRobHelperBase, 1, &As<IRobHelperBase>},
    {&IID_IRobKorvoText, 1, &As<IRobKorvoText2>},
    {&IID_IRobKorvoObject, 1, &As<IRobKorvoObject3>},
    {&IID_IRobKorvoSymbolInfo, 1, &As<IRobKorvoSymbolInfo2>},
    {&IID_IRobKorvoSymbolSearch, 1, &As<IRobKorvoSymbolSearch2>},
    {&IID_IRobKorvoRules, 1, &As<IRobKorvoRules3>},
    {&IID_IModifyPosition, 1, &As<IModifyPosition2>},
    {&IID_IRobKorvoRules2, 2, &As<IRobKorvoRules3>},
    {&IID_IRobKorvoObject2, 2, &As<IRobKorvoObject3>},
    {&IID_IRobLiveTrim, 3, &As<IRobLiveTrim2>},
    {&IID_ITunedData, 3, &As<ITunedData>},
    {&IID_IRobKorvoObject3, 4, &As<IRobKorvoObject3>},
    {&IID_IRobKorvoSymbolSearch2, 6, &As<IRobKorvoSymbolSearch2>},
    {&IID_IRobKorvoText2, 6, &As<IRobKorvoText2>},
    {&IID_IRobKorvoRules3, 6, &As<IRobKorvoRules3>},
    {&IID_IRobLiveTrim2, 7, &As<IRobLiveTrim2>},
    {&IID_IModifyPosition2, 7, &As<IModifyPosition2>},
    {&IID_IRobKorvoSymbolInfo2, 8, &As<IRobKorvoSymbolInfo2>},
};

}  // namespace

HRESULT CRobKorvoModuleImpl::QueryInterfaceObject(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  for (const CInterfaceEntry& entry : kInterfaces) {
    // An interface that is in the table but too new for this coclass is treated like an unknown
    // one and ends in E_NOINTERFACE.
    if (ClassVersion() >= entry.firstVersion && IsEqualIID(riid, *entry.iid)) {
      IUnknown* p = entry.cast(this);
      p->AddRef();
      *ppv = p;
      return S_OK;
    }
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}
