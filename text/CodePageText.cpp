#include "text/CodePageText.h"

#include <oleauto.h>

#include <cstring>

#include "core/Bstr.h"

bool TextToLatin1(const unsigned short* text, ULONG count, BYTE* bytes, ULONG* badIndex) {
  for (ULONG i = 0; i < count; ++i) {
    const unsigned c = text[i];
    if (c > 0xFF) {
      *badIndex = i;
      return false;
    }
    bytes[i] = static_cast<BYTE>(c);
  }
  return true;
}

bool AnsiToBstr(const BYTE* bytes, ULONG count, BSTR* text) {
  *text = nullptr;
  const void* zero = std::memchr(bytes, 0, count);
  const ULONG length = zero != nullptr ? static_cast<ULONG>(static_cast<const BYTE*>(zero) - bytes) : count;
  CBstr out;
  if (length == 0) {
    if (!out.Assign(OLESTR(""), 0)) return false;
    *text = out.Detach();
    return true;
  }
  if (length > 0x7FFFFFFF) return false;
  const char* source = reinterpret_cast<const char*>(bytes);
  const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, source, static_cast<int>(length), nullptr, 0);
  if (needed <= 0) return false;
  out.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(needed)));
  if (out.IsNull()) return false;
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, source, static_cast<int>(length), out.Get(), needed) != needed) return false;
  *text = out.Detach();
  return true;
}
