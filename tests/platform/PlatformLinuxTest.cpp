// What only the Linux layer has: its test hooks, its registry file, the
// ISO 8859-1 ANSI code page and activation of server libraries by dlopen.
#include <gtest/gtest.h>
#include <robcom_testing.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "RegistryFixture.h"

namespace {

// The whole program reads a registry of its own, never the user's.
class PrivateRegistry : public ::testing::Environment {
 public:
  // Environments are set up before the first test runs, so no test can reach the registry before
  // the variable points into the temporary folder.
  void SetUp() override {
    m_folder = MakeTempFolder();
    setenv("ROBCOM_REGISTRY", (m_folder / "registry").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(m_folder); }

 private:
  fs::path m_folder;
};
::testing::Environment* const g_privateRegistry = ::testing::AddGlobalTestEnvironment(new PrivateRegistry);

using Registry = RegistryFixture;

// --- Allocation hooks ---------------------------------------------------------------

TEST(AllocationHooks, FailTheNthAllocationOnly) {
  // The counters run on for the whole program, so the test compares differences and not absolute
  // values.
  const ULONG attempts = RobComAllocationCount();
  const ULONG failed = RobComFailedAllocationCount();
  // Counting starts at this call, and strings and task memory share one count. The second
  // allocation is therefore the CoTaskMemAlloc between the two strings.
  RobComFailAllocationAt(2);
  BSTR first = SysAllocString(OLESTR("one"));
  void* second = CoTaskMemAlloc(4);
  BSTR third = SysAllocString(OLESTR("three"));
  // Switched off before the checks, so what they allocate is neither failed nor waited for by the
  // hook.
  RobComStopFailingAllocations();
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(nullptr, second);
  EXPECT_NE(nullptr, third);
  // A refused attempt is an attempt: three calls were made, two of them got memory.
  EXPECT_EQ(attempts + 3, RobComAllocationCount());
  EXPECT_EQ(failed + 1, RobComFailedAllocationCount());
  SysFreeString(first);
  SysFreeString(third);
}

TEST(AllocationHooks, FailFromTheNthUntilStopped) {
  // Unlike the single failure, this goes on: the second and third allocations both fail, and only
  // stopping the hook lets the fourth succeed.
  RobComFailAllocationsFrom(2);
  void* first = CoTaskMemAlloc(4);
  void* second = CoTaskMemAlloc(4);
  // A null source with a length asks for room for two characters, which is an allocation like the
  // others.
  BSTR third = SysAllocStringLen(nullptr, 2);
  RobComStopFailingAllocations();
  void* fourth = CoTaskMemAlloc(4);
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(nullptr, second);
  EXPECT_EQ(nullptr, third);
  EXPECT_NE(nullptr, fourth);
  CoTaskMemFree(first);
  CoTaskMemFree(fourth);
}

// Arms a failure of the very next allocation before each call and checks what the caller still
// owns or finds in the outputs afterwards.
TEST(AllocationHooks, FailedAllocationsKeepTheirPromises) {
  BSTR text = SysAllocString(OLESTR("kept"));
  RobComFailAllocationAt(1);
  EXPECT_FALSE(SysReAllocString(&text, OLESTR("longer text")));
  EXPECT_EQ(W("kept"), Utf16String(text, SysStringLen(text))) << "untouched when memory runs out";

  void* block = CoTaskMemAlloc(8);
  ASSERT_NE(nullptr, block);
  std::memcpy(block, "1234567", 8);
  RobComFailAllocationAt(1);
  // The result is compared and not assigned to block, since the old memory is still owned and has
  // to be freed through the old pointer.
  EXPECT_EQ(nullptr, CoTaskMemRealloc(block, 64));
  EXPECT_STREQ("1234567", static_cast<const char*>(block)) << "the old block stays valid";
  CoTaskMemFree(block);

  // Borrows the address only to have something non-null in the output; text remains the owner and
  // is used again below.
  BSTR joined = text;
  RobComFailAllocationAt(1);
  EXPECT_EQ(E_OUTOFMEMORY, VarBstrCat(text, text, &joined));
  EXPECT_EQ(nullptr, joined);

  OLECHAR untouched[] = OLESTR("not touched");
  // Points at a local array for the same reason: the null afterwards must have been written by the
  // call.
  LPOLESTR clsidText = untouched;
  RobComFailAllocationAt(1);
  EXPECT_EQ(E_OUTOFMEMORY, StringFromCLSID(CLSID_TestServer, &clsidText));
  EXPECT_EQ(nullptr, clsidText);

  VARIANT source, copy;
  VariantInit(&source);
  VariantInit(&copy);
  V_VT(&source) = VT_BSTR;
  // The variant takes over the string, so it is freed by VariantClear at the end and not by
  // SysFreeString.
  V_BSTR(&source) = text;
  RobComFailAllocationAt(1);
  EXPECT_EQ(E_OUTOFMEMORY, VariantCopy(&copy, &source));
  // The failed copy is left empty and owns nothing, so it needs no clearing.
  EXPECT_EQ(VT_EMPTY, V_VT(&copy));
  RobComStopFailingAllocations();
  VariantClear(&source);
}

TEST(AllocationHooks, ForEachAllocationFailureVisitsEveryAllocation) {
  // Three allocations, each failure reported and nothing leaked.
  auto op = [] {
    // Both strings are asked for before either is checked, so a failed first one does not keep the
    // second from being tried. Every path reaches the three frees, which accept null.
    BSTR a = SysAllocString(OLESTR("a"));
    BSTR b = SysAllocString(OLESTR("b"));
    BSTR joined = nullptr;
    HRESULT hr = a != nullptr && b != nullptr ? VarBstrCat(a, b, &joined) : E_OUTOFMEMORY;
    SysFreeString(a);
    SysFreeString(b);
    SysFreeString(joined);
    return hr;
  };
  std::vector<HRESULT> seen;
  // The operation is repeated with its first, second and third allocation failing in turn, then
  // once more with none failing. The visitor therefore sees four results, though only three are
  // counted as runs.
  const ULONG runs = RobComForEachAllocationFailure(op, [&](HRESULT hr, bool failed) {
    seen.push_back(hr);
    EXPECT_EQ(failed ? E_OUTOFMEMORY : S_OK, hr);
  });
  EXPECT_EQ(3u, runs);
  EXPECT_EQ((std::vector<HRESULT>{E_OUTOFMEMORY, E_OUTOFMEMORY, E_OUTOFMEMORY, S_OK}), seen);
}

// --- Debug output --------------------------------------------------------------

TEST(DebugOutput, SinkReceivesEachTextWhole) {
  std::vector<Utf16String> seen;
  // The lambda captures nothing so that it can serve as a plain function pointer; the vector
  // reaches it through the context argument.
  RobComSetDebugSink(
      [](LPCWSTR text, void* context) { static_cast<std::vector<Utf16String>*>(context)->push_back(text); }, &seen);
  OutputDebugStringW(OLESTR("ReleaseErrorTrace first\n"));
  // The byte E9 reaches the sink as the character U+00E9, so the narrow text is widened on the
  // way.
  OutputDebugStringA("caf\xE9");  // ISO 8859-1
  // A null text does not reach the sink: only two texts are counted at the end.
  OutputDebugStringW(nullptr);
  // The sink must go before the vector does, or later output would be written through a dangling
  // pointer.
  RobComSetDebugSink(nullptr, nullptr);
  OutputDebugStringW(OLESTR(""));  // back to the setting, not to the sink
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(W("ReleaseErrorTrace first\n"), seen[0]);
  EXPECT_EQ(Utf16String(u"caf\u00E9"), seen[1]);
}

// Standard error's content while body runs.
template <class Body>
std::string CaptureStderr(Body body) {
  // Text still in the buffer belongs to the time before the capture and has to go to the old
  // target.
  std::fflush(stderr);
  // An array and not a pointer to a literal, because mkstemp writes the final name into it.
  char name[] = "/tmp/robcom-stderr-XXXXXX";
  const int capture = mkstemp(name);
  const int saved = dup(STDERR_FILENO);
  // The descriptor itself is replaced, so output written straight to it is caught as well as
  // output through stdio.
  dup2(capture, STDERR_FILENO);
  body();
  // Standard error is put back before the file is read, so nothing reported later ends up in the
  // capture.
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(capture);
  const std::string text = ReadFile(name);
  unlink(name);
  return text;
}

// Silent unless asked for: a program's users never see debug traces among
// its own output.
TEST(DebugOutput, GoesToStandardErrorAsUtf8OnlyWhenAskedFor) {
  // Only the exact word "stderr" turns the output on; an empty or unknown setting counts as
  // silence. The character U+00E9 then appears as the UTF-8 bytes C3 A9.
  const struct {
    const char* setting;  // null: unset
    const char* written;
  } cases[] = {
      {nullptr, ""}, {"", ""}, {"none", ""}, {"yes", ""}, {"stderr", "caf\xC3\xA9\n"},
  };
  for (const auto& c : cases) {
    // The variable changes within one process, so the last row passes only if the setting is
    // looked up again and not kept from the first output.
    ScopedVariable setting("ROBCOM_DEBUG_OUTPUT", c.setting);
    EXPECT_EQ(c.written, CaptureStderr([] { OutputDebugStringW(u"caf\u00E9\n"); }))
        << (c.setting == nullptr ? "unset" : c.setting);
  }
}

// --- ANSI code page ------------------------------------------------------------

TEST(AnsiCodePage, EveryByteRoundTrips) {
  // The Windows number of the ISO 8859-1 code page.
  EXPECT_EQ(28591u, GetACP());
  std::string bytes;
  // Zero is left out, so the byte at index i has the value i + 1, which is what the loop below
  // compares with.
  for (int c = 1; c <= 0xFF; ++c) bytes.push_back(static_cast<char>(c));
  for (UINT page : {CP_ACP, CP_THREAD_ACP}) {
    std::vector<OLECHAR> wide(bytes.size());
    ASSERT_EQ(255, MultiByteToWideChar(page, 0, bytes.data(), 255, wide.data(), 255));
    for (int i = 0; i < 255; ++i) ASSERT_EQ(static_cast<OLECHAR>(i + 1), wide[i]) << "U+" << std::hex << i + 1;
    std::string back(255, '\0');
    // Starts as TRUE, so the FALSE expected later must have been written by the conversion.
    BOOL usedDefault = TRUE;
    ASSERT_EQ(255, WideCharToMultiByte(page, 0, wide.data(), 255, &back[0], 255, nullptr, &usedDefault));
    EXPECT_EQ(bytes, back);
    EXPECT_FALSE(usedDefault);
  }
}

TEST(AnsiCodePage, CharactersBeyondLatin1BecomeTheDefaultCharacter) {
  // 0x0100 is the first character the code page lacks; 0x20AC lies far beyond it. Both are
  // replaced one for one, so the length stays four.
  const OLECHAR wide[] = {u'a', 0x0100, 0x20AC, u'b'};
  struct Case {
    const char* defaultChar;
    const char* expected;
  };
  // A null default character means the question mark.
  for (const Case& c : {Case{nullptr, "a??b"}, Case{"#", "a##b"}}) {
    char narrow[4];
    BOOL usedDefault = FALSE;
    ASSERT_EQ(4, WideCharToMultiByte(CP_ACP, 0, wide, 4, narrow, 4, c.defaultChar, &usedDefault));
    // With explicit lengths no terminator is written, so the string is built from exactly four
    // characters.
    EXPECT_EQ(std::string(c.expected), std::string(narrow, 4));
    EXPECT_TRUE(usedDefault);
  }
}

// The conversions go sixteen units a step: every length around a step's
// edge, every offset of the buffers and every place of a unit beyond Latin-1
// must give what one unit at a time gives.
TEST(AnsiCodePage, EveryLengthOffsetAndPlaceConvertsAsUnitByUnit) {
  const std::vector<int> lengths = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100};
  for (const int length : lengths) {
    // Moves the start of source and target together by zero to two elements, so a block conversion
    // cannot count on an aligned start.
    for (int offset = 0; offset < 3; ++offset) {
      // Bytes to characters: every byte value turns up.
      std::vector<char> bytes(offset + length + 1);
      for (int i = 0; i < length; ++i) bytes[offset + i] = static_cast<char>((i * 37 + length) & 0xFF);
      // Filled with a pattern no converted byte can give, so one character written too many shows
      // just behind the count.
      std::vector<OLECHAR> wide(offset + length + 2, OLECHAR(0xBEEF));
      // A source length of zero is an error for this function and not an empty conversion, so that
      // length only checks the untouched buffer.
      if (length > 0) {
        ASSERT_EQ(length, MultiByteToWideChar(CP_ACP, 0, &bytes[offset], length, &wide[offset], length + 1))
            << length << "/" << offset;
      }
      for (int i = 0; i < length; ++i) {
        ASSERT_EQ(static_cast<OLECHAR>(static_cast<unsigned char>(bytes[offset + i])), wide[offset + i])
            << length << "/" << offset << " at " << i;
      }
      EXPECT_EQ(OLECHAR(0xBEEF), wide[offset + length]) << "nothing written past the count";
      if (length == 0) continue;

      // Characters to bytes, with no unit beyond Latin-1 (-1) or one at each place.
      for (int high = -1; high < length; ++high) {
        std::vector<OLECHAR> text(wide.begin() + offset, wide.begin() + offset + length);
        // Place 0 gets 0x100 and place 99 gets 0x163: each lies above 0xFF and so must become the
        // default character.
        if (high >= 0) text[high] = static_cast<OLECHAR>(0x100 + high);
        std::string expected;
        for (int i = 0; i < length; ++i) expected.push_back(text[i] > 0xFF ? '#' : static_cast<char>(text[i]));
        // A fresh buffer puts the changed text back at the tested offset; the vector it comes from
        // starts at its own beginning.
        std::vector<OLECHAR> shifted(offset + length);
        std::copy(text.begin(), text.end(), shifted.begin() + offset);
        std::string narrow(length + 1, '*');
        // Starts as the opposite of what is expected, so an output left unwritten fails the check.
        BOOL used = high >= 0 ? FALSE : TRUE;
        ASSERT_EQ(length, WideCharToMultiByte(CP_ACP, 0, &shifted[offset], length, &narrow[0], length + 1, "#", &used));
        EXPECT_EQ(expected, narrow.substr(0, length)) << length << "/" << offset << " high " << high;
        EXPECT_EQ('*', narrow[length]) << "nothing written past the count";
        EXPECT_EQ(high >= 0 ? TRUE : FALSE, used) << length << "/" << offset << " high " << high;
        used = high >= 0 ? FALSE : TRUE;
        // No target and a size of zero ask for the needed length only. The flag must still be
        // right, which means the text is examined and not just measured.
        EXPECT_EQ(length, WideCharToMultiByte(CP_ACP, 0, &shifted[offset], length, nullptr, 0, "#", &used));
        EXPECT_EQ(high >= 0 ? TRUE : FALSE, used) << "counting only, " << length << " high " << high;
      }
    }
  }
}

// --- The registry file -----------------------------------------------------------

TEST_F(Registry, EveryChangeIsInTheFileAtOnce) {
  HKEY key = Create(HKEY_CLASSES_ROOT, "CLSID\\{6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F03}\\InprocServer32");
  SetText(key, nullptr, "/usr/lib/libserver.so");
  const std::string afterOne = ReadFile(m_file);
  // Found at position 0: the header must be the very first thing in the file.
  EXPECT_EQ(0u, afterOne.find("robcom-registry 1\n")) << afterOne;
  // The value without a name is written as "@". Its text opens with a quote and ends at the line
  // break, without a closing quote.
  EXPECT_NE(std::string::npos,
            afterOne.find("key HKEY_CLASSES_ROOT\\CLSID\\{6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F03}\\InprocServer32\n"
                          "value @ 1 \"/usr/lib/libserver.so\n"))
      << afterOne;
  SetText(key, OLESTR("ThreadingModel"), "Both");
  // Read while the key is still open: a change does not wait for the key to be closed.
  EXPECT_NE(std::string::npos, ReadFile(m_file).find("value ThreadingModel 1 \"Both\n"));
  RegCloseKey(key);

  // Written by another program: seen on the next call.
  std::ofstream(m_file, std::ios::binary) << "robcom-registry 1\nkey HKEY_LOCAL_MACHINE\\Other\nvalue n 1 \"new\n";
  HKEY other = nullptr;
  // Keys and values are found whatever their case: "other" opens "Other", and "N" reads "n" below.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, OLESTR("other"), 0, KEY_READ, &other));
  EXPECT_EQ("new", QueryText(other, OLESTR("N")));
  RegCloseKey(other);
  // The new content has replaced the old one wholly; the class key written earlier in this test is
  // not remembered from memory.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_CLASSES_ROOT, OLESTR("CLSID"), 0, KEY_READ, &other));
}

TEST_F(Registry, UnreadableFileIsLeftAsItIs) {
  const std::string garbage = "this is not\na registry\n";
  std::ofstream(m_file, std::ios::binary) << garbage;
  HKEY key = nullptr;
  // Creating a key would normally write the file. Here it must fail instead, since starting afresh
  // would destroy content the layer could not read.
  EXPECT_EQ(ERROR_BADDB,
            RegCreateKeyExW(HKEY_CURRENT_USER, OLESTR("New"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, OLESTR("New"), 0, KEY_READ, &key));
  EXPECT_EQ(garbage, ReadFile(m_file));

  // So is a file that breaks off inside an entry.
  std::ofstream(m_file, std::ios::binary) << "robcom-registry 1\nkey HKEY_CURRENT_USER\\A\nvalue x 3 :0";
  // Key A stands complete before the break, yet it cannot be opened: one broken entry makes the
  // whole file unreadable.
  EXPECT_EQ(ERROR_BADDB, RegOpenKeyExW(HKEY_CURRENT_USER, OLESTR("A"), 0, KEY_READ, &key));
}

TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValues = 15;
  // Reports by its return value, because a failed expectation inside a forked child would be
  // recorded in the child and never reach the parent.
  auto write = [](const char* prefix, int writer) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, OLESTR("Shared"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    bool ok = true;
    for (int i = 0; i < kValues; ++i) {
      // The writer and the index make each name unique, such as "process2-14", so an overwritten
      // update shows as a missing value in the final count.
      const Utf16String name = W((std::string(prefix) + std::to_string(writer) + "-" + std::to_string(i)).c_str());
      const DWORD value = static_cast<DWORD>(i);
      // The call stands before "&& ok", so the remaining values are still written after a failure.
      ok = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) == ERROR_SUCCESS &&
           ok;
    }
    RegCloseKey(key);
    return ok;
  };

  // Processes, ordered by the file lock.
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // The processes are forked before this test starts its threads: a child gets only the calling
    // thread, and a lock held by another would stay locked in it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit skips the exit handlers and destructors the child inherited, so it cannot clean up
    // what the parent still uses.
    if (pid == 0) _exit(write("process", w) ? 0 : 1);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Threads of one process.
  std::vector<std::thread> threads;
  // The writer's number is captured by value, as the loop changes it while the threads run.
  for (int w = 0; w < kWriters; ++w) threads.emplace_back([&, w] { EXPECT_TRUE(write("thread", w)); });
  for (auto& t : threads) t.join();

  HKEY key = Create(HKEY_CURRENT_USER, "Shared", KEY_READ);
  DWORD count = 0;
  // Counts by asking for one index after another until there is no more value. Four writers with
  // 15 values, as processes and again as threads, make 120.
  for (;; ++count) {
    OLECHAR name[32];
    // Set on each round, because the call replaces the buffer size with the length of the name.
    DWORD length = 32;
    if (RegEnumValueW(key, count, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
  }
  EXPECT_EQ(static_cast<DWORD>(2 * kWriters * kValues), count);
  RegCloseKey(key);
}

TEST_F(Registry, DefaultLocationFollowsTheUsersConfigurationFolder) {
  // With the variable unset the layer has to choose the place itself: XDG_CONFIG_HOME comes first,
  // then ".config" under HOME. The scoped variables restore the old values at the end of their
  // blocks.
  ScopedVariable noSetting("ROBCOM_REGISTRY", nullptr);
  {
    ScopedVariable config("XDG_CONFIG_HOME", (m_folder / "config").c_str());
    RegCloseKey(Create(HKEY_CURRENT_USER, "InConfig"));
    // The test makes neither of these folders, so the file can only be read here if writing has
    // created its path.
    EXPECT_NE(std::string::npos, ReadFile(m_folder / "config" / "robcom" / "registry").find("InConfig"));
  }
  ScopedVariable noConfig("XDG_CONFIG_HOME", nullptr);
  ScopedVariable home("HOME", (m_folder / "home").c_str());
  RegCloseKey(Create(HKEY_CURRENT_USER, "InHome"));
  EXPECT_NE(std::string::npos, ReadFile(m_folder / "home" / ".config" / "robcom" / "registry").find("InHome"));
}

TEST_F(Registry, ProgIdsNameTheirClass) {
  HKEY key = Create(HKEY_CLASSES_ROOT, "Rob.TestServer.1\\CLSID");
  SetText(key, nullptr, "{6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F03}");
  RegCloseKey(key);
  CLSID clsid = GUID_NULL;
  // The key was written as "Rob.TestServer.1"; the lookup does not depend on case.
  EXPECT_EQ(S_OK, CLSIDFromProgID(OLESTR("rob.testserver.1"), &clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_TestServer, clsid));
  // Cleared, so the second lookup cannot pass on the first one's result.
  clsid = GUID_NULL;
  // CLSIDFromString takes a program name too, not only a class identifier in braces.
  EXPECT_EQ(S_OK, CLSIDFromString(OLESTR("Rob.TestServer.1"), &clsid));
  EXPECT_TRUE(IsEqualCLSID(CLSID_TestServer, clsid));
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(OLESTR("Rob.Nothing.1"), &clsid));
}

// --- Activation of server libraries ---------------------------------------------------

std::string PathOf(const void* address) {
  HMODULE module = nullptr;
  // With this flag the name argument is taken as an address inside the module, hence the cast to a
  // string pointer.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, static_cast<LPCWSTR>(address), &module)) return "";
  OLECHAR path[4096];
  const DWORD length = GetModuleFileNameW(module, path, 4096);
  // A length equal to the buffer size means that the path was cut, which counts as no path.
  return length == 0 || length == 4096 ? std::string() : Narrow(path, length);
}

// Adds COM to the registry fixture. It is initialised after the registry is ready and closed
// before it is torn down, so libraries are not activated without their registry.
class ServerActivation : public Registry {
 protected:
  void SetUp() override {
    Registry::SetUp();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  }
  void TearDown() override {
    CoUninitialize();
    Registry::TearDown();
  }
  void RegisterServer(REFCLSID clsid, const std::string& path) {
    OLECHAR text[39];
    // 38 characters with braces and hyphens, plus the terminating null.
    ASSERT_EQ(39, StringFromGUID2(clsid, text, 39));
    const Utf16String keyName = W("CLSID\\") + text + W("\\InprocServer32");
    HKEY key = Create(HKEY_CLASSES_ROOT, Narrow(keyName).c_str());
    SetText(key, nullptr, path.c_str());
    SetText(key, OLESTR("ThreadingModel"), "Both");
    RegCloseKey(key);
  }
  // Creates an object, reads its number and releases it again. The number tells which factory made
  // the object; -1 means that none was made.
  static LONG Activate(REFCLSID clsid) {
    IUnknown* object = nullptr;
    if (FAILED(
            CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)))) {
      return -1;
    }
    const LONG value = ValueOf(object);
    object->Release();
    return value;
  }
};

TEST_F(ServerActivation, LoadsTheLibraryTheRegistryNames) {
  RegisterServer(CLSID_TestServer, ROB_TEST_SERVER_PATH);
  // 77 is what objects from the test library report; the local factories below are given other
  // numbers.
  EXPECT_EQ(77, Activate(CLSID_TestServer));
  EXPECT_EQ(77, Activate(CLSID_TestServer)) << "and again from the loaded library";

  // The library shares this program's runtime: it finds a class registered here.
  TestFactory local(5);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK,
            CoRegisterClassObject(CLSID_TestInProcess, &local, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  // The library now answers with the number of the class registered in this program. That works
  // only if both use one table of class objects, so one copy of the runtime.
  EXPECT_EQ(5, Activate(CLSID_TestServer));
  // The factory lives on the stack, so its registration must end before the test does.
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
}

TEST_F(ServerActivation, ClassObjectsOfTheProcessComeFirst) {
  RegisterServer(CLSID_TestServer, ROB_TEST_SERVER_PATH);
  TestFactory local(11);
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_TestServer, &local, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
  // Both sources are available here, and the factory of this process wins. Once it is revoked, the
  // same call falls back to the registry and gives 77.
  EXPECT_EQ(11, Activate(CLSID_TestServer));
  EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
  EXPECT_EQ(77, Activate(CLSID_TestServer));
}

TEST_F(ServerActivation, FailuresNameTheirCause) {
  // The platform's own library serves as one that exists and loads but is no server. Its path is
  // found through the address of one of its functions.
  const std::string platformLibrary = PathOf(reinterpret_cast<const void*>(&SysAllocString));
  ASSERT_NE(std::string::npos, platformLibrary.find("librobcom")) << platformLibrary;
  struct Case {
    const char* name;
    const char* path;  // null: no registry entry
    REFCLSID clsid;
    DWORD context;
    HRESULT expected;
  };
  // Each row gets one step further: no entry, an entry without a library, a library that is no
  // server, a server that does not know the class. The last row has a usable in-process server but
  // asks for a local one, so the entry does not count.
  const Case cases[] = {
      {"no entry", nullptr, CLSID_Unregistered, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"no such library", "/nonexistent/libnothing.so", CLSID_Unregistered, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
      {"not a server", platformLibrary.c_str(), CLSID_Unregistered, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {"server without the class", ROB_TEST_SERVER_PATH, CLSID_Unregistered, CLSCTX_INPROC_SERVER,
       CLASS_E_CLASSNOTAVAILABLE},
      {"out of process only", ROB_TEST_SERVER_PATH, CLSID_TestServer, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.path != nullptr) RegisterServer(c.clsid, c.path);
    // Its own address is a handy non-null start value; the failed call must replace it with null.
    void* object = &object;
    EXPECT_EQ(c.expected, CoCreateInstance(c.clsid, nullptr, c.context, IID_IUnknown, &object));
    EXPECT_EQ(nullptr, object);
    // Removes the row's entry, so the next row finds only what it registers itself.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, OLESTR("CLSID"));
  }
}

TEST(ModulePaths, NameTheLibraryThatHoldsAnAddress) {
  EXPECT_NE(std::string::npos, PathOf(reinterpret_cast<const void*>(&CoCreateInstance)).find("/librobcom.so"));
  // A non-null start value again: an address that belongs to no module must fail and also clear
  // the handle.
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, nullptr, &module));
  EXPECT_EQ(nullptr, module);
}

}  // namespace
