#pragma once
// The thread's ANSI code page, in which the component reads and writes module
// files: on Linux our layer's ISO 8859-1.
#include <windows.h>
#include <oleauto.h>

#include <string>

// The bytes length characters of text take in the ANSI code page (0 when it
// cannot convert them); *lossy is set when a character has no byte of its
// own there (no default character, no best-fit look-alike).
int AnsiSize(const OLECHAR* text, int length, bool* lossy);
// Converts into out (size bytes) with the same check; the bytes written.
int AnsiConvert(const OLECHAR* text, int length, char* out, int size, bool* lossy);

// Whether the ANSI code page takes one byte a character.
bool AnsiIsSingleByte();

// The code page's name for messages: "ISO 8859-1", or "code page N".
std::string AnsiCodePageName();
