#include "text/CodePageText.h"

#include <oleauto.h>

#include <cstring>

#include "base/com/Bstr.h"

bool TextToLatin1(const unsigned short* text, ULONG count, BYTE* bytes, ULONG* badIndex) noexcept {
  // Blocks without an early exit, so the copy can be vectorised; only a
  // block that holds a character above 0xFF is searched for it.
  constexpr ULONG kBlock = 4096;
  for (ULONG start = 0; start < count; start += kBlock) {
    const ULONG end = count - start < kBlock ? count : start + kBlock;
    unsigned high = 0;
    for (ULONG i = start; i < end; ++i) {
      high |= text[i];
      bytes[i] = static_cast<BYTE>(text[i]);
    }
    if (high > 0xFF) {
      for (ULONG i = start; i < end; ++i) {
        if (text[i] > 0xFF) {
          *badIndex = i;
          return false;
        }
      }
    }
  }
  return true;
}

bool FindNonLatin1(const unsigned short* text, ULONG count, ULONG* badIndex) noexcept {
  // As above: an OR over each block without an early exit vectorises.
  constexpr ULONG kBlock = 4096;
  for (ULONG start = 0; start < count; start += kBlock) {
    const ULONG end = count - start < kBlock ? count : start + kBlock;
    unsigned short high = 0;
    for (ULONG i = start; i < end; ++i) high |= text[i];
    if (high > 0xFF) {
      for (ULONG i = start; i < end; ++i) {
        if (text[i] > 0xFF) {
          *badIndex = i;
          return true;
        }
      }
    }
  }
  return false;
}

bool AnsiIsSingleByte() noexcept {
#ifdef _WIN32
  CPINFO info;
  return GetCPInfo(CP_THREAD_ACP, &info) != FALSE && info.MaxCharSize == 1;
#else
  // The Linux layer's ANSI code page is ISO 8859-1.
  return true;
#endif
}

bool AnsiPieceToChars(const BYTE* bytes, ULONG count, OLECHAR* chars) noexcept {
  if (count == 0) return true;
  if (count > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(count);
  return MultiByteToWideChar(CP_THREAD_ACP, 0, reinterpret_cast<const char*>(bytes), length, chars, length) == length;
}

bool AnsiToBstr(const BYTE* bytes, ULONG count, BSTR* text) noexcept {
  *text = nullptr;
  // Every byte, zero bytes included, as the text in an answer keeps them.
  const ULONG length = count;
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
