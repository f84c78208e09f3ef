/*
 * Finds the file path of a registered type library by reading HKEY_CLASSES_ROOT. The query opens
 * the library's key under TypeLib, walks its version subkeys for the best match, then tries a list
 * of locales under that version until one has a win64 path. Versions and locales are hexadecimal
 * in the key names, so they are parsed and written back as hex.
 */
#include <robcom/guid.h>
#include <robcom/typelib.h>

#include <cstdio>
#include <new>
#include <string>

namespace {

using Text = std::u16string;

Text Hex(unsigned value) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%x", value);
  return Text(digits, digits + std::char_traits<char>::length(digits));
}

// "<major>.<minor>" in hex, both parts required.
bool ParseVersion(const char16_t* name, unsigned& major, unsigned& minor) {
  unsigned* part = &major;
  major = minor = 0;
  bool digits = false;
  for (; *name != 0; ++name) {
    const char16_t c = *name;
    unsigned digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else if (c == u'.' && part == &major && digits) {
      part = &minor;
      digits = false;
      continue;
    } else {
      return false;
    }
    // Tested before each multiplication so the value cannot wrap: it reaches 0xFFFF * 16 + 15 at
    // most, and the check at the end rejects a part that finished above 0xFFFF.
    if (*part > 0xFFFF) return false;
    *part = *part * 16 + digit;
    digits = true;
  }
  return part == &minor && digits && major <= 0xFFFF && minor <= 0xFFFF;
}

bool ReadDefault(const Text& path, Text& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  // The first query fetches just the type and the size in bytes; the second fills a buffer made to
  // that size.
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS && type == REG_SZ && size >= sizeof(char16_t)) {
    out.assign(size / sizeof(char16_t), u'\0');
    status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&out[0]), &size);
    // The stored size may include the terminator, so the text is cut at the first NUL. A value
    // that is empty after this counts as missing.
    out.resize(out.find(u'\0') == Text::npos ? out.size() : out.find(u'\0'));
  } else {
    status = ERROR_FILE_NOT_FOUND;
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS && !out.empty();
}

}  // namespace

HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName) {
  if (lpbstrPathName == nullptr) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  try {
    OLECHAR braced[40] = {};
    StringFromGUID2(guid, braced, 40);
    const Text library = Text(u"TypeLib\\") + braced;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, library.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return TYPE_E_LIBNOTREGISTERED;
    }
    bool found = false;
    unsigned best = 0;
    for (DWORD i = 0;; ++i) {
      char16_t name[64] = {};
      DWORD length = 64;
      if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      unsigned major = 0, minor = 0;
      if (!ParseVersion(name, major, minor) || major != wMaj || minor < wMin) continue;
      // The highest minor not below the requested one wins, within the same major. Asking for 1.2
      // with keys 1.1, 1.3 and 1.a picks 1.a, because the minor a is 10.
      if (!found || minor > best) best = minor;
      found = true;
    }
    RegCloseKey(key);
    if (!found) return TYPE_E_LIBNOTREGISTERED;
    const Text version = library + u"\\" + Hex(wMaj) + u"." + Hex(best) + u"\\";
    // Goes from exact to general: 0x409 tries key 409, then 9, which keeps only the primary
    // language bits, then the neutral 0.
    const LCID locales[] = {lcid, lcid & 0x3FF, 0};
    for (LCID locale : locales) {
      Text path;
      if (ReadDefault(version + Hex(locale) + u"\\win64", path)) {
        *lpbstrPathName = SysAllocStringLen(path.c_str(), static_cast<UINT>(path.size()));
        return *lpbstrPathName == nullptr ? E_OUTOFMEMORY : S_OK;
      }
    }
    return TYPE_E_LIBNOTREGISTERED;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}
