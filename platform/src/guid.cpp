/*
 * Makes random GUIDs, turns GUIDs into text and back, and finds the CLSID a ProgID names. Text is
 * read by ParseBraced, which checks the shape before it reads digits; LookUpProgId fetches its
 * text from the registry and hands it to the same parser. The functions that parse fill a local
 * GUID and copy it out after success, so a failed parse leaves the caller's value as it was. No
 * state is kept between calls.
 */
#include <robcom/guid.h>
#include <robcom/registry.h>
#include <robcom/taskmem.h>
#include <robcom/unknown.h>

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>

#include "utf.h"

EXTERN_C const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
// Fixed by COM itself: clients built elsewhere compare these same sixteen bytes, so the values can
// never change.
EXTERN_C const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
EXTERN_C const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
EXTERN_C const IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
EXTERN_C const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// One '{', 32 digits, four dashes and one '}': 1 + 32 + 4 + 1 = 38.
constexpr int kTextLength = 38;  // without the terminator

int HexValue(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads count hex digits at text[at]; false on anything else.
bool ReadHex(LPCOLESTR text, int at, int count, ULONG& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    const int digit = HexValue(text[at + i]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<ULONG>(digit);
  }
  return true;
}

// Exactly "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", digits in either case.
bool ParseBraced(LPCOLESTR text, GUID& guid) {
  // Proves that 38 units exist before the checks below index into them; a shorter text must not be
  // read past its NUL.
  for (int i = 0; i < kTextLength; ++i) {
    if (text[i] == 0) return false;
  }
  if (text[kTextLength] != 0 || text[0] != u'{' || text[37] != u'}') return false;
  if (text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-') return false;
  ULONG v;
  if (!ReadHex(text, 1, 8, v)) return false;
  guid.Data1 = v;
  if (!ReadHex(text, 10, 4, v)) return false;
  guid.Data2 = static_cast<USHORT>(v);
  if (!ReadHex(text, 15, 4, v)) return false;
  guid.Data3 = static_cast<USHORT>(v);
  // Where the digit pairs of Data4 start. The step from 22 to 25 skips the dash at 24.
  static const int kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kBytes[i], 2, v)) return false;
    guid.Data4[i] = static_cast<UCHAR>(v);
  }
  return true;
}

// The CLSID a ProgID names: HKEY_CLASSES_ROOT\<progid>\CLSID, default
// value. CO_E_CLASSSTRING when it names none.
HRESULT LookUpProgId(LPCOLESTR progId, GUID& clsid) {
  std::u16string path;
  try {
    path = progId;
    path += u"\\CLSID";
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key);
  if (opened == ERROR_OUTOFMEMORY) return E_OUTOFMEMORY;
  if (opened != ERROR_SUCCESS) return CO_E_CLASSSTRING;
  OLECHAR text[kTextLength + 1] = {};
  DWORD type = 0;
  // In bytes: 39 units, 78 bytes. A longer value fails with ERROR_MORE_DATA and so ends as
  // CO_E_CLASSSTRING.
  DWORD size = sizeof(text);
  const LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  // The registry returns data as stored, perhaps without a NUL, and ParseBraced needs one.
  text[kTextLength] = 0;
  if (status == ERROR_OUTOFMEMORY) return E_OUTOFMEMORY;
  return status == ERROR_SUCCESS && type == REG_SZ && ParseBraced(text, clsid) ? S_OK : CO_E_CLASSSTRING;
}

}  // namespace

// getrandom may deliver fewer bytes than asked or be interrupted, hence the loop. After E_FAIL the
// target may be partly overwritten.
HRESULT CoCreateGuid(GUID* pguid) {
  if (pguid == nullptr) return E_INVALIDARG;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(pguid);
  std::size_t filled = 0;
  while (filled < sizeof(GUID)) {
    const ssize_t n = getrandom(bytes + filled, sizeof(GUID) - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    filled += static_cast<std::size_t>(n);
  }
  // Version 4 (random), variant 10xx.
  pguid->Data3 = static_cast<USHORT>((pguid->Data3 & 0x0FFF) | 0x4000);
  // Keeps the low six bits: 0xFF becomes 0xBF, 0x00 becomes 0x80.
  pguid->Data4[0] = static_cast<UCHAR>((pguid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}

// Returns 39, the count with the terminator, or 0 with nothing written when the buffer is too
// small.
int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (lpsz == nullptr || cchMax < kTextLength + 1) return 0;
  char text[kTextLength + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", rguid.Data1, rguid.Data2,
                rguid.Data3, rguid.Data4[0], rguid.Data4[1], rguid.Data4[2], rguid.Data4[3], rguid.Data4[4],
                rguid.Data4[5], rguid.Data4[6], rguid.Data4[7]);
  for (int i = 0; i <= kTextLength; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return kTextLength + 1;
}

// The caller owns the text and releases it with CoTaskMemFree.
HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (lplpsz == nullptr) return E_INVALIDARG;
  *lplpsz = static_cast<LPOLESTR>(CoTaskMemAlloc((kTextLength + 1) * sizeof(OLECHAR)));
  if (*lplpsz == nullptr) return E_OUTOFMEMORY;
  StringFromGUID2(rclsid, *lplpsz, kTextLength + 1);
  return S_OK;
}

HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

// A leading '{' commits to the braced form; other text is taken as a ProgID. An empty string
// becomes the path "\CLSID", which the registry refuses for its leading backslash, giving
// CO_E_CLASSSTRING.
HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {
    *pclsid = GUID_NULL;
    return S_OK;
  }
  GUID parsed;
  if (lpsz[0] == u'{') {
    if (!ParseBraced(lpsz, parsed)) return CO_E_CLASSSTRING;
  } else {
    const HRESULT found = LookUpProgId(lpsz, parsed);
    if (FAILED(found)) return found;
  }
  *pclsid = parsed;
  return S_OK;
}

// Unlike CLSIDFromString, this takes no ProgID, and malformed text gives E_INVALIDARG.
HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (lpiid == nullptr) return E_INVALIDARG;
  if (lpsz == nullptr) {
    *lpiid = GUID_NULL;
    return S_OK;
  }
  GUID parsed;
  if (!ParseBraced(lpsz, parsed)) return E_INVALIDARG;
  *lpiid = parsed;
  return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
  if (lpszProgID == nullptr || lpclsid == nullptr) return E_INVALIDARG;
  GUID parsed;
  const HRESULT found = LookUpProgId(lpszProgID, parsed);
  if (FAILED(found)) return found;
  *lpclsid = parsed;
  return S_OK;
}
