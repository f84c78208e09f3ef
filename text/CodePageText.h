#pragma once
// Module text on files is one byte per character. Writing takes each
// character as its ISO 8859-1 byte; reading converts with the calling
// thread's ANSI code page, which is ISO 8859-1 in the Linux build, so there
// every byte comes back as the character it was written from.
#include <windows.h>
#include <oleauto.h>

// Bytes of the first count characters of text. False when a character is
// above U+00FF; *badIndex is then its index.
bool TextToLatin1(const unsigned short* text, ULONG count, BYTE* bytes, ULONG* badIndex) noexcept;

// A new BSTR of all count bytes (a zero byte is a character like any other),
// converted with the thread's ANSI code page. False when memory runs out or
// the text is too long for a BSTR.
bool AnsiToBstr(const BYTE* bytes, ULONG count, BSTR* text) noexcept;

// The index of the first of count characters above U+00FF in *badIndex;
// false when there is none.
bool FindNonLatin1(const unsigned short* text, ULONG count, ULONG* badIndex) noexcept;

// True when the thread's ANSI code page takes one byte per character, so that
// any run of bytes converts on its own: a file can be converted piece by
// piece, never splitting a character.
bool AnsiIsSingleByte() noexcept;

// count bytes as count characters at chars, with the thread's ANSI code page;
// only for a single-byte code page (AnsiIsSingleByte).
bool AnsiPieceToChars(const BYTE* bytes, ULONG count, OLECHAR* chars) noexcept;
