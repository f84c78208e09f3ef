#pragma once
// Text as the virtual controller holds it. The wire is UTF-16 (char16_t here,
// converted element by element at the COM boundary); module text, the replay
// table and the settings files are ISO 8859-1, one byte per character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vc {

using Text = std::u16string;
using TextView = std::u16string_view;

// Every byte becomes the character of the same value.
Text Widen(std::string_view latin1);
// The reverse; false (and the index of the first character above 0xFF) when
// the text does not fit ISO 8859-1.
bool Narrow(TextView text, std::string* latin1, size_t* badIndex = nullptr);
// Module text on the wire. The component reads a module file that comes
// through the file store with the thread's ANSI code page, so the controller
// gives a module's bytes in an answer the same characters: ISO 8859-1 in the
// Linux build (its ANSI code page), the thread's ANSI code page on Windows
// when that is a single-byte one (else ISO 8859-1). Text for a module goes
// back the same way; false (and the index of the first character without a
// byte) when it cannot.
Text ModuleToWire(std::string_view bytes);
// The same, appended to out (one allocation for an answer and its text).
void AppendModuleToWire(Text* out, std::string_view bytes);
bool WireToModule(TextView text, std::string* bytes, size_t* badIndex = nullptr);
// What a module can hold, for messages.
const char* ModuleCharset();

// ASCII-only texts of our own messages.
Text Ascii(std::string_view ascii);
// For diagnostics and file-system messages; a malformed byte becomes U+FFFD.
std::string ToUtf8(TextView text);
Text FromUtf8(std::string_view utf8);

bool EqualsNoCase(TextView a, TextView b);  // ASCII letters only

// The controller's names: tasks and modules are identifiers (letters, digits,
// underscore; at most 63 characters) that are no device name of any file
// system we run on, so a name can never leave its folder or open a device.
bool IsSafeName(TextView name);
// CON, PRN, AUX, NUL, COM0-9 and LPT0-9, in any case, with or without an
// extension: names that open a device instead of a file on Windows.
bool IsDeviceName(TextView name);
// A segment of a controller file path: the identifier characters plus '.'
// and '-', not beginning or ending with '.', no device name.
bool IsSafeFileSegment(TextView segment);

}  // namespace vc
