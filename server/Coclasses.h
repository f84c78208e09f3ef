#pragma once
// The eight coclasses: one implementation, told apart by CLSID and classVersion.
#include <new>

#include "server/RobKorvoModuleImpl.h"

template <int N>
class CRobKorvoModuleN final : public CRobKorvoModuleImpl {
 public:
  CRobKorvoModuleN() : CRobKorvoModuleImpl(N) {}
};

using CRobKorvoModule = CRobKorvoModuleN<1>;
using CRobKorvoModule2 = CRobKorvoModuleN<2>;
using CRobKorvoModule3 = CRobKorvoModuleN<3>;
using CRobKorvoModule4 = CRobKorvoModuleN<4>;
using CRobKorvoModule5 = CRobKorvoModuleN<5>;
using CRobKorvoModule6 = CRobKorvoModuleN<6>;
using CRobKorvoModule7 = CRobKorvoModuleN<7>;
using CRobKorvoModule8 = CRobKorvoModuleN<8>;

// The instance creator: the new object's count is held at 1 around the query,
// so a failed query destroys it (and gives back its module lock).
template <int N>
HRESULT CreateRobKorvoModule(REFIID riid, void** ppv) {
  *ppv = nullptr;
  auto* object = new (std::nothrow) CRobKorvoModuleN<N>();
  if (object == nullptr) return E_OUTOFMEMORY;
  object->AddRef();
  const HRESULT hr = object->QueryInterfaceObject(riid, ppv);
  object->Release();
  return hr;
}
