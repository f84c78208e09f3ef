/*
 * Finds the class factory for a CLSID and lists the coclasses for registration. A request walks
 * the map to get an index, and the cache, whose slots run parallel to the map, builds the factory
 * for that slot on first use and answers later requests from it. Registration walks the same map
 * through the begin and end pointers.
 */
#include "server/ObjectMap.h"

#include <new>

#include "RobKorvoModule.h"
#include "base/com/ComPtr.h"
#include "base/com/Lock.h"
#include "server/Coclasses.h"

namespace {

// The order matters: registration numbers the entries by position, so the third one is registered
// with the digit 3.
const RobObjectMapEntry g_objectMap[] = {
    {&CLSID_RobKorvoModule, &CreateRobKorvoModule<1>, OLESTR("RobKorvoModule")},
    {&CLSID_RobKorvoModule2, &CreateRobKorvoModule<2>, OLESTR("RobKorvoModule2")},
    {&CLSID_RobKorvoModule3, &CreateRobKorvoModule<3>, OLESTR("RobKorvoModule3")},
    {&CLSID_RobKorvoModule4, &CreateRobKorvoModule<4>, OLESTR("RobKorvoModule4")},
    {&CLSID_RobKorvoModule5, &CreateRobKorvoModule<5>, OLESTR("RobKorvoModule5")},
    {&CLSID_RobKorvoModule6, &CreateRobKorvoModule<6>, OLESTR("RobKorvoModule6")},
    {&CLSID_RobKorvoModule7, &CreateRobKorvoModule<7>, OLESTR("RobKorvoModule7")},
    {&CLSID_RobKorvoModule8, &CreateRobKorvoModule<8>, OLESTR("RobKorvoModule8")},
};
constexpr size_t kEntries = sizeof(g_objectMap) / sizeof(g_objectMap[0]);

// The factory cache, filled under its lock so two threads get the same factory.
class CFactoryCache {
 public:
  HRESULT Get(size_t index, REFIID riid, void** ppv) {
    ComPtr<IClassFactory> factory;
    {
      CLockHold hold(m_lock);
      if (!m_factories[index]) {
        // The factory starts with a count of 1, which the slot takes over. A failed allocation
        // leaves the slot empty, so the next request tries again.
        m_factories[index].Attach(new (std::nothrow) CRobClassFactory(g_objectMap[index].create));
      }
      // The local reference lets the query below run after the lock is released.
      factory = m_factories[index];
    }
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, ppv);
  }

 private:
  CLock m_lock;
  ComPtr<IClassFactory> m_factories[kEntries];
};

CFactoryCache& Cache() {
  static CFactoryCache cache;
  return cache;
}

}  // namespace

const RobObjectMapEntry* RobObjectMapBegin() { return g_objectMap; }
const RobObjectMapEntry* RobObjectMapEnd() { return g_objectMap + kEntries; }

HRESULT RobGetClassFactory(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < kEntries; ++i) {
    if (IsEqualCLSID(clsid, *g_objectMap[i].clsid)) return Cache().Get(i, riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}
