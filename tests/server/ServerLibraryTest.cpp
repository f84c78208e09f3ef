// The built server library as a client loads it: its exports and, on
// Windows, the type library it carries.
#include "tests/support/HelperFixture.h"

#if defined(_WIN32)
#include <oaidl.h>
#else
#include <dlfcn.h>
#endif

#include <map>
#include <set>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowFn = HRESULT(STDAPICALLTYPE*)();

#if defined(_WIN32)
// Turns each slash around as well, so "/b/x.dll" becomes "Z:\b\x.dll".
std::wstring ServerPath() {
  // The build knows the library by its Unix path; wine shows it on drive Z:.
  std::wstring path = L"Z:";
  for (const char* p = ROB_SERVER_PATH; *p != 0; ++p) path.push_back(*p == '/' ? L'\\' : wchar_t(*p));
  return path;
}
#endif

// Loads the library for the length of a test and finds its two exports by name, as COM would. Code
// behind the interface pointers it hands out lives in the library, so those pointers must be
// released before this object goes. The tests get that by declaring it ahead of their ComPtrs,
// since locals are destroyed in reverse order.
class ServerLibrary {
 public:
  ServerLibrary() {
#if defined(_WIN32)
    m_handle = LoadLibraryW(ServerPath().c_str());
    // Leaves both function pointers null, which Loaded reports; a constructor cannot use a fatal
    // assertion to stop the test.
    if (m_handle == nullptr) return;
    getClassObject =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(m_handle, "DllGetClassObject")));
    canUnloadNow =
        reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void*>(GetProcAddress(m_handle, "DllCanUnloadNow")));
#else
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL keeps
    // the library's symbols from serving other libraries loaded afterwards.
    m_handle = dlopen(ROB_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) return;
    getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(m_handle, "DllGetClassObject"));
    canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(m_handle, "DllCanUnloadNow"));
#endif
  }
  ~ServerLibrary() {
#if defined(_WIN32)
    if (m_handle != nullptr) FreeLibrary(m_handle);
#else
    if (m_handle != nullptr) dlclose(m_handle);
#endif
  }
  // Must hold before either function pointer is called, so each test that uses them asserts it
  // first.
  bool Loaded() const { return m_handle != nullptr && getClassObject != nullptr && canUnloadNow != nullptr; }

  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;

 private:
#if defined(_WIN32)
  HMODULE m_handle = nullptr;
#else
  void* m_handle = nullptr;
#endif
};

TEST(ServerLibraryTest, ClientCreatesAndBindsAHelperThroughTheExports) {
  ScriptedController ctl;
  ServerLibrary server;
  ASSERT_TRUE(server.Loaded());
  // The starting point for the later checks: a library just loaded has nothing to hold it.
  EXPECT_EQ(S_OK, server.canUnloadNow());

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, server.getClassObject(CLSID_RobKorvoModule8, IID_IClassFactory, factory.OutVoid()));
  ComPtr<IUnknown> unknown;
  // An interface's id is a valid GUID but names no class, so the request must be refused for the
  // class and not for the interface asked for.
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, server.getClassObject(IID_IRobFile, IID_IClassFactory, unknown.OutVoid()));
  EXPECT_EQ(E_POINTER, server.getClassObject(CLSID_RobKorvoModule8, IID_IClassFactory, nullptr));

  ComPtr<IRobKorvoModule> module;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRobKorvoModule, module.OutVoid()));
  // S_FALSE is a success code that means "not yet", so the test has to compare exact values;
  // SUCCEEDED would accept both answers.
  EXPECT_EQ(S_FALSE, server.canUnloadNow());
  ASSERT_EQ(S_OK, InitHelper(module.Get(), "/ctrl1/KORVO/T_ROB1/MainModule"));

  // The reply has to be in place before the call that fetches it. Its 12 comes back as the change
  // count.
  ctl.Answer(OLESTR("-CC 12"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, As<IRobKorvoText>(module.Get(), IID_IRobKorvoText)->GetChangeCount(nullptr, &cc));
  EXPECT_EQ(12u, cc);
  // The text interface obtained above was a temporary and went with its statement, so this drops
  // the last reference to the helper. The factory is still held, yet the library reports that it
  // can go.
  module.Release();
  EXPECT_EQ(S_OK, server.canUnloadNow());
}

// What holds the module: a helper, an enumerator that outlives its helper, a
// server lock; each is released in turn.
TEST(ServerLibraryTest, UnloadWaitsForHelpersEnumeratorsAndServerLocks) {
  ScriptedController ctl;
  ServerLibrary server;
  ASSERT_TRUE(server.Loaded());
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(S_OK, server.getClassObject(CLSID_RobKorvoModule, IID_IClassFactory, factory.OutVoid()));
  EXPECT_EQ(S_OK, server.canUnloadNow());  // a class object alone does not hold it

  ComPtr<IRobKorvoModule> module;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRobKorvoModule, module.OutVoid()));
  ASSERT_EQ(S_OK, InitHelper(module.Get(), "/ctrl1/KORVO/T_ROB1/MainModule"));
  // The reply must carry a value, so that the call below yields an enumerator and there is
  // something to outlive the helper.
  ctl.Answer(OLESTR("-noelts,all,mark,cc 1,1,1,7 {3,10,3,11} {1} 1 1 2 12"));
  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg");
  CBstr index = Bstr("{1}");
  RobRetrievalParams retrieval{0, {}, 10, 0};
  ComPtr<IEnumRobInitValue> values;
  ULONG cc = 0;
  ASSERT_EQ(S_OK, As<IRobKorvoText>(module.Get(), IID_IRobKorvoText)
                      ->GetInitialValues(nullptr, url.Get(), index.Get(), &retrieval, values.Out(), &cc));
  // Without an enumerator the steps below would only test the helper once more.
  ASSERT_TRUE(values);
  EXPECT_EQ(S_FALSE, server.canUnloadNow());
  // From here only the enumerator can keep the answer at S_FALSE, as the interface used for the
  // call was again a temporary.
  module.Release();
  EXPECT_EQ(S_FALSE, server.canUnloadNow());  // the enumerator still lives
  values.Release();
  EXPECT_EQ(S_OK, server.canUnloadNow());

  // Locks are counted and not just switched on: after two locks, one unlock still leaves the
  // library held, and the second frees it.
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_OK, factory->LockServer(TRUE));
  EXPECT_EQ(S_FALSE, server.canUnloadNow());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_FALSE, server.canUnloadNow());
  EXPECT_EQ(S_OK, factory->LockServer(FALSE));
  EXPECT_EQ(S_OK, server.canUnloadNow());
}

// Two threads asking at once for a class object nobody asked for before.
TEST(ServerLibraryTest, ThreadsAskingTogetherGetOneFactory) {
  ServerLibrary server;
  ASSERT_TRUE(server.Loaded());
  // The other tests in this file create from other classes, so the first request for each of these
  // is made here. Three classes give the race three chances to show.
  const CLSID* const classes[] = {&CLSID_RobKorvoModule2, &CLSID_RobKorvoModule5, &CLSID_RobKorvoModule7};
  for (const CLSID* clsid : classes) {
    // A starting gate, fresh for each class: each thread counts itself in and spins until both are
    // there, so that the two calls begin as close together as possible.
    std::atomic<int> ready{0};
    IUnknown* got[2] = {nullptr, nullptr};
    HRESULT hr[2] = {E_FAIL, E_FAIL};
    auto ask = [&](int i) {
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      // Each thread writes only its own slot, and the slots are read after both joins, so the
      // results need no lock.
      hr[i] = server.getClassObject(*clsid, IID_IClassFactory, reinterpret_cast<void**>(&got[i]));
    };
    std::thread first(ask, 0), second(ask, 1);
    first.join();
    second.join();
    EXPECT_EQ(S_OK, hr[0]);
    EXPECT_EQ(S_OK, hr[1]);
    EXPECT_NE(nullptr, got[0]);
    // Both asked for the same interface, so one shared factory shows as the same pointer.
    EXPECT_EQ(got[0], got[1]);
    // The same pointer is adopted twice when the test passes, which is right because each call
    // handed out a reference of its own.
    for (IUnknown* p : got) ComPtr<IUnknown>::Adopt(p);  // each reference goes
  }
}

#if defined(_WIN32)
// Gives the type's help string, or an empty text where the library stores none. MEMBERID_NIL asks
// about the type itself and not about one of its members.
std::string DocString(ITypeInfo* info) {
  CBstr name, doc;
  info->GetDocumentation(MEMBERID_NIL, name.Out(), doc.Out(), nullptr, nullptr);
  return doc.IsNull() ? std::string() : Narrow(doc.Get());
}

std::string Name(ITypeInfo* info) {
  CBstr name;
  info->GetDocumentation(MEMBERID_NIL, name.Out(), nullptr, nullptr, nullptr);
  return Narrow(name.Get());
}

TEST(ServerLibraryTest, CarriesTheTypeLibrary) {
  ComPtr<ITypeLib> lib;
  // Given a path, this reads the library straight from the server's file, so the test needs no
  // registration.
  ASSERT_EQ(S_OK, LoadTypeLib(ServerPath().c_str(), lib.Out()));
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(S_OK, lib->GetLibAttr(&attr));
  // These are EXPECTs so that a mismatch still reaches the release of the attributes below.
  EXPECT_TRUE(IsEqualGUID(attr->guid, LIBID_ROBKORVOMODULELib));
  EXPECT_EQ(1, attr->wMajorVerNum);
  EXPECT_EQ(0, attr->wMinorVerNum);
  lib->ReleaseTLibAttr(attr);
  CBstr name, doc;
  // Index -1 stands for the library itself; indexes from 0 up would name its types.
  ASSERT_EQ(S_OK, lib->GetDocumentation(-1, name.Out(), doc.Out(), nullptr, nullptr));
  EXPECT_EQ("ROBKORVOMODULELib", Narrow(name.Get()));
  EXPECT_EQ("RobKorvoModule 1.0 Type Library", Narrow(doc.Get()));

  // Types are sorted by kind into name and help string. Records, enumerations and the rest are
  // passed over.
  std::map<std::string, std::string> coclasses, interfaces;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, lib->GetTypeInfo(i, info.Out()));
    TYPEATTR* type = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&type));
    // Copied out because the attributes are gone after the release.
    const TYPEKIND kind = type->typekind;
    info->ReleaseTypeAttr(type);
    if (kind == TKIND_COCLASS) coclasses[Name(info.Get())] = DocString(info.Get());
    if (kind == TKIND_INTERFACE) interfaces[Name(info.Get())] = DocString(info.Get());
  }
  // One coclass without a number plus those numbered 2 to 8. The count is checked before the
  // lookups, since looking up an absent name in the map would add it.
  ASSERT_EQ(8u, coclasses.size());
  EXPECT_EQ("RobKorvoModule Class", coclasses["RobKorvoModule"]);
  for (int n = 2; n <= 8; ++n) {
    const std::string cls = "RobKorvoModule" + std::to_string(n);
    EXPECT_EQ(cls + " Class", coclasses[cls]);
  }

  // The help strings of these three have two blanks before "Interface", and the comparison is
  // exact.
  const std::set<std::string> twoBlanks = {"IRobKorvoRules", "IRobLiveTrim", "IRobLiveTrim2"};
  const char* operations[] = {"IRobKorvoModule",
                              "IRobHelperBase",
                              "IRobKorvoText",
                              "IRobKorvoText2",
                              "IRobKorvoObject",
                              "IRobKorvoObject2",
                              "IRobKorvoObject3",
                              "IRobKorvoSymbolInfo",
                              "IRobKorvoSymbolInfo2",
                              "IRobKorvoSymbolSearch",
                              "IRobKorvoSymbolSearch2",
                              "IRobKorvoRules",
                              "IRobKorvoRules2",
                              "IRobKorvoRules3",
                              "IModifyPosition",
                              "IModifyPosition2",
                              "IRobLiveTrim",
                              "IRobLiveTrim2",
                              "ITunedData"};
  const char* enumerators[] = {
      "IEnumRobInitValue", "IEnumRobArgument",  "IEnumRobArgument2",           "IEnumRobPosExt",
      "IEnumRobRulesArg",  "IEnumRobRulesArg2", "IEnumRobPreferableDataTypes", "IEnumRobSymbol"};
  // 19 operation interfaces and 8 enumerators. With each name also looked up below, the count
  // proves that the library holds no other interface.
  EXPECT_EQ(27u, interfaces.size());
  for (const char* i : operations) {
    ASSERT_TRUE(interfaces.count(i)) << i;
    EXPECT_EQ(std::string(i) + (twoBlanks.count(i) ? "  Interface" : " Interface"), interfaces[i]);
  }
  for (const char* i : enumerators) {
    ASSERT_TRUE(interfaces.count(i)) << i;
    EXPECT_EQ("", interfaces[i]) << i;
  }
}
// The coclass entries of the type library: from the third on they list what
// the object answers; the first two list more (all nineteen operation
// interfaces, and the second also IRobLiveTrim and ITunedData). Each names
// IRobKorvoModule as its default.
TEST(ServerLibraryTest, TypeLibraryCoclassesListTheirInterfaces) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(S_OK, LoadTypeLib(ServerPath().c_str(), lib.Out()));
  // Entry n holds what coclass n + 1 answers beyond the one before it, so the running totals are
  // 8, 10, 12, 13, 13, 16, 18 and 19. The empty entry is the fifth, which adds nothing.
  const std::vector<std::vector<std::string>> added = {
      {"IRobKorvoModule", "IRobHelperBase", "IRobKorvoText", "IRobKorvoObject", "IRobKorvoSymbolInfo",
       "IRobKorvoSymbolSearch", "IRobKorvoRules", "IModifyPosition"},
      {"IRobKorvoRules2", "IRobKorvoObject2"},
      {"IRobLiveTrim", "ITunedData"},
      {"IRobKorvoObject3"},
      {},
      {"IRobKorvoSymbolSearch2", "IRobKorvoText2", "IRobKorvoRules3"},
      {"IRobLiveTrim2", "IModifyPosition2"},
      {"IRobKorvoSymbolInfo2"}};
  std::set<std::string> answered;
  std::vector<std::set<std::string>> expected;
  for (const auto& more : added) {
    answered.insert(more.begin(), more.end());
    // Stores a copy of the union so far, so later additions do not reach back into earlier
    // coclasses.
    expected.push_back(answered);
  }
  // The second coclass lists two interfaces that the running union only gains with the third,
  // which brings it from 10 to 12.
  expected[1].insert({"IRobLiveTrim", "ITunedData"});
  // Only possible once the loop is done: the first coclass lists as much as the eighth, whose set
  // is the full union.
  expected[0] = expected[7];
  expected[0].insert("IRobLiveTrim");  // all nineteen

  // Must keep the order of the table above, since one index serves both.
  const CLSID* const classes[] = {&CLSID_RobKorvoModule,  &CLSID_RobKorvoModule2, &CLSID_RobKorvoModule3,
                                  &CLSID_RobKorvoModule4, &CLSID_RobKorvoModule5, &CLSID_RobKorvoModule6,
                                  &CLSID_RobKorvoModule7, &CLSID_RobKorvoModule8};
  for (size_t n = 0; n < 8; ++n) {
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*classes[n], info.Out())) << n + 1;
    TYPEATTR* type = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&type));
    const WORD count = type->cImplTypes;
    info->ReleaseTypeAttr(type);
    std::set<std::string> listed;
    std::string defaults;
    for (UINT i = 0; i < count; ++i) {
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> implemented;
      INT flags = 0;
      // Takes two steps for each entry: the index gives a reference handle, and the handle, which
      // only means something to this type info, gives the interface's own description.
      ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(i, &ref));
      ASSERT_EQ(S_OK, info->GetRefTypeInfo(ref, implemented.Out()));
      ASSERT_EQ(S_OK, info->GetImplTypeFlags(i, &flags));
      listed.insert(Name(implemented.Get()));
      // Names are appended and not assigned, so two defaults would show up joined together and
      // none as an empty text; both fail the comparison below.
      if (flags & IMPLTYPEFLAG_FDEFAULT) defaults += Name(implemented.Get());
    }
    EXPECT_EQ(19u, expected[0].size());
    EXPECT_EQ(expected[n], listed) << "coclass " << n + 1;
    // The set swallows repeats, so an interface listed twice would pass the comparison above and
    // is caught only by the count.
    EXPECT_EQ(count, listed.size()) << "coclass " << n + 1;
    EXPECT_EQ("IRobKorvoModule", defaults) << "coclass " << n + 1;
  }
}
#endif

}  // namespace
