// BSTR layout: [DWORD byte length][bytes][NUL], with the pointer handed out
// just after the prefix. The block is exactly as large as that needs, so that
// the sanitizers see a read past the terminator.
#include <robcom/bstr.h>
#include <robcom/hresult.h>

#include <cstring>
#include <limits>

#include "allocator.h"
#include "utf.h"

namespace {

constexpr std::size_t kPrefix = sizeof(DWORD);
// Room to end the string with a whole 16-bit NUL after an odd byte count too.
constexpr UINT kMaxBytes = std::numeric_limits<UINT>::max() - 16;

std::size_t BlockSize(UINT bytes) { return kPrefix + bytes + ((bytes & 1) != 0 ? 3 : 2); }

DWORD* Prefix(BSTR s) { return reinterpret_cast<DWORD*>(reinterpret_cast<unsigned char*>(s) - kPrefix); }

void Terminate(unsigned char* data, UINT bytes) {
  const std::size_t tail = (bytes & 1) != 0 ? 3 : 2;
  std::memset(data + bytes, 0, tail);
}

// A new BSTR of byte length bytes; its data is not initialised.
BSTR Allocate(UINT bytes) {
  if (bytes > kMaxBytes) return nullptr;
  auto* block = static_cast<unsigned char*>(robcom::Allocate(BlockSize(bytes)));
  if (block == nullptr) return nullptr;
  const DWORD length = bytes;
  std::memcpy(block, &length, sizeof length);
  Terminate(block + kPrefix, bytes);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t TerminatedLength(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Compares letters first, then case; with ignoreCase the letters only.
bool IsUpper(OLECHAR c) { return robcom::FoldCase(c) != c; }

int Compare(const OLECHAR* a, UINT aLen, const OLECHAR* b, UINT bLen, bool ignoreCase) {
  const UINT common = aLen < bLen ? aLen : bLen;
  for (UINT i = 0; i < common; ++i) {
    const OLECHAR fa = robcom::FoldCase(a[i]);
    const OLECHAR fb = robcom::FoldCase(b[i]);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  if (aLen != bLen) return aLen < bLen ? -1 : 1;
  if (ignoreCase) return 0;
  for (UINT i = 0; i < common; ++i) {
    const bool ua = IsUpper(a[i]);
    const bool ub = IsUpper(b[i]);
    if (ua != ub) return ua ? 1 : -1;
  }
  return 0;
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  const std::size_t length = TerminatedLength(psz);
  if (length > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  return SysAllocStringLen(psz, static_cast<UINT>(length));
}

BSTR SysAllocStringLen(const OLECHAR* psz, UINT ui) {
  if (ui > kMaxBytes / sizeof(OLECHAR)) return nullptr;
  BSTR s = Allocate(ui * static_cast<UINT>(sizeof(OLECHAR)));
  if (s != nullptr && psz != nullptr) std::memcpy(s, psz, ui * sizeof(OLECHAR));
  return s;
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) {
  BSTR s = Allocate(len);
  if (s != nullptr && psz != nullptr) std::memcpy(s, psz, len);
  return s;
}

INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len) {
  if (pbstr == nullptr) return FALSE;
  BSTR old = *pbstr;
  BSTR s = SysAllocStringLen(nullptr, len);
  if (s == nullptr) return FALSE;
  // psz may lie inside the old string, so copy before freeing it. Without
  // psz the old text is kept as far as it reaches.
  if (psz != nullptr) {
    std::memcpy(s, psz, len * sizeof(OLECHAR));
  } else if (old != nullptr) {
    const UINT keep = SysStringLen(old) < len ? SysStringLen(old) : len;
    std::memcpy(s, old, keep * sizeof(OLECHAR));
  }
  SysFreeString(old);
  *pbstr = s;
  return TRUE;
}

INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (pbstr == nullptr) return FALSE;
  if (psz == nullptr) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  const std::size_t length = TerminatedLength(psz);
  if (length > kMaxBytes / sizeof(OLECHAR)) return FALSE;
  return SysReAllocStringLen(pbstr, psz, static_cast<UINT>(length));
}

void SysFreeString(BSTR bstrString) {
  if (bstrString != nullptr) robcom::Free(Prefix(bstrString));
}

UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  DWORD length;
  std::memcpy(&length, Prefix(bstr), sizeof length);
  return length;
}

UINT SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

HRESULT VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult) {
  if (pbstrResult == nullptr) return E_INVALIDARG;
  *pbstrResult = nullptr;
  // By bytes, so that an odd byte length carries through.
  const UINT left = SysStringByteLen(bstrLeft);
  const UINT right = SysStringByteLen(bstrRight);
  if (left > kMaxBytes - right) return E_OUTOFMEMORY;
  BSTR s = Allocate(left + right);
  if (s == nullptr) return E_OUTOFMEMORY;
  auto* bytes = reinterpret_cast<unsigned char*>(s);
  if (left != 0) std::memcpy(bytes, bstrLeft, left);
  if (right != 0) std::memcpy(bytes + left, bstrRight, right);
  Terminate(bytes, left + right);
  *pbstrResult = s;
  return S_OK;
}

HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags) {
  (void)lcid;
  const UINT left = SysStringLen(bstrLeft);
  const UINT right = SysStringLen(bstrRight);
  const int order = Compare(bstrLeft, left, bstrRight, right, (dwFlags & 0x1) != 0);
  return order < 0 ? VARCMP_LT : order > 0 ? VARCMP_GT : VARCMP_EQ;
}
