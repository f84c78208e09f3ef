// Arbitrary text through the symbol record readers, for every part mask and
// format version: as an unpack operation would read it (a format version,
// then records until one is refused or the text ends), each record copied
// and everything freed. Sanitizers catch any read past the text, write past
// a record, leak or undefined behaviour; the checks below catch a cursor
// that leaves its range or a reader that stops making progress.
//
// Input: the first byte chooses how the rest becomes UTF-16 (high bit set:
// byte pairs, little-endian; clear: one character per byte, which makes the
// grammar's ';', '#' and digits easy to reach).
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/wire/SymbolRecord.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

void ReadAll(const OLECHAR* text, size_t length, int parts, int version) {
  WireCursor<OLECHAR> cursor(text, text + length);
  int answerVersion = version;
  if (!ParseFormatVersion(cursor, &answerVersion)) answerVersion = version;
  for (;;) {
    const size_t before = cursor.Position();
    RobSymbol symbol;
    const HRESULT hr = ParseSymbol(parts, answerVersion, cursor, &symbol).Hr();
    Check(cursor.Position() <= length && cursor.Here() <= cursor.End());
    if (SUCCEEDED(hr)) {
      RobSymbol copy;
      Check(SUCCEEDED(CopyRobSymbol(&copy, &symbol)));
      FreeRobSymbol(&copy);
    } else {
      Check(hr == E_INVALIDARG);
    }
    FreeRobSymbol(&symbol);
    // With no part to read a record is empty; any other accepted record moves on.
    if (FAILED(hr) || (parts & 15) == 0) break;
    Check(cursor.Position() > before);
    if (cursor.AtEnd()) break;
  }

  // The second property reader, with the type set from the type part first.
  WireCursor<OLECHAR> again(text, text + length);
  RobSymbol head = {};
  HRESULT hr = ParseSymbolName(parts, version, again, &head).Hr();
  if (SUCCEEDED(hr)) hr = ParseSymbolURL(parts, version, again, &head).Hr();
  if (SUCCEEDED(hr)) hr = ParseSymbolType(parts, version, again, &head).Hr();
  if (SUCCEEDED(hr)) {
    RobSymbolPropertiesEx2 props = {};
    props.type = head.props.type;
    ParseSymbolProperties2(parts, version, again, &props).Hr();
    Check(again.Position() <= length);
    FreeRobSymbolProperties(props.type, props.pProps);
  }
  FreeRobSymbol(&head);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool pairs = (data[0] & 0x80) != 0;
  ++data;
  --size;
  const size_t length = pairs ? size / 2 : size;
  // Exactly as long as the text, so a read past its end is a heap overflow.
  std::unique_ptr<OLECHAR[]> text(new OLECHAR[length == 0 ? 1 : length]);
  for (size_t i = 0; i < length; ++i) {
    text[i] = pairs ? static_cast<OLECHAR>(data[2 * i] | (data[2 * i + 1] << 8)) : static_cast<OLECHAR>(data[i]);
  }
  for (int parts = 0; parts < 16; ++parts) {
    for (int version = -1; version <= 3; ++version) ReadAll(text.get(), length, parts, version);
  }
  return 0;
}
