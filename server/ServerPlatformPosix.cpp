#include "server/ServerPlatform.h"

#include <cstdio>
#include <string>

#include "RobKorvoModule.h"

extern const char kRobRegistryScript[];  // RegistryScriptText.cpp, made from RobKorvoModule.rgs

namespace {

// The library block's attributes in RobKorvoModule.idl; the Windows build
// reads them from the type library itself.
constexpr const OLECHAR* kVersionKey = OLESTR("1.0");
constexpr const OLECHAR* kHelpString = OLESTR("RobKorvoModule 1.0 Type Library");
constexpr const OLECHAR* kFileName = OLESTR("RobKorvoModule.tlb");

Utf16String Folder(const Utf16String& path) { return path.substr(0, path.find_last_of(OLECHAR('/'))); }

Utf16String LibraryKey() {
  OLECHAR libid[40] = {};
  StringFromGUID2(LIBID_ROBKORVOMODULELib, libid, 40);
  return Utf16String(OLESTR("TypeLib\\")) + libid + OLESTR("\\") + kVersionKey;
}

// The file must be there and be a type library, as LoadTypeLib would insist.
HRESULT CheckTypeLibraryFile(const Utf16String& path) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return TYPE_E_CANTLOADLIBRARY;
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &narrow[0], size, nullptr, nullptr);
  FILE* file = std::fopen(narrow.c_str(), "rb");
  if (file == nullptr) return TYPE_E_CANTLOADLIBRARY;
  char magic[4] = {};
  const size_t read = std::fread(magic, 1, sizeof(magic), file);
  std::fclose(file);
  return read == 4 && magic[0] == 'M' && magic[1] == 'S' && magic[2] == 'F' && magic[3] == 'T' ? S_OK
                                                                                               : TYPE_E_CANTLOADLIBRARY;
}

LSTATUS SetDefault(const Utf16String& key, const Utf16String& text) {
  HKEY handle = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(OLECHAR)));
  RegCloseKey(handle);
  return status;
}

}  // namespace

HRESULT RobLoadRegistryScript(HMODULE, std::string_view& script) {
  script = kRobRegistryScript;
  return S_OK;
}

// The entries the Windows runtime writes for a type library of the 64-bit
// system kind, locale 0: TypeLib\{LIBID}\1.0 with the help string, FLAGS,
// HELPDIR and 0\win64 naming the file.
HRESULT RobRegisterTypeLibrary(const Utf16String& modulePath) {
  try {
    const Utf16String folder = Folder(modulePath);
    const Utf16String file = folder + OLESTR("/") + kFileName;
    const HRESULT found = CheckTypeLibraryFile(file);
    if (FAILED(found)) return found;
    const Utf16String key = LibraryKey();
    const Utf16String entries[][2] = {{key, kHelpString},
                                      {key + OLESTR("\\FLAGS"), OLESTR("0")},
                                      {key + OLESTR("\\0\\win64"), file},
                                      {key + OLESTR("\\HELPDIR"), folder}};
    for (const auto& entry : entries) {
      if (SetDefault(entry[0], entry[1]) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RobUnregisterTypeLibrary(const Utf16String&) {
  try {
    const Utf16String key = LibraryKey();
    LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (status != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    // The LIBID key goes with its last version.
    const Utf16String libidKey = key.substr(0, key.find_last_of(OLECHAR('\\')));
    status = RegDeleteKeyW(HKEY_CLASSES_ROOT, libidKey.c_str());
    return status == ERROR_SUCCESS || status == ERROR_ACCESS_DENIED ? S_OK : TYPE_E_REGISTRYACCESS;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
