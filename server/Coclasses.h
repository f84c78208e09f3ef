#pragma once
// The eight coclasses: one implementation, told apart by CLSID and classVersion.
#include <new>

#include "base/com/ComObject.h"
#include "base/com/ComPtr.h"
#include "server/RobKorvoModuleImpl.h"

template <int N>
class CRobKorvoModuleN final : public ComObject<CRobKorvoModuleN<N>, CRobKorvoModuleImpl> {
 public:
  CRobKorvoModuleN() : ComObject<CRobKorvoModuleN<N>, CRobKorvoModuleImpl>(LONG(N)) {}

 private:
  friend ComObject<CRobKorvoModuleN<N>, CRobKorvoModuleImpl>;
  ~CRobKorvoModuleN() = default;
};

using CRobKorvoModule = CRobKorvoModuleN<1>;
using CRobKorvoModule2 = CRobKorvoModuleN<2>;
using CRobKorvoModule3 = CRobKorvoModuleN<3>;
using CRobKorvoModule4 = CRobKorvoModuleN<4>;
using CRobKorvoModule5 = CRobKorvoModuleN<5>;
using CRobKorvoModule6 = CRobKorvoModuleN<6>;
using CRobKorvoModule7 = CRobKorvoModuleN<7>;
using CRobKorvoModule8 = CRobKorvoModuleN<8>;

// The instance creator: the new object's first reference is held around the
// query, so a failed query destroys it (and gives back its module lock).
template <int N>
HRESULT CreateRobKorvoModule(REFIID riid, void** ppv) {
  *ppv = nullptr;
  ComPtr<CRobKorvoModuleN<N>> object = ComPtr<CRobKorvoModuleN<N>>::Adopt(new (std::nothrow) CRobKorvoModuleN<N>());
  if (!object) return E_OUTOFMEMORY;
  return object->QueryInterfaceObject(riid, ppv);
}
