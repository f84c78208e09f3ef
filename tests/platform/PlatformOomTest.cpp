// The layer's Win32 and COM functions with operator new failing as well as
// the layer's own allocators: each fails as the real function does (0 or
// FALSE with ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY, E_OUTOFMEMORY) or
// does not allocate at all; none lets std::bad_alloc out.
#include <gtest/gtest.h>
#include <robcom_testing.h>

#include <cstring>
#include <new>
#include <string>

#include "RegistryFixture.h"
#include "tests/support/FailingAllocations.h"

namespace {

namespace fa = failing_allocations;

const OLECHAR kText[] = {u'G', u'r', 0xFC, 0xDF, u'e', u' ', 0x20AC, 0xD83D, 0xDE00, 0};
const char kUtf8[] =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC\xF0\x9F\x98\x80";

// What the calls need is made before the sweep, so that only the calls allocate.
const std::basic_string<OLECHAR> kLongName(300, u'X');
// Plain ASCII, so the wide text has as many units as this has bytes, and LongDebugText can compare
// its count with size().
const std::string kLongDebugText(2000, 'x');

// Stops at the first difference or at the end of a. The last comparison takes in the terminator,
// so a mere prefix is not equal.
bool Same(const OLECHAR* a, const OLECHAR* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// Callers set the last error to 0 first, so the number after "error" comes from the call under
// test and not from an earlier one.
std::string Status(long value) { return std::to_string(value) + " error " + std::to_string(GetLastError()); }

std::string ToUtf8() {
  char out[64];
  SetLastError(0);
  // A length of -1 converts up to and including the terminator, which strcmp then relies on.
  const int n = WideCharToMultiByte(CP_UTF8, 0, kText, -1, out, sizeof out, nullptr, nullptr);
  return n > 0 && std::strcmp(out, kUtf8) == 0 ? "converted" : Status(n);
}
std::string FromUtf8() {
  OLECHAR out[64];
  SetLastError(0);
  const int n = MultiByteToWideChar(CP_UTF8, 0, kUtf8, -1, out, 64);
  return n > 0 && Same(out, kText) ? "converted" : Status(n);
}
// With no output buffer the call only returns the size. Nine counted units without the terminator
// give 1+1+2+2+1+1+3+4 = 15 bytes, hence the expected "15 error 0".
std::string MeasureUtf8() {
  SetLastError(0);
  return Status(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, kText, 9, nullptr, 0, nullptr, nullptr));
}
// On success the value's length without its terminator is returned: "short value" gives "11 error
// 0" and "long" gives "4 error 0".
std::string ReadVariable(const OLECHAR* name) {
  OLECHAR out[64];
  SetLastError(0);
  return Status(GetEnvironmentVariableW(name, out, 64));
}
std::string ShortVariable() { return ReadVariable(OLESTR("ROB_OOM_SHORT")); }
std::string LongVariable() { return ReadVariable(kLongName.c_str()); }
std::string TempPath() {
  OLECHAR out[512];
  SetLastError(0);
  const DWORD n = GetTempPathW(512, out);
  // n leaves out the terminator, so out[n - 1] is the last character of the path.
  return n > 0 && out[n - 1] == u'/' ? "a folder" : Status(n);
}
std::string SetVariable() {
  SetLastError(0);
  return Status(SetEnvironmentVariableW(OLESTR("ROB_OOM_SET"), OLESTR("value")));
}
std::string ProgramName() {
  OLECHAR out[4096];
  SetLastError(0);
  const DWORD n = GetModuleFileNameW(nullptr, out, 4096);
  // A result equal to the buffer size means the name was cut, so it does not count as a name.
  return n > 0 && n < 4096 ? "a name" : Status(n);
}
// Each step reports its own name with the status, so that the sweep can tell which one ran out of
// memory.
std::string Registry() {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, OLESTR("Software\\RobPlatformTest\\Oom"), 0, nullptr, 0,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return "create " + std::to_string(status);
  const BYTE data[] = {1, 2, 3, 4};
  status = RegSetValueExW(key, OLESTR("Value"), 0, REG_BINARY, data, sizeof data);
  BYTE got[8] = {};
  DWORD size = sizeof got;
  const LSTATUS queried =
      status == ERROR_SUCCESS ? RegQueryValueExW(key, OLESTR("Value"), nullptr, nullptr, got, &size) : status;
  // The key is closed before either status is looked at, so a failed set or query leaves no handle
  // open in the next run.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "set " + std::to_string(status);
  return queried == ERROR_SUCCESS ? "stored" : "query " + std::to_string(queried);
}
// Looks up the class that SetUp stored as text under the ProgID's CLSID key.
std::string ProgId() {
  CLSID clsid = GUID_NULL;
  const HRESULT hr = CLSIDFromProgID(OLESTR("Rob.OomServer.1"), &clsid);
  return hr == S_OK && IsEqualCLSID(clsid, CLSID_TestServer) ? "found" : std::to_string(hr);
}
std::string UnknownClass() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IUnknown* object = nullptr;
  const HRESULT hr = CoGetClassObject(CLSID_Unregistered, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                      reinterpret_cast<void**>(&object));
  if (object != nullptr) object->Release();
  CoUninitialize();
  return std::to_string(hr);
}

// Adds to the count behind context, so text that arrives in several pieces is still summed up;
// terminators are not counted.
void CountCharacters(LPCWSTR text, void* context) {
  while (*text++ != 0) ++*static_cast<size_t*>(context);
}

std::string LongDebugText() {
  size_t seen = 0;
  RobComSetDebugSink(&CountCharacters, &seen);
  OutputDebugStringA(kLongDebugText.c_str());
  // The sink must go before the return, since it holds the address of the local seen.
  RobComSetDebugSink(nullptr, nullptr);
  // Dropped without memory for its wide copy, else whole.
  return seen == 0 ? "dropped" : seen == kLongDebugText.size() ? "written" : std::to_string(seen);
}

class PlatformOutOfMemory : public RegistryFixture {
 protected:
  void SetUp() override {
    RegistryFixture::SetUp();
    setenv("ROB_OOM_SHORT", "short value", 1);
    // The same 300 letters as kLongName, which LongVariable asks for.
    setenv(std::string(300, 'X').c_str(), "long", 1);
    HKEY key = Create(HKEY_CLASSES_ROOT, "Rob.OomServer.1\\CLSID");
    SetText(key, nullptr, "{6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F03}");
    RegCloseKey(key);
  }
  void TearDown() override {
    unsetenv("ROB_OOM_SHORT");
    unsetenv(std::string(300, 'X').c_str());
    // SetVariable creates this one during the sweep, so it is removed here although SetUp never
    // set it.
    unsetenv("ROB_OOM_SET");
    RegistryFixture::TearDown();
  }
};

// Runs each call through ForEachFailure: the second function makes the call and keeps its outcome,
// the third judges it. What the call returns as text is compared, so one loop serves functions
// with quite different results.
TEST_F(PlatformOutOfMemory, FunctionsFailAsTheRealOnesOrNeedNoMemory) {
  struct Case {
    const char* name;
    std::string (*call)();
    std::string succeeded;
    std::string outOfMemory;  // empty: the call allocates nothing
  };
  // Prefixed with "0" in the table, this gives the whole text that Status builds from a result of
  // 0 or FALSE.
  const std::string noMemory = " error " + std::to_string(ERROR_NOT_ENOUGH_MEMORY);
  const Case cases[] = {
      {"WideCharToMultiByte", ToUtf8, "converted", ""},
      {"MultiByteToWideChar", FromUtf8, "converted", ""},
      {"WideCharToMultiByte measures", MeasureUtf8, "15 error 0", ""},
      {"GetEnvironmentVariableW", ShortVariable, "11 error 0", ""},
      {"GetEnvironmentVariableW, long name", LongVariable, "4 error 0", "0" + noMemory},
      {"GetTempPathW", TempPath, "a folder", ""},
      {"SetEnvironmentVariableW", SetVariable, "1 error 0", "0" + noMemory},
      {"GetModuleFileNameW", ProgramName, "a name", "0" + noMemory},
      {"registry", Registry, "stored", "create 14|set 14|query 14"},
      {"CLSIDFromProgID", ProgId, "found", std::to_string(E_OUTOFMEMORY)},
      {"CoGetClassObject", UnknownClass, std::to_string(REGDB_E_CLASSNOTREG), std::to_string(E_OUTOFMEMORY)},
      {"OutputDebugStringA", LongDebugText, "written", "dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outcome;
    const ULONG failedRuns = fa::ForEachFailure(
        [] {},
        [&] {
          try {
            outcome = c.call();
          } catch (const std::bad_alloc&) {
            // Storing this text may itself need memory, so it is done under a Pause that lasts to
            // the end of the handler.
            fa::Pause bookkeeping;
            outcome = "std::bad_alloc escaped";
          }
        },
        [&](fa::Mode mode, ULONG nth, bool failed) {
          SCOPED_TRACE(std::string("allocation ") + std::to_string(nth) + " failing " + fa::ModeName(mode));
          if (!failed) {
            EXPECT_EQ(c.succeeded, outcome);
          } else {
            // A failure may also pass unseen when what failed was not needed.
            const std::string allowed = "|" + c.succeeded + "|" + c.outOfMemory + "|";
            // The bars make this a match of whole outcomes, and let outOfMemory list several: "1
            // error 0" is not found in "|11 error 0||", while "set 14" is found among the
            // registry's three.
            EXPECT_NE(std::string::npos, allowed.find("|" + outcome + "|")) << outcome;
          }
        });
    if (c.outOfMemory.empty()) {
      EXPECT_EQ(0u, failedRuns) << "allocates";
    }
  }
}

}  // namespace
