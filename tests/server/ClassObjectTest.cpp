// Class objects of the eight coclasses: which interfaces each answers, no
// aggregation, and the module lock that DllCanUnloadNow reads.
#include "RobKorvoInternal.h"
#include "base/com/ModuleLock.h"
#include "tests/support/HelperFixture.h"

namespace {

// The coclasses build on each other: an interface is answered by the coclass numbered firstVersion
// and by all later ones. A row with 6 is expected from coclasses 6, 7 and 8.
struct Answered {
  const IID* iid;
  const char* name;
  int firstVersion;  // 0: never answered
};

// No row starts at 5, so coclass 5 must answer the same set as coclass 4.
const Answered kInterfaces[] = {
    {&IID_IUnknown, "IUnknown", 1},
    {&IID_IRobKorvoModule, "IRobKorvoModule", 1},
    {&IID_IRobHelperBase, "IRobHelperBase", 1},
    {&IID_IRobKorvoText, "IRobKorvoText", 1},
    {&IID_IRobKorvoObject, "IRobKorvoObject", 1},
    {&IID_IRobKorvoSymbolInfo, "IRobKorvoSymbolInfo", 1},
    {&IID_IRobKorvoSymbolSearch, "IRobKorvoSymbolSearch", 1},
    {&IID_IRobKorvoRules, "IRobKorvoRules", 1},
    {&IID_IModifyPosition, "IModifyPosition", 1},
    {&IID_IRobKorvoRules2, "IRobKorvoRules2", 2},
    {&IID_IRobKorvoObject2, "IRobKorvoObject2", 2},
    {&IID_IRobLiveTrim, "IRobLiveTrim", 3},
    {&IID_ITunedData, "ITunedData", 3},
    {&IID_IRobKorvoObject3, "IRobKorvoObject3", 4},
    {&IID_IRobKorvoSymbolSearch2, "IRobKorvoSymbolSearch2", 6},
    {&IID_IRobKorvoText2, "IRobKorvoText2", 6},
    {&IID_IRobKorvoRules3, "IRobKorvoRules3", 6},
    {&IID_IRobLiveTrim2, "IRobLiveTrim2", 7},
    {&IID_IModifyPosition2, "IModifyPosition2", 7},
    {&IID_IRobKorvoSymbolInfo2, "IRobKorvoSymbolInfo2", 8},
    {&IID_IRobBase, "IRobBase", 0},
    {&IID_IRobConnection, "IRobConnection", 0},
    {&IID_IClassFactory, "IClassFactory", 0},
};

// The position is the version: the loop below takes version n from index n - 1, so the order must
// be kept.
const CLSID* const kClasses[] = {&CLSID_RobKorvoModule,  &CLSID_RobKorvoModule2, &CLSID_RobKorvoModule3,
                                 &CLSID_RobKorvoModule4, &CLSID_RobKorvoModule5, &CLSID_RobKorvoModule6,
                                 &CLSID_RobKorvoModule7, &CLSID_RobKorvoModule8};

// Each of the eight coclasses is asked for each interface of the table, so a missing interface and
// one answered too early both fail.
TEST(ClassObjectTest, EachCoclassAnswersItsInterfaces) {
  for (int version = 1; version <= 8; ++version) {
    ComPtr<IRobKorvoModule> helper = CreateHelper(*kClasses[version - 1]);
    ASSERT_TRUE(helper);
    ComPtr<IUnknown> identity = As<IUnknown>(helper.Get(), IID_IUnknown);
    for (const Answered& i : kInterfaces) {
      ComPtr<IUnknown> p;
      const HRESULT hr = helper->QueryInterface(*i.iid, p.OutVoid());
      const bool expected = i.firstVersion != 0 && version >= i.firstVersion;
      EXPECT_EQ(expected ? S_OK : E_NOINTERFACE, hr) << i.name << " from coclass " << version;
      if (!expected) {
        // A refused QueryInterface must also leave the pointer null.
        EXPECT_FALSE(p) << i.name;
        continue;
      }
      // Every pointer leads back to the same object.
      ComPtr<IUnknown> back = As<IUnknown>(p.Get(), IID_IUnknown);
      EXPECT_EQ(identity.Get(), back.Get()) << i.name;
    }
  }
}

// The older text interface is the base of the newer one, so both requests must give the same
// address.
TEST(ClassObjectTest, VersionFamiliesShareOneTable) {
  ComPtr<IRobKorvoModule> helper = CreateHelper(CLSID_RobKorvoModule6);
  ComPtr<IRobKorvoText> text = As<IRobKorvoText>(helper.Get(), IID_IRobKorvoText);
  ComPtr<IRobKorvoText2> text2 = As<IRobKorvoText2>(text.Get(), IID_IRobKorvoText2);
  EXPECT_EQ(static_cast<IRobKorvoText*>(text2.Get()), text.Get());
}

TEST(ClassObjectTest, CreationRulesOfTheClassFactory) {
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, RobGetClassFactory(CLSID_RobKorvoModule, IID_IClassFactory, factory.OutVoid()));
  ComPtr<IClassFactory> again;
  ASSERT_EQ(S_OK, RobGetClassFactory(CLSID_RobKorvoModule, IID_IClassFactory, again.OutVoid()));
  // Asking twice gives the same class object and not a new one.
  EXPECT_EQ(factory.Get(), again.Get());

  // Not null at the start, so the null below shows that the refused call cleared it.
  void* p = reinterpret_cast<void*>(1);
  // Any pointer that is not null asks for aggregation; the factory itself serves as the outer
  // object.
  EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory.Get(), IID_IRobKorvoModule, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IRobKorvoModule, nullptr));
  const LONG before = RobModuleLockCount();
  // The first coclass does not have this interface. The lock count read before the call must be
  // reached again after it.
  EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IRobKorvoText2, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(before, RobModuleLockCount());  // the refused object is gone

  ComPtr<IUnknown> other;
  // An interface id is passed as the class id, so it matches none of the coclasses.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, RobGetClassFactory(IID_IRobKorvoText, IID_IClassFactory, other.OutVoid()));
  EXPECT_FALSE(other);
  EXPECT_EQ(E_POINTER, RobGetClassFactory(CLSID_RobKorvoModule, IID_IClassFactory, nullptr));
}

// The counts here are absolute, so the test needs a start at 0: a helper still alive from an
// earlier test in this process stops it at once.
TEST(ClassObjectTest, LiveObjectsAndServerLocksHoldTheModule) {
  ASSERT_EQ(0, RobModuleLockCount());
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, RobGetClassFactory(CLSID_RobKorvoModule3, IID_IClassFactory, factory.OutVoid()));
  EXPECT_EQ(0, RobModuleLockCount());  // class objects do not lock
  {
    // The inner scope releases the helper before the next count is read.
    ComPtr<IRobKorvoModule> helper = CreateHelper(CLSID_RobKorvoModule3);
    EXPECT_EQ(1, RobModuleLockCount());
  }
  EXPECT_EQ(0, RobModuleLockCount());
  // A server lock counts like one live object, and each TRUE needs its FALSE.
  factory->LockServer(TRUE);
  EXPECT_EQ(1, RobModuleLockCount());
  factory->LockServer(FALSE);
  EXPECT_EQ(0, RobModuleLockCount());
}

}  // namespace
