// The platform services the component relies on, as both COM runtimes must
// provide them: these tests pass against our Linux layer and against the
// real runtime of the Windows build.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "TestObjects.h"

namespace {

// Runs body on a thread of its own, which starts outside any apartment.
template <class Body>
void OnNewThread(Body body) {
  // The join ends the thread before this returns, so a body may capture the caller's locals by
  // reference and the caller may read what it wrote.
  std::thread thread(body);
  thread.join();
}

// COM for the thread running the test.
class ComTest : public ::testing::Test {
 protected:
  // Insists on S_OK: S_FALSE would mean that the thread was already in COM, and the single
  // CoUninitialize of TearDown would then not take it out.
  void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
  void TearDown() override { CoUninitialize(); }
};

// --- BSTR --------------------------------------------------------------------

struct BstrCase {
  const char* name;
  const OLECHAR* text;
  // In OLECHARs and without a terminator. It has to be given, because a text with NULs inside
  // cannot be measured by scanning.
  UINT length;
};

TEST(Bstr, KeepsLengthByteLengthAndEmbeddedNuls) {
  static const OLECHAR kNul[] = {0};
  // Six units with no terminator of their own, so the allocation has to go by the length it is
  // given and has to add the terminator itself.
  static const OLECHAR kEmbedded[] = {'a', 0, 'b', 0, 0, 'c'};
  const BstrCase cases[] = {
      {"empty", OLESTR(""), 0},
      {"one", OLESTR("x"), 1},
      {"word", OLESTR("Korvo"), 5},
      {"only a NUL", kNul, 1},
      {"NULs inside and after", kEmbedded, 6},
  };
  for (const BstrCase& c : cases) {
    SCOPED_TRACE(c.name);
    BSTR s = SysAllocStringLen(c.text, c.length);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(c.length, SysStringLen(s));
    EXPECT_EQ(c.length * sizeof(OLECHAR), SysStringByteLen(s));
    EXPECT_EQ(0, std::memcmp(s, c.text, c.length * sizeof(OLECHAR)));
    EXPECT_EQ(0, s[c.length]) << "terminated after its length";
    SysFreeString(s);
  }
}

// A null BSTR can be measured and freed like an empty one, yet SysAllocString makes no empty
// string from null: it returns null again.
TEST(Bstr, NullStandsForTheEmptyString) {
  EXPECT_EQ(0u, SysStringLen(nullptr));
  EXPECT_EQ(0u, SysStringByteLen(nullptr));
  EXPECT_EQ(nullptr, SysAllocString(nullptr));
  SysFreeString(nullptr);

  BSTR s = SysAllocString(OLESTR("abc"));
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, SysStringLen(s));
  SysFreeString(s);
}

// With null as the source the four characters have no defined value, so the test reads only the
// terminator behind them and then writes all four.
TEST(Bstr, AllocatesUninitialisedButTerminated) {
  BSTR s = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(4u, SysStringLen(s));
  EXPECT_EQ(0, s[4]);
  for (UINT i = 0; i < 4; ++i) s[i] = OLESTR('z');  // all four are ours to write
  SysFreeString(s);
}

// SysStringLen is the byte length divided by the size of an OLECHAR and rounded down: 3 / 2 = 1.
// The terminator is a whole OLECHAR, so two zero bytes follow the third byte, at offsets 3 and 4.
TEST(Bstr, ByteLengthMayBeOdd) {
  BSTR s = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(3u, SysStringByteLen(s));
  EXPECT_EQ(1u, SysStringLen(s));
  const char* bytes = reinterpret_cast<const char*>(s);
  EXPECT_EQ(0, std::memcmp(bytes, "abc", 3));
  EXPECT_EQ(0, bytes[3]);
  EXPECT_EQ(0, bytes[4]);
  SysFreeString(s);
}

// The functions take the address of the BSTR because the block may move; the old pointer is dead
// after each call. Going from short to long to short shows that the length prefix follows the text
// in both directions.
TEST(Bstr, ReAllocReplacesTheText) {
  BSTR s = SysAllocString(OLESTR("short"));
  ASSERT_NE(nullptr, s);
  ASSERT_TRUE(SysReAllocString(&s, OLESTR("a good deal longer")));
  EXPECT_EQ(W("a good deal longer"), Utf16String(s, SysStringLen(s)));
  ASSERT_TRUE(SysReAllocString(&s, OLESTR("ab")));
  EXPECT_EQ(W("ab"), Utf16String(s, SysStringLen(s)));

  static const OLECHAR kEmbedded[] = {'x', 0, 'y'};
  ASSERT_TRUE(SysReAllocStringLen(&s, kEmbedded, 3));
  EXPECT_EQ(Utf16String(kEmbedded, 3), Utf16String(s, SysStringLen(s)));
  EXPECT_EQ(0, s[3]);
  SysFreeString(s);

  // A null BSTR is a valid starting point: there is nothing to free, and the call simply
  // allocates.
  BSTR fromNull = nullptr;
  ASSERT_TRUE(SysReAllocString(&fromNull, OLESTR("new")));
  EXPECT_EQ(W("new"), Utf16String(fromNull, SysStringLen(fromNull)));
  SysFreeString(fromNull);
}

TEST(Bstr, ConcatenatesWithNullAsEmpty) {
  // The length of 3 brings the NUL into the string. Joining must go by the stored lengths, so 3 +
  // 2 units come out; stopping at the NUL would lose the "b".
  BSTR left = SysAllocStringLen(OLESTR("a\0b"), 3);
  BSTR right = SysAllocString(OLESTR("cd"));
  BSTR joined = nullptr;
  ASSERT_EQ(S_OK, VarBstrCat(left, right, &joined));
  EXPECT_EQ(Utf16String(OLESTR("a\0bcd"), 5), Utf16String(joined, SysStringLen(joined)));
  // VarBstrCat overwrites its result without freeing what was there, so joined is freed before
  // each further use.
  SysFreeString(joined);

  ASSERT_EQ(S_OK, VarBstrCat(nullptr, right, &joined));
  EXPECT_EQ(W("cd"), Utf16String(joined, SysStringLen(joined)));
  SysFreeString(joined);

  // Two null strings still give a real, allocated BSTR of length 0, which the caller has to free.
  ASSERT_EQ(S_OK, VarBstrCat(nullptr, nullptr, &joined));
  ASSERT_NE(nullptr, joined);
  EXPECT_EQ(0u, SysStringLen(joined));
  SysFreeString(joined);
  SysFreeString(left);
  SysFreeString(right);
}

// Case only breaks ties. "abd" against "ABC" is greater because d comes after c; "abc" against
// "ABC" has equal letters, and there lower case sorts first. A comparison of plain character codes
// would call "abc" the greater one, as 'a' is 97 and 'A' is 65.
TEST(Bstr, ComparesLettersFirstThenCase) {
  struct Case {
    const OLECHAR* left;  // null: a null BSTR
    const OLECHAR* right;
    ULONG flags;
    HRESULT expected;
  };
  const Case cases[] = {
      {OLESTR("abc"), OLESTR("abc"), 0, VARCMP_EQ},
      {OLESTR("abc"), OLESTR("abd"), 0, VARCMP_LT},
      {OLESTR("abd"), OLESTR("abc"), 0, VARCMP_GT},
      {OLESTR("ab"), OLESTR("abc"), 0, VARCMP_LT},
      {OLESTR("abc"), OLESTR("ABC"), NORM_IGNORECASE, VARCMP_EQ},
      {OLESTR("abd"), OLESTR("ABC"), 0, VARCMP_GT},
      {OLESTR("abc"), OLESTR("ABC"), 0, VARCMP_LT},
      {nullptr, OLESTR(""), 0, VARCMP_EQ},
      {nullptr, OLESTR("a"), 0, VARCMP_LT},
  };
  for (const Case& c : cases) {
    // Null is passed on as a null BSTR, which must compare like the empty string: equal to "" and
    // less than "a".
    BSTR left = c.left == nullptr ? nullptr : SysAllocString(c.left);
    BSTR right = SysAllocString(c.right);
    // The result is an HRESULT whose success values carry the order: VARCMP_LT is 0, VARCMP_EQ 1
    // and VARCMP_GT 2. Testing for S_OK would therefore mean "less", not "equal".
    EXPECT_EQ(c.expected, VarBstrCmp(left, right, LOCALE_USER_DEFAULT, c.flags))
        << (c.left == nullptr ? "<null>" : Narrow(Utf16String(c.left))) << " vs " << Narrow(Utf16String(c.right));
    SysFreeString(left);
    SysFreeString(right);
  }
}

// --- VARIANT -----------------------------------------------------------------

TEST(Variant, InitAndClearLeaveEmpty) {
  VARIANT v;
  // Filled with junk because VariantInit must set the type without looking at what was there;
  // VariantClear, in contrast, acts on the type it finds and needs an initialised variant.
  std::memset(&v, 0xAB, sizeof v);
  VariantInit(&v);
  EXPECT_EQ(VT_EMPTY, V_VT(&v));
  EXPECT_EQ(S_OK, VariantClear(&v));
  EXPECT_EQ(VT_EMPTY, V_VT(&v));

  // A number owns nothing, so clearing has nothing to free and only resets the type.
  V_VT(&v) = VT_I4;
  V_I4(&v) = 7;
  EXPECT_EQ(S_OK, VariantClear(&v));
  EXPECT_EQ(VT_EMPTY, V_VT(&v));
}

TEST(Variant, CopiesABstrWithItsByteLength) {
  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_BSTR;
  // Five bytes are two whole OLECHARs and one byte more. A copy made by character count would keep
  // 2 * 2 = 4 bytes and lose the "d"; one that stopped at a NUL would lose more.
  V_BSTR(&source) = SysAllocStringByteLen("a\0bcd", 5);  // an embedded NUL and an odd byte length

  VARIANT copy;
  VariantInit(&copy);
  V_VT(&copy) = VT_BSTR;
  V_BSTR(&copy) = SysAllocString(OLESTR("replaced, so freed"));
  ASSERT_EQ(S_OK, VariantCopy(&copy, &source));
  ASSERT_EQ(VT_BSTR, V_VT(&copy));
  // Each variant frees its string when cleared, so a shared pointer would be freed twice by the
  // two VariantClear calls below.
  EXPECT_NE(V_BSTR(&source), V_BSTR(&copy)) << "a copy of its own";
  ASSERT_EQ(5u, SysStringByteLen(V_BSTR(&copy)));
  EXPECT_EQ(0, std::memcmp(V_BSTR(&copy), "a\0bcd", 5));

  EXPECT_EQ(S_OK, VariantClear(&source));
  EXPECT_EQ(VT_EMPTY, V_VT(&source));
  EXPECT_EQ(S_OK, VariantClear(&copy));
}

// A variant owns one reference to the interface it holds. The count goes from 1 for source to 2
// with copy, and each VariantClear gives one back until none is left, which must be so before the
// local factory goes out of scope.
TEST(Variant, CopyAndClearCountInterfaceReferences) {
  TestFactory factory(1);
  VARIANT source;
  VariantInit(&source);
  V_VT(&source) = VT_UNKNOWN;
  V_UNKNOWN(&source) = &factory;
  factory.AddRef();  // the variant's own reference

  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(S_OK, VariantCopy(&copy, &source));
  // Unlike a string, an interface is not duplicated: both variants hold the same pointer.
  EXPECT_EQ(static_cast<IUnknown*>(&factory), V_UNKNOWN(&copy));
  EXPECT_EQ(2, factory.ExtraRefs());
  EXPECT_EQ(S_OK, VariantClear(&copy));
  EXPECT_EQ(S_OK, VariantClear(&source));
  EXPECT_EQ(0, factory.ExtraRefs());
}

// --- Task allocator ------------------------------------------------------------

TEST(TaskMemory, AllocatesGrowsAndFrees) {
  auto* block = static_cast<char*>(CoTaskMemAlloc(16));
  ASSERT_NE(nullptr, block);
  std::memcpy(block, "0123456789abcdef", 16);
  // Growing may move the block, so the result replaces the old pointer, which must not be used or
  // freed any more.
  block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(nullptr, block);
  EXPECT_EQ(0, std::memcmp(block, "0123456789abcdef", 16)) << "growing keeps the contents";
  // Writes the last byte of the new size, to use the block to its end.
  block[4095] = 'x';
  CoTaskMemFree(block);

  // Reallocating null works as a plain allocation, and freeing null does nothing.
  void* fromNull = CoTaskMemRealloc(nullptr, 8);
  ASSERT_NE(nullptr, fromNull);
  CoTaskMemFree(fromNull);
  CoTaskMemFree(nullptr);

  void* freed = CoTaskMemAlloc(8);
  ASSERT_NE(nullptr, freed);
  // The null returned here is no failure: the block is gone, so the test must not free it again.
  EXPECT_EQ(nullptr, CoTaskMemRealloc(freed, 0)) << "size 0 frees";
}

// --- Apartments ----------------------------------------------------------------

TEST(Apartment, CountsCallsPerThreadAndRefusesTheOtherModel) {
  struct Case {
    const char* name;
    DWORD first;
    DWORD second;
  };
  const Case cases[] = {
      {"multi-threaded", COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED},
      {"apartment-threaded", COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The apartment model belongs to the thread, so each case gets a fresh thread that has not
    // chosen one yet.
    OnNewThread([&] {
      EXPECT_EQ(S_OK, CoInitializeEx(nullptr, c.first));
      // S_FALSE is a success and counts as an entry, so it needs its own CoUninitialize. The
      // refused call after it does not count: three calls, but only two to undo.
      EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, c.first));
      EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, c.second));
      CoUninitialize();
      CoUninitialize();
      // Left completely: the thread may choose again.
      EXPECT_EQ(S_OK, CoInitializeEx(nullptr, c.second));
      CoUninitialize();
    });
  }
  OnNewThread([] {
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) << "CoInitialize is apartment-threaded";
    CoUninitialize();
    CoUninitialize();
  });
}

TEST(Apartment, ActivationNeedsCom) {
  // No thread of the process is in COM now.
  void* object = &object;
  EXPECT_EQ(CO_E_NOTINITIALIZED,
            CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
  EXPECT_EQ(nullptr, object);

  // While one thread is in the multi-threaded apartment, every thread may call.
  ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  OnNewThread([] {
    void* object = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
  });
  CoUninitialize();
}

// --- Class objects and activation ----------------------------------------------------

using Activation = ComTest;

TEST_F(Activation, RegisteredClassObjectRoundTrip) {
  TestFactory factory(42);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK,
            CoRegisterClassObject(CLSID_TestInProcess, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  EXPECT_NE(0u, cookie);
  EXPECT_EQ(1, factory.ExtraRefs()) << "the table holds one reference";

  IClassFactory* got = nullptr;
  ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TestInProcess, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&got)));
  EXPECT_EQ(static_cast<IClassFactory*>(&factory), got);
  EXPECT_EQ(2, factory.ExtraRefs()) << "and the caller one more";
  got->Release();

  ITestValue* value = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestInProcess, nullptr, CLSCTX_INPROC_SERVER, IID_ITestValue,
                                   reinterpret_cast<void**>(&value)));
  LONG v = 0;
  EXPECT_EQ(S_OK, value->GetValue(&v));
  EXPECT_EQ(42, v);
  EXPECT_EQ(1, factory.ExtraRefs()) << "CoCreateInstance gives the class object back";
  EXPECT_EQ(0u, value->Release()) << "the caller holds the only reference";
  EXPECT_EQ(0, factory.live);

  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
  EXPECT_EQ(0, factory.ExtraRefs());
  EXPECT_TRUE(FAILED(CoRevokeClassObject(cookie))) << "revoked once only";
  void* gone = &gone;
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(CLSID_TestInProcess, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &gone));
  EXPECT_EQ(nullptr, gone);
}

TEST_F(Activation, FailuresLeaveNullAndNoReferences) {
  TestFactory factory(1);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK,
            CoRegisterClassObject(CLSID_TestInProcess, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  struct Case {
    const char* name;
    REFCLSID clsid;
    REFIID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"interface the object lacks", CLSID_TestInProcess, IID_INobody, E_NOINTERFACE},
      {"class registered nowhere", CLSID_Unregistered, IID_IUnknown, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* out = &out;
    EXPECT_EQ(c.expected, CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, c.iid, &out));
    EXPECT_EQ(nullptr, out);
    out = &out;
    EXPECT_EQ(c.expected, CoGetClassObject(c.clsid, CLSCTX_INPROC_SERVER, nullptr,
                                           c.expected == E_NOINTERFACE ? IID_INobody : IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(1, factory.ExtraRefs());
  EXPECT_EQ(0, factory.live);
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
}

TEST_F(Activation, ObjectsKeepIdentityThroughIUnknown) {
  TestFactory factory(5);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK,
            CoRegisterClassObject(CLSID_TestInProcess, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  IUnknown* unknown = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestInProcess, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&unknown)));
  ITestValue* value = nullptr;
  ASSERT_EQ(S_OK, unknown->QueryInterface(IID_ITestValue, reinterpret_cast<void**>(&value)));
  IUnknown* again = nullptr;
  ASSERT_EQ(S_OK, value->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)));
  EXPECT_EQ(unknown, again);
  // Each successful QueryInterface added a reference.
  EXPECT_EQ(2u, again->Release());
  EXPECT_EQ(1u, value->Release());
  EXPECT_EQ(0u, unknown->Release());
  EXPECT_EQ(0, factory.live);
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
}

TEST_F(Activation, RegistrationServesEveryThreadOfTheApartment) {
  TestFactory factory(9);
  DWORD cookie = 0;
  OnNewThread([&] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_OK,
              CoRegisterClassObject(CLSID_TestInProcess, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    CoUninitialize();  // the test's thread keeps the apartment alive
  });
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestInProcess, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&object)));
  EXPECT_EQ(9, ValueOf(object));
  object->Release();
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
  EXPECT_EQ(0, factory.ExtraRefs());
}

TEST(ApartmentEnd, RevokesItsClassObjects) {
  TestFactory factory(3);
  OnNewThread([&] {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK,
              CoRegisterClassObject(CLSID_TestInProcess, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    EXPECT_EQ(1, factory.ExtraRefs());
    CoUninitialize();
  });
  EXPECT_EQ(0, factory.ExtraRefs());
}

// --- GUIDs -------------------------------------------------------------------

// {01234567-89AB-CDEF-0123-456789ABCDEF}
const GUID kSample = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// The text has 38 characters: two braces, four dashes and 32 hex digits. With the terminator that
// makes 39, which is both the least buffer size and the value returned; with room for 38 the
// result is 0.
TEST(Guid, TextFormRoundTrips) {
  OLECHAR text[39];
  ASSERT_EQ(39, StringFromGUID2(kSample, text, 39));
  EXPECT_EQ(W("{01234567-89AB-CDEF-0123-456789ABCDEF}"), Utf16String(text));
  EXPECT_EQ(0, StringFromGUID2(kSample, text, 38)) << "no room for the terminator";

  // This form allocates the text with the task allocator, and the caller must free it with
  // CoTaskMemFree.
  LPOLESTR allocated = nullptr;
  ASSERT_EQ(S_OK, StringFromCLSID(kSample, &allocated));
  EXPECT_EQ(W("{01234567-89AB-CDEF-0123-456789ABCDEF}"), Utf16String(allocated));
  CoTaskMemFree(allocated);

  // Text is written in upper case, but both cases must be read.
  for (const char* form : {"{01234567-89AB-CDEF-0123-456789ABCDEF}", "{01234567-89ab-cdef-0123-456789abcdef}"}) {
    CLSID parsed = GUID_NULL;
    EXPECT_EQ(S_OK, CLSIDFromString(W(form).c_str(), &parsed)) << form;
    EXPECT_TRUE(IsEqualGUID(kSample, parsed)) << form;
  }
}

// Two of the texts have the correct length of 38, the one with the missing dash and the one with
// the G, so a check of the length alone would let them through. The others are one character too
// short or too long.
TEST(Guid, RejectsMalformedText) {
  const char* const bad[] = {
      "{01234567-89AB-CDEF-0123-456789ABCDE}",    // a digit short
      "{01234567-89AB-CDEF-0123-456789ABCDEFF}",  // a digit long
      "{0123456789AB-CDEF-0123-456789ABCDEF0}",   // a dash missing
      "{01234567-89AB-CDEF-0123-456789ABCDEG}",   // not a hex digit
      "{01234567-89AB-CDEF-0123-456789ABCDEF",    // no closing brace
  };
  for (const char* text : bad) {
    CLSID parsed;
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromString(W(text).c_str(), &parsed)) << text;
  }
}

TEST(Guid, CreatesRandomVersion4Guids) {
  GUID a, b;
  ASSERT_EQ(S_OK, CoCreateGuid(&a));
  ASSERT_EQ(S_OK, CoCreateGuid(&b));
  EXPECT_FALSE(IsEqualGUID(a, b));
  // In a random GUID the top four bits of Data3 hold the version, 4, and the top two bits of
  // Data4[0] hold the variant, binary 10, so that byte lies between 0x80 and 0xBF. The other bits
  // are random and are not checked.
  for (const GUID& g : {a, b}) {
    EXPECT_EQ(0x4000, g.Data3 & 0xF000);
    EXPECT_EQ(0x80, g.Data4[0] & 0xC0);
  }
}

// --- Code pages ------------------------------------------------------------------

TEST(CodePage, AsciiRoundTripsThroughTheAnsiCodePage) {
  // Every code from 1 to 0x7F, 127 characters. NUL is left out because a length of -1 makes the
  // conversion stop there.
  std::string ascii;
  for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));

  // Asks for the size first and converts second, the usual two calls. Each count includes the
  // terminator, here 127 + 1 = 128, because the input was given as terminated.
  const int needed = MultiByteToWideChar(CP_ACP, 0, ascii.c_str(), -1, nullptr, 0);
  ASSERT_EQ(static_cast<int>(ascii.size()) + 1, needed) << "with the terminator";
  std::vector<OLECHAR> wide(needed);
  ASSERT_EQ(needed, MultiByteToWideChar(CP_ACP, 0, ascii.c_str(), -1, wide.data(), needed));
  for (size_t i = 0; i < ascii.size(); ++i) ASSERT_EQ(static_cast<OLECHAR>(ascii[i]), wide[i]) << i;

  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(needed, bytes);
  std::string back(bytes, '\0');
  ASSERT_EQ(bytes, WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, &back[0], bytes, nullptr, nullptr));
  // back also holds the converted terminator as its last char, so the comparison takes only the
  // first 127.
  EXPECT_EQ(ascii, back.substr(0, ascii.size()));
  EXPECT_EQ('\0', back.back());
}

// A counted input yields exactly its characters: "abc" with length 3 returns 3, where -1 would
// return 4. A buffer that is too small makes the call return 0, not the size needed, and only the
// last error tells why.
TEST(CodePage, CountedInputHasNoTerminatorAndSmallBuffersFail) {
  OLECHAR wide[8] = {};
  EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, "abc", 3, wide, 8));
  EXPECT_EQ(0, wide[3]) << "nothing written past the counted characters";

  // Cleared first, so that the error read afterwards must come from this call.
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, "abcdef", 6, wide, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  char narrow[2];
  SetLastError(0);
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, OLESTR("abc"), 3, narrow, 2, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

// The two directions count different things: 4 UTF-16 units against 2 + 3 + 4 = 9 bytes. For the
// pair, 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
// 0x200, give 0xDE00. Encoding each half on its own would yield 3 + 3 bytes instead of 4.
TEST(CodePage, Utf8RoundTripsBeyondTheBasicPlane) {
  // "é€" and U+1F600 as a surrogate pair.
  const OLECHAR wide[] = {0x00E9, 0x20AC, 0xD83D, 0xDE00};
  const char utf8[] = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  char bytes[16];
  ASSERT_EQ(9, WideCharToMultiByte(CP_UTF8, 0, wide, 4, bytes, sizeof bytes, nullptr, nullptr));
  EXPECT_EQ(0, std::memcmp(bytes, utf8, 9));
  OLECHAR back[8];
  ASSERT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, utf8, 9, back, 8));
  EXPECT_EQ(0, std::memcmp(back, wide, sizeof wide));
}

// --- Locks and counters --------------------------------------------------------

TEST(Sync, CriticalSectionsAreRecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section)) << "the owner may enter again";
  // The owner has entered twice and leaves once here, so it still holds the section while the
  // other thread tries. Only the second leave, after that thread has ended, frees it.
  LeaveCriticalSection(&section);
  OnNewThread([&] { EXPECT_FALSE(TryEnterCriticalSection(&section)) << "another thread may not"; });
  LeaveCriticalSection(&section);

  // A plain long that only the section protects: without exclusion, increments from the four
  // threads could be lost and the sum fall below 4 * 10000.
  long guarded = 0;
  LONG counted = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&section);
        ++guarded;
        LeaveCriticalSection(&section);
        // Done after leaving the section, so this counter depends on the atomic increment alone.
        InterlockedIncrement(&counted);
      }
    });
  }
  // All threads must have ended before the totals are read and the section is deleted.
  for (auto& t : threads) t.join();
  EXPECT_EQ(40000, guarded);
  EXPECT_EQ(40000, counted);
  DeleteCriticalSection(&section);
}

// Increment and decrement return the new value, while the exchanges return the old one. The
// variable goes 5, 6, 5, 9, stays 9 when the comparand is 7, and becomes 1 when it is 9.
TEST(Sync, InterlockedOperationsReturnTheDocumentedValue) {
  LONG value = 5;
  EXPECT_EQ(6, InterlockedIncrement(&value));
  EXPECT_EQ(5, InterlockedDecrement(&value));
  EXPECT_EQ(5, InterlockedExchange(&value, 9));
  EXPECT_EQ(9, InterlockedCompareExchange(&value, 1, 7)) << "no swap: the comparand differs";
  EXPECT_EQ(9, InterlockedCompareExchange(&value, 1, 9));
  EXPECT_EQ(1, value);
}

// --- Process services ---------------------------------------------------------------

TEST(Environment, SizesAndRemoval) {
  const OLECHAR* name = OLESTR("ROB_PLATFORM_TEST_VARIABLE");
  ASSERT_TRUE(SetEnvironmentVariableW(name, OLESTR("value")));
  OLECHAR small[3];
  // The two results differ by the terminator: "value" needs 6 units but has a length of 5. A
  // caller can thus tell failure from success, as a result not below the buffer size means that it
  // did not fit.
  EXPECT_EQ(6u, GetEnvironmentVariableW(name, small, 3)) << "the size needed with the terminator";
  OLECHAR buffer[16];
  EXPECT_EQ(5u, GetEnvironmentVariableW(name, buffer, 16)) << "the length without it";
  EXPECT_EQ(W("value"), Utf16String(buffer));

  // A null value removes the variable. The last error then matters, since a length of 0 could also
  // belong to a variable that exists but is empty.
  ASSERT_TRUE(SetEnvironmentVariableW(name, nullptr));
  SetLastError(0);
  EXPECT_EQ(0u, GetEnvironmentVariableW(name, buffer, 16));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ENVVAR_NOT_FOUND), GetLastError());
}

// Called with no buffer, the function returns the size with the terminator; called with enough
// room, it returns the length without it. Hence needed - 1, and path[length - 1] is the last
// character.
TEST(Environment, TempPathEndsWithASeparator) {
  const DWORD needed = GetTempPathW(0, nullptr);
  ASSERT_GT(needed, 1u);
  std::vector<OLECHAR> path(needed);
  const DWORD length = GetTempPathW(needed, path.data());
  ASSERT_EQ(needed - 1, length);
  EXPECT_TRUE(path[length - 1] == OLESTR('/') || path[length - 1] == OLESTR('\\'));
}

// The bounds on length keep the later checks meaningful: below 1024 the name was not cut, and
// above 3 it is sure not to fit the buffer of 4 used at the end.
TEST(Module, FileNameOfTheProgramAndTruncation) {
  OLECHAR full[1024];
  const DWORD length = GetModuleFileNameW(nullptr, full, 1024);
  ASSERT_GT(length, 3u);
  ASSERT_LT(length, 1024u);
  EXPECT_EQ(length, Utf16String(full).size());

  HMODULE self = nullptr;
  // The first flag makes the call read the name argument as an address and return the module that
  // contains it. The second leaves the module's reference count alone, so self must not be given
  // to FreeLibrary.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&kSample), &self));
  OLECHAR viaAddress[1024];
  ASSERT_EQ(length, GetModuleFileNameW(self, viaAddress, 1024));
  EXPECT_EQ(Utf16String(full), Utf16String(viaAddress)) << "a static of the program lies in the program";

  OLECHAR truncated[4];
  SetLastError(0);
  // A cut name is reported by returning the buffer size itself, 4, together with the error. Only
  // three characters are compared, because the fourth place is for the terminator.
  EXPECT_EQ(4u, GetModuleFileNameW(nullptr, truncated, 4));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(Utf16String(full, 3), Utf16String(truncated, 3)) << "cut to the buffer";
}

}  // namespace
