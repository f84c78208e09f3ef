// The registry script's runner: what each line does in register and in
// unregister mode, and scripts it refuses whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "server/RegistryScript.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <cstdio>
#endif

namespace {

using Text = std::basic_string<OLECHAR>;
// Widens byte by byte with no decoding, which is right for ASCII only; the key names, value names
// and texts passed here are all ASCII.
Text Wide(const std::string& s) { return Text(s.begin(), s.end()); }

// The scratch keys live under HKEY_CLASSES_ROOT (on Linux in a registry file
// of the test's own) and are removed around each test.
const char* const kRoots[] = {"RobKorvoScriptTest.Owned", "RobKorvoScriptTest.Replaced", "RobKorvoScriptTest.Parent"};

// Reads one string value under HKEY_CLASSES_ROOT and turns each way of failing into its own marker
// text, so that one EXPECT_EQ tells an absent key from an absent value or a wrong type. A null
// name reads the key's default value.
std::string Value(const std::string& path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  OLECHAR data[512] = {};
  // The size is in bytes and leaves out the last element. As the array starts zeroed, the text
  // ends in a zero even when the stored data has none, and the copying loop below relies on that.
  DWORD size = sizeof(data) - sizeof(OLECHAR), type = 0;
  const Text wideName = name == nullptr ? Text() : Wide(name);
  const LSTATUS status = RegQueryValueExW(key, name == nullptr ? nullptr : wideName.c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<no value>";
  if (type != REG_SZ) return "<not a string>";
  std::string out;
  for (const OLECHAR* p = data; *p != 0; ++p) out.push_back(char(*p));
  return out;
}

// Sets the default value of a key, making the key first if need be, to plant what a script run
// must later keep or remove.
void Write(const std::string& path, const std::string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  const Text wide = Wide(text);
  // A REG_SZ length is in bytes and counts the closing zero: "kept" is stored as (4 + 1) *
  // sizeof(OLECHAR) bytes.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                 DWORD((wide.size() + 1) * sizeof(OLECHAR)));
  RegCloseKey(key);
}

class RegistryScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    m_file = "/tmp/robkorvo-script-test-" + std::to_string(getpid());
    // Must come before Clean, the first registry access of the test, or the deletions would not go
    // to the test's own file. The process id in the name keeps test processes running side by side
    // apart.
    setenv("ROBCOM_REGISTRY", m_file.c_str(), 1);
#endif
    Clean();
  }
  void TearDown() override {
    // Has to run while the variable still points to the test's own registry file.
    Clean();
#if !defined(_WIN32)
    unsetenv("ROBCOM_REGISTRY");
    std::remove(m_file.c_str());
    std::remove((m_file + ".lock").c_str());
#endif
  }
  static void Clean() {
    // Results are ignored on purpose, since a root that does not exist is the normal case in
    // SetUp.
    for (const char* root : kRoots)
      RegDeleteTreeW(HKEY_CLASSES_ROOT, Wide(root).c_str()), RegDeleteKeyW(HKEY_CLASSES_ROOT, Wide(root).c_str());
  }
  static HRESULT Run(const char* script, RobScriptMode mode) {
    // MODULE's text holds what a script line would treat as syntax: a percent name, a blank, an
    // equals sign and brackets. EMPTY is a known name with no text, which must be accepted where
    // an unknown name is refused.
    const RobScriptReplacement replacements[] = {{OLESTR("ID"), OLESTR("{42}")},
                                                 {OLESTR("MODULE"), OLESTR("C:\\100%ID%\\a b = [c].dll")},
                                                 {OLESTR("EMPTY"), OLESTR("")}};
    // The count must match the number of entries above.
    return RobRunRegistryScript(script, replacements, 3, mode);
  }
  std::string m_file;
};

// Mixes both line endings, outer blanks, a comment and an empty line. Parent itself is named by
// neither own nor replace, only its subkey {42} is, so it has to outlive unregistering.
const char kScript[] =
    "# comment\n"
    "\n"
    "own RobKorvoScriptTest.Owned\n"
    "set RobKorvoScriptTest.Owned = owned%EMPTY%\n"
    "set RobKorvoScriptTest.Owned\\Sub [Named] = %MODULE%\r\n"
    "   replace RobKorvoScriptTest.Replaced   \n"
    "set RobKorvoScriptTest.Replaced\\%ID% = id is %ID%\n"
    "replace RobKorvoScriptTest.Parent\\%ID%\n"
    "set RobKorvoScriptTest.Parent\\%ID%\\Server = %MODULE%\n";

TEST_F(RegistryScriptTest, RegisterWritesReplacesAndUnregisterRemovesOnlyWhatItOwns) {
  // One subkey is planted under each root beforehand, so that the checks can tell owning,
  // replacing and merely passing through a key apart.
  Write("RobKorvoScriptTest.Owned\\Stale", "kept");
  Write("RobKorvoScriptTest.Replaced\\Stale", "gone");
  Write("RobKorvoScriptTest.Parent\\Other", "not ours");

  ASSERT_EQ(S_OK, Run(kScript, RobScriptMode::Register));
  EXPECT_EQ("owned", Value("RobKorvoScriptTest.Owned"));
  // A replacement's text is written as it is, never read again as script.
  EXPECT_EQ("C:\\100%ID%\\a b = [c].dll", Value("RobKorvoScriptTest.Owned\\Sub", "Named"));
  // Setting a named value must leave the key's default value unset.
  EXPECT_EQ("<no value>", Value("RobKorvoScriptTest.Owned\\Sub"));
  EXPECT_EQ("kept", Value("RobKorvoScriptTest.Owned\\Stale"));  // owned keys are written over, not emptied
  // Replacing empties the key first, so what was planted there is gone although no line of the
  // script mentions it.
  EXPECT_EQ("<no key>", Value("RobKorvoScriptTest.Replaced\\Stale"));
  EXPECT_EQ("id is {42}", Value("RobKorvoScriptTest.Replaced\\{42}"));
  EXPECT_EQ("C:\\100%ID%\\a b = [c].dll", Value("RobKorvoScriptTest.Parent\\{42}\\Server"));

  ASSERT_EQ(S_OK, Run(kScript, RobScriptMode::Unregister));
  EXPECT_EQ("<no key>", Value("RobKorvoScriptTest.Owned"));
  EXPECT_EQ("<no key>", Value("RobKorvoScriptTest.Replaced"));
  EXPECT_EQ("<no key>", Value("RobKorvoScriptTest.Parent\\{42}"));
  EXPECT_EQ("not ours", Value("RobKorvoScriptTest.Parent\\Other"));
  // Unregistering what is already gone is no failure.
  EXPECT_EQ(S_OK, Run(kScript, RobScriptMode::Unregister));
}

// The cases in turn: an unknown verb, no key, no equals sign, no text after it, an empty value
// name, a bracket never opened, an unknown replacement, a lone percent sign, a character outside
// ASCII, and a tab within the text.
TEST_F(RegistryScriptTest, AMalformedScriptChangesNothing) {
  const char* const bad[] = {
      "frobnicate RobKorvoScriptTest.Owned",
      "own",
      "set RobKorvoScriptTest.Owned",
      "set RobKorvoScriptTest.Owned =",
      "set RobKorvoScriptTest.Owned [] = x",
      "set RobKorvoScriptTest.Owned Named] = x",
      "set RobKorvoScriptTest.Owned = %UNKNOWN%",
      "set RobKorvoScriptTest.Owned = 100%",
      "set RobKorvoScriptTest.Owned = caf\xC3\xA9",
      "set RobKorvoScriptTest.Owned = tab\there",
  };
  for (const char* line : bad) {
    // The good lines before the bad one are not written either.
    const std::string script = std::string("set RobKorvoScriptTest.Replaced = first\n") + line + "\n";
    // Both modes must refuse the script with the same result, so a line that only matters when
    // registering is still checked when unregistering.
    for (RobScriptMode mode : {RobScriptMode::Register, RobScriptMode::Unregister}) {
      EXPECT_EQ(E_FAIL, Run(script.c_str(), mode)) << line;
      EXPECT_EQ("<no key>", Value("RobKorvoScriptTest.Replaced")) << line;
      EXPECT_EQ("<no key>", Value("RobKorvoScriptTest.Owned")) << line;
    }
  }
}

}  // namespace
