#pragma once
// What the whole-module tests share: a bound helper whose local temporary
// folder (TEMP) and controller file system (a folder store) are fresh folders
// of the test, so every file left behind shows.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "connection/scripted/ScriptedFolderStore.h"
#include "tests/text/TextFixture.h"

namespace whole_module_test {

namespace fs = std::filesystem;

constexpr HRESULT kNotLatin1 = static_cast<HRESULT>(0xC0040408);
constexpr HRESULT kTempFile = static_cast<HRESULT>(0xC0040604);

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// A path in the form the system writes it.
inline Utf16String NativeText(const fs::path& path) {
  if constexpr (std::is_same_v<OLECHAR, wchar_t>) {
    const std::wstring text = path.wstring();
    return Utf16String(text.begin(), text.end());
  } else {
    const std::u16string text = path.u16string();
    return Utf16String(text.begin(), text.end());
  }
}

// An environment variable changed for one test and put back afterwards.
class CScopedVariable {
 public:
  explicit CScopedVariable(const OLECHAR* name) : m_name(name) {
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return;
    m_old.assign(needed, OLECHAR(0));
    m_old.resize(GetEnvironmentVariableW(name, &m_old[0], needed));
    m_had = true;
  }
  ~CScopedVariable() { SetEnvironmentVariableW(m_name.c_str(), m_had ? m_old.c_str() : nullptr); }
  CScopedVariable(const CScopedVariable&) = delete;
  CScopedVariable& operator=(const CScopedVariable&) = delete;
  void Set(const Utf16String& value) { SetEnvironmentVariableW(m_name.c_str(), value.c_str()); }
  void Unset() { SetEnvironmentVariableW(m_name.c_str(), nullptr); }

 private:
  Utf16String m_name;
  Utf16String m_old;
  bool m_had = false;
};

// A new, empty folder under the system's temporary folder, removed at the end.
class CScratchFolder {
 public:
  CScratchFolder() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      const fs::path candidate =
          fs::temp_directory_path() / ("whole-module-r" + std::to_string(random()) + "-" + std::to_string(++counter));
      std::error_code error;
      if (fs::create_directory(candidate, error)) m_path = candidate;
    }
    EXPECT_FALSE(m_path.empty());
  }
  ~CScratchFolder() {
    std::error_code error;
    if (!m_path.empty()) fs::remove_all(m_path, error);
  }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;
  const fs::path& Path() const { return m_path; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(m_path, error), end; !error && it != end; it.increment(error)) {
      names.push_back(Narrow(NativeText(it->path().filename())));
    }
    return names;
  }

 private:
  fs::path m_path;
};

// Every run of eight upper-case hexadecimal digits after a separator (a
// temporary file's name) becomes <name>.
inline std::string MaskNames(const std::string& text) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  auto word = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] != '/' && text[i] != '\\') continue;
    size_t j = i + 1;
    while (j < text.size() && j - i <= 8 && hex(text[j])) ++j;
    if (j - i == 9 && (j == text.size() || !word(text[j]))) {
      out += "<name>";
      i = j - 1;
    }
  }
  return out;
}

// A module text as the interface takes it.
inline unsigned short* Chars(const Utf16String& text) {
  return reinterpret_cast<unsigned short*>(const_cast<OLECHAR*>(text.data()));
}

class WholeModuleTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    store = std::make_shared<ScriptedFolderStore>();
    ctl.SetFileStore(store);
    temp.Set(NativeText(local.Path()));
#ifndef _WIN32
    tmpdir.Unset();
#endif
  }

  // The local temporary folder as the component names it, with its separator.
  std::string LocalDir() const { return Narrow(NativeText(local.Path())) + kSeparator; }
  std::vector<std::string> LocalFiles() const { return local.Names(); }
  std::vector<std::string> ControllerFiles() const {
    std::vector<std::string> files;
    for (const Utf16String& file : store->Files()) files.push_back(Narrow(file));
    return files;
  }

  // A text with paths in it: the local temporary folder shows as "<temp>/",
  // temporary names as <name>.
  std::string Shown(const std::string& text) const {
    const std::string dir = LocalDir();
    std::string out = text;
    for (size_t at = out.find(dir); at != out.npos; at = out.find(dir, at + 7)) out.replace(at, dir.size(), "<temp>/");
    return MaskNames(out);
  }
  std::string Shown(const Utf16String& path) const { return Shown(Narrow(path)); }
  // The file calls since the last ClearRecords, one line each.
  std::vector<std::string> FileCallLines() const {
    std::vector<std::string> lines;
    for (const ScriptedFileCall& call : ctl.FileCalls()) {
      const char* kind = call.kind == ScriptedFileKind::Put   ? "Put"
                         : call.kind == ScriptedFileKind::Get ? "Get"
                                                              : "Remove";
      std::string line = std::string(kind) + " " + Shown(call.path1);
      if (call.kind != ScriptedFileKind::Remove) line += " " + Shown(call.path2);
      lines.push_back(line);
    }
    return lines;
  }
  std::vector<std::string> RequestLines() const {
    std::vector<std::string> lines;
    for (const ScriptedRequest& request : ctl.Requests()) {
      EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", Narrow(request.url));
      lines.push_back(MaskNames(Sent(request)));
    }
    return lines;
  }

  HRESULT SetText(RobInParams* rip, const Utf16String& module, CBstr& name, ULONG& cc) {
    return text->SetText(rip, static_cast<ULONG>(module.size()), Chars(module), name.Out(), &cc);
  }

  // A RobInParams naming the test's callback, with values that show whether they were passed on.
  RobInParams CallerParams(RobCallType callType = RobCallType_Sync, ULONG timeOut = 5000) {
    RobInParams rip = callback.InParams(callType, 77);
    rip.timeOut = timeOut;
    rip.reserved = 5;
    rip.cid = 9;
    return rip;
  }

  CScratchFolder local;
  CScopedVariable temp{OLESTR("TEMP")};
#ifndef _WIN32
  CScopedVariable tmpdir{OLESTR("TMPDIR")};
#endif
  std::shared_ptr<ScriptedFolderStore> store;
};

// The helper's own RobInParams of a transfer, as a request or file call recorded it.
template <class Call>
void ExpectTransferParams(const Call& call, const RobInParams* caller) {
  ASSERT_TRUE(call.hadInParams);
  const RobInParams& rip = call.inParams;
  ASSERT_NE(nullptr, rip.riid);
  EXPECT_TRUE(IsEqualIID(*rip.riid, IID__IRobCallback));
  EXPECT_EQ(RobCallType_Sync, rip.callType);
  if (caller != nullptr && caller->pCallback != nullptr) {
    // The helper's own callback, which forwards notifications to the caller's.
    EXPECT_NE(nullptr, rip.pCallback);
    EXPECT_NE(caller->pCallback, rip.pCallback);
  } else {
    EXPECT_EQ(nullptr, rip.pCallback);
    EXPECT_EQ(0u, rip.userDef);
  }
  EXPECT_EQ(caller != nullptr ? caller->timeOut : 2000u, rip.timeOut);
  EXPECT_EQ(caller != nullptr ? caller->reserved : 0u, rip.reserved);
  EXPECT_EQ(caller != nullptr ? caller->cid : 0u, rip.cid);
}

// The RobInParams of a clean-up removal: no callback, at most 2000 ms.
template <class Call>
void ExpectCleanupParams(const Call& call, const RobInParams* caller) {
  ASSERT_TRUE(call.hadInParams);
  const RobInParams& rip = call.inParams;
  ASSERT_NE(nullptr, rip.riid);
  EXPECT_TRUE(IsEqualIID(*rip.riid, IID__IRobCallback));
  EXPECT_EQ(RobCallType_Sync, rip.callType);
  EXPECT_EQ(nullptr, rip.pCallback);
  EXPECT_EQ(0u, rip.userDef);
  EXPECT_EQ(caller != nullptr && caller->timeOut < 2000 ? caller->timeOut : 2000u, rip.timeOut);
  EXPECT_EQ(caller != nullptr ? caller->reserved : 0u, rip.reserved);
  EXPECT_EQ(caller != nullptr ? caller->cid : 0u, rip.cid);
}

}  // namespace whole_module_test
