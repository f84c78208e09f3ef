// The server library registered as a user registers it: by the platform's
// registering program in a process of its own, then used from this process,
// which knows the component only by its header and the registry.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "tests/support/RunProgram.h"

#if defined(_WIN32)
#include <oaidl.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
// POSIX leaves it to the program to declare this. It is handed to the registering program, which
// that way gets the ROBCOM_REGISTRY set in SetUp.
extern char** environ;
#endif

namespace {

using Text = std::basic_string<OLECHAR>;

// Widens byte by byte, so the text passed in has to be ASCII.
Text Wide(const std::string& s) { return Text(s.begin(), s.end()); }

// A null string gives an empty result, and a character outside ASCII becomes '?', so it cannot
// pass for an expected ASCII text.
std::string Narrow(const OLECHAR* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 0x80 ? char(*s) : '?');
  return out;
}

std::string Lower(std::string s) {
  // tolower is defined only for values of unsigned char and EOF, hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The braced form has 38 characters and a terminator, so 40 are enough.
std::string Braced(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return Narrow(text);
}

// The library as the registry names it.
std::string ServerPath() {
#if defined(_WIN32)
  // The registry holds a path with a drive and backslashes: "/out/a.dll" is expected as
  // "Z:\out\a.dll".
  std::string path = "Z:";
  for (const char* p = ROB_SERVER_PATH; *p != 0; ++p) path.push_back(*p == '/' ? '\\' : *p);
  return path;
#else
  return ROB_SERVER_PATH;
#endif
}

// Cuts at the last separator of either kind: "/out/a.so" gives "/out". A path without a separator
// comes back whole.
std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

// Runs the platform's registering program and returns its exit code.
int RunRegisteringProgram(bool unregister, const std::string& library = ROB_SERVER_PATH) {
#if defined(_WIN32)
  std::wstring command = L"regsvr32.exe /s ";
  if (unregister) command += L"/u ";
  (void)library;
  // Quoted, so that a blank in the path does not split it. This branch registers the path of
  // ServerPath(); the tests that pass another library are built only for the other platforms.
  command += L"\"" + std::wstring(Wide(ServerPath()).c_str()) + L"\"";
  return RunToEnd(command);
#else
  std::vector<std::string> args = {ROB_REGSVR_PATH, "-s"};
  if (unregister) args.push_back("-u");
  args.push_back(library);
  // The pointers lead into the strings of args, so args must be complete before this loop and stay
  // unchanged until the program is started.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  // posix_spawn finds the end of the arguments by this null.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // -1 stands for "no exit code": the program did not start, could not be waited for, or was ended
  // by a signal. Real exit codes are never negative, so the callers' comparison with 0 stays
  // clear.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Any failure to open the key counts as "not there".
bool KeyExists(const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// A key as the test compares it: its values (name -> text, "@" the default,
// "<type N>" for a value that is not a string) and its subkeys' names.
struct KeyContent {
  std::map<std::string, std::string> values;
  // In lower case and sorted, as ReadKey leaves them.
  std::vector<std::string> subkeys;
};

// A key that cannot be opened gives empty content. That cannot pass for an expected key, because
// each entry of ExpectedKeys has at least a default value.
KeyContent ReadKey(const std::string& path) {
  KeyContent content;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return content;
  // The registry has no count to ask for here; the index runs until the first call that does not
  // succeed.
  for (DWORD i = 0;; ++i) {
    OLECHAR name[256] = {};
    DWORD nameLength = 256, type = 0;
    BYTE data[2048] = {};
    // One character is held back from the zeroed buffer, so the text stays terminated even if the
    // value was stored without a terminator.
    DWORD size = sizeof(data) - sizeof(OLECHAR);
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    // The default value is listed with an empty name.
    const std::string shown = name[0] == 0 ? "@" : Narrow(name);
    content.values[shown] =
        type == REG_SZ ? Narrow(reinterpret_cast<const OLECHAR*>(data)) : "<type " + std::to_string(type) + ">";
  }
  for (DWORD i = 0;; ++i) {
    OLECHAR name[256] = {};
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    content.subkeys.push_back(Lower(Narrow(name)));
  }
  RegCloseKey(key);
  // Sorted because the order of enumeration is not the order the test lists them in. The lists in
  // ExpectedKeys therefore have to be written in lower case and in alphabetical order.
  std::sort(content.subkeys.begin(), content.subkeys.end());
  return content;
}

// newest and notYet bound the interface set of a coclass from both sides, which is enough to tell
// it from its neighbours without listing every interface.
struct Coclass {
  const CLSID* clsid;
  std::string number;  // "" for the first, "2" to "8"
  const IID* newest;   // answered from this coclass on
  const IID* notYet;   // first answered by a later coclass (null for the last)
};

// Coclasses 4 and 5 have the same pair, as 5 answers nothing new.
const Coclass kCoclasses[] = {
    {&CLSID_RobKorvoModule, "", &IID_IModifyPosition, &IID_IRobKorvoRules2},
    {&CLSID_RobKorvoModule2, "2", &IID_IRobKorvoObject2, &IID_ITunedData},
    {&CLSID_RobKorvoModule3, "3", &IID_ITunedData, &IID_IRobKorvoObject3},
    {&CLSID_RobKorvoModule4, "4", &IID_IRobKorvoObject3, &IID_IRobKorvoText2},
    {&CLSID_RobKorvoModule5, "5", &IID_IRobKorvoObject3, &IID_IRobKorvoText2},
    {&CLSID_RobKorvoModule6, "6", &IID_IRobKorvoText2, &IID_IModifyPosition2},
    {&CLSID_RobKorvoModule7, "7", &IID_IModifyPosition2, &IID_IRobKorvoSymbolInfo2},
    {&CLSID_RobKorvoModule8, "8", &IID_IRobKorvoSymbolInfo2, nullptr},
};

// Every key the component writes, with exactly its values and subkeys.
std::map<std::string, KeyContent> ExpectedKeys() {
  // Ten keys for each coclass, 80 in all. Number "2" gives the ProgID
  // "RobKorvoModule.RobKorvoModule2.1" and the same name without ".1" as the version-independent
  // one. The type library's own keys are not in the map; the test reads them separately.
  std::map<std::string, KeyContent> keys;
  const std::string libid = Braced(LIBID_ROBKORVOMODULELib);
  for (const Coclass& c : kCoclasses) {
    const std::string clsid = Braced(*c.clsid);
    const std::string cls = "RobKorvoModule" + c.number + " Class";
    const std::string progId = "RobKorvoModule.RobKorvoModule" + c.number + ".1";
    const std::string independent = "RobKorvoModule.RobKorvoModule" + c.number;
    // The first braces hold the values, the second the names of the subkeys.
    keys[progId] = {{{"@", cls}}, {"clsid"}};
    keys[progId + "\\CLSID"] = {{{"@", clsid}}, {}};
    keys[independent] = {{{"@", cls}}, {"clsid", "curver"}};
    keys[independent + "\\CLSID"] = {{{"@", clsid}}, {}};
    keys[independent + "\\CurVer"] = {{{"@", progId}}, {}};
    const std::string k = "CLSID\\" + clsid;
    keys[k] = {{{"@", cls}}, {"inprocserver32", "progid", "typelib", "versionindependentprogid"}};
    keys[k + "\\ProgID"] = {{{"@", progId}}, {}};
    keys[k + "\\VersionIndependentProgID"] = {{{"@", independent}}, {}};
    keys[k + "\\InprocServer32"] = {{{"@", ServerPath()}, {"ThreadingModel", "Both"}}, {}};
    keys[k + "\\TypeLib"] = {{{"@", libid}}, {}};
  }
  return keys;
}

// Outside Windows each test gets a registry of its own: a file in a temporary folder, named to the
// platform code by ROBCOM_REGISTRY. Registering happens in a child process and reading in this
// one, so both must see the same variable.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    // The process id keeps test programs running at the same time out of each other's folder.
    m_folder = std::filesystem::temp_directory_path() / ("robkorvo-registration-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    // Set before COM is started and before the registering program, which inherits the environment
    // as it is when it starts.
    setenv("ROBCOM_REGISTRY", (m_folder / "registry").c_str(), 1);
#endif
    // SUCCEEDED and not S_OK, because S_FALSE, for a thread already initialized, is fine as well.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override {
    // COM is shut down before the registry file is deleted.
    CoUninitialize();
#if !defined(_WIN32)
    unsetenv("ROBCOM_REGISTRY");
    // With an error code remove_all does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
#endif
  }

#if !defined(_WIN32)
  // The whole file as text; a file that does not exist gives an empty string.
  std::string RegistryText() const {
    std::ifstream in(m_folder / "registry");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path m_folder;
#endif
};

// One test for the whole life of the server, because each stage needs the one before: register,
// read the keys, create the objects, find the type library, register again, unregister. The steps
// the rest depends on are therefore assertions that stop the test.
TEST_F(RegistrationTest, RegisteredUsedAndUnregisteredLikeAnyServer) {
  ASSERT_EQ(0, RunRegisteringProgram(false));

  // The keys, read back exactly.
  for (const auto& [path, expected] : ExpectedKeys()) {
    const KeyContent got = ReadKey(path);
    std::map<std::string, std::string> values = got.values;
    // Only the server path is compared without regard to case. count() is asked first because
    // operator[] would add an empty default value to the map.
    if (values.count("@") && path.find("InprocServer32") != std::string::npos) values["@"] = Lower(values["@"]);
    std::map<std::string, std::string> wanted = expected.values;
    if (wanted.count("@") && path.find("InprocServer32") != std::string::npos) wanted["@"] = Lower(wanted["@"]);
    EXPECT_EQ(wanted, values) << path;
    EXPECT_EQ(expected.subkeys, got.subkeys) << path;
  }

  // Each coclass, by CLSID and by both ProgIDs, with its own interface set.
  for (const Coclass& c : kCoclasses) {
    const std::string names[] = {"RobKorvoModule.RobKorvoModule" + c.number + ".1",
                                 "RobKorvoModule.RobKorvoModule" + c.number};
    for (const std::string& name : names) {
      CLSID found{};
      ASSERT_EQ(S_OK, CLSIDFromProgID(Wide(name).c_str(), &found)) << name;
      EXPECT_TRUE(IsEqualCLSID(*c.clsid, found)) << name;
    }
    // Raw pointers, as a plain client would use them: each reference obtained is released by hand.
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IRobKorvoModule,
                                     reinterpret_cast<void**>(&object)))
        << names[0];
    void* p = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(*c.newest, &p)) << names[0];
    if (p != nullptr) static_cast<IUnknown*>(p)->Release();
    if (c.notYet != nullptr) {
      // Cleared because the pointer just released must not be used again.
      p = nullptr;
      EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*c.notYet, &p)) << names[0];
    }
    object->Release();
  }

  // The type library, found through the registry.
  BSTR path = nullptr;
  // Version 1.0 with locale 0. The returned string belongs to the caller, which frees it below.
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, 0, &path));
#if defined(_WIN32)
  EXPECT_EQ(Lower(ServerPath()), Lower(Narrow(path)));
  ITypeLib* lib = nullptr;
  ASSERT_EQ(S_OK, LoadRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, 0, &lib));
  BSTR name = nullptr;
  // Index -1 asks for the documentation of the library itself and not of one of its types.
  ASSERT_EQ(S_OK, lib->GetDocumentation(-1, &name, nullptr, nullptr, nullptr));
  EXPECT_EQ("ROBKORVOMODULELib", Narrow(name));
  SysFreeString(name);
  lib->Release();
#else
  EXPECT_EQ(Folder(ServerPath()) + "/RobKorvoModule.tlb", Narrow(path));
#endif
  SysFreeString(path);
  const std::string typeLibKey = "TypeLib\\" + Braced(LIBID_ROBKORVOMODULELib) + "\\1.0";
  EXPECT_EQ("RobKorvoModule 1.0 Type Library", ReadKey(typeLibKey).values["@"]);
  EXPECT_EQ(Lower(Folder(ServerPath())), Lower(ReadKey(typeLibKey + "\\HELPDIR").values["@"]));

  // Registering again gives the same registry.
  ASSERT_EQ(0, RunRegisteringProgram(false));
  // The lambda counts the keys whose subkeys are as expected; each match adds 1, so the sum must
  // be 80. Values are not compared in this second pass.
  EXPECT_EQ(ExpectedKeys().size(), [&] {
    size_t same = 0;
    for (const auto& [key, expected] : ExpectedKeys()) same += ReadKey(key).subkeys == expected.subkeys;
    return same;
  }());

  ASSERT_EQ(0, RunRegisteringProgram(true));
  for (const auto& [key, expected] : ExpectedKeys()) EXPECT_FALSE(KeyExists(key)) << key;
  EXPECT_FALSE(KeyExists("TypeLib\\" + Braced(LIBID_ROBKORVOMODULELib)));
  // The parent key shared by all classes has to survive the removal.
  EXPECT_TRUE(KeyExists("CLSID"));
  IUnknown* object = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_RobKorvoModule, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IRobKorvoModule, reinterpret_cast<void**>(&object)));
  CLSID found{};
  EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(OLESTR("RobKorvoModule.RobKorvoModule"), &found));
#if !defined(_WIN32)
  // Nothing of the component is left in the file: only the keys above it.
  const std::string left = RegistryText();
  EXPECT_EQ(std::string::npos, left.find("RobKorvoModule")) << left;
  EXPECT_EQ(std::string::npos, left.find(Braced(LIBID_ROBKORVOMODULELib))) << left;
#endif
}

#if !defined(_WIN32)
// Every copy of the library a build makes registers whole, its type library
// beside it included.
TEST_F(RegistrationTest, TheLibraryBesideTheClientRegistersItsTypeLibrary) {
  ASSERT_EQ(0, RunRegisteringProgram(false, ROB_CLIENT_SERVER_PATH));
  BSTR path = nullptr;
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, 0, &path));
  // The type library is expected beside the copy that was registered, not beside the one at
  // ROB_SERVER_PATH.
  EXPECT_EQ(Folder(ROB_CLIENT_SERVER_PATH) + "/RobKorvoModule.tlb", Narrow(path));
  SysFreeString(path);
  ASSERT_EQ(0, RunRegisteringProgram(true, ROB_CLIENT_SERVER_PATH));
}

// A copy of the library without its type library beside it: the classes are
// registered under the copy's own path, the type library is not, and the
// registering program reports the failure; the written keys stay.
TEST_F(RegistrationTest, AMissingTypeLibraryFailsRegistrationAndKeepsTheKeysWritten) {
  // The copy gets a folder of its own, so that no type library lies beside it. It is inside
  // m_folder and goes with it in TearDown.
  const std::filesystem::path copy = m_folder / "moved" / "libRobKorvoModule.so";
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(ROB_SERVER_PATH, copy);
  EXPECT_NE(0, RunRegisteringProgram(false, copy.string()));
  const std::string inproc = "CLSID\\" + Braced(CLSID_RobKorvoModule8) + "\\InprocServer32";
  // The key must name the path of the copy, which shows that the library writes the place it was
  // loaded from.
  EXPECT_EQ(copy.string(), ReadKey(inproc).values["@"]);
  BSTR path = nullptr;
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, 0, &path));

  // With the type library in place the same copy registers fully, over the keys left by the failed
  // attempt.
  std::filesystem::copy_file(std::filesystem::path(ROB_SERVER_PATH).parent_path() / "RobKorvoModule.tlb",
                             copy.parent_path() / "RobKorvoModule.tlb");
  ASSERT_EQ(0, RunRegisteringProgram(false, copy.string()));
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, 0, &path));
  EXPECT_EQ((copy.parent_path() / "RobKorvoModule.tlb").string(), Narrow(path));
  SysFreeString(path);
  // A later minor version is not asked for, another major version is not found.
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 1, 0, &path));
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 2, 0, 0, &path));
  // Any locale falls back to the neutral entry.
  ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_ROBKORVOMODULELib, 1, 0, 0x0407, &path));
  SysFreeString(path);
  ASSERT_EQ(0, RunRegisteringProgram(true, copy.string()));
  // Unregistering also removes the keys that the failed attempt had written first.
  EXPECT_FALSE(KeyExists(inproc));
}
#endif

}  // namespace
