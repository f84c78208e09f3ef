#pragma once
// Callers may pass any 32-bit value for an enumeration parameter. Loading a
// value the enumeration does not name is undefined, so such parameters are
// read as the integers they are, and only a value found in a table is used.
#include <windows.h>

#include <cstring>

template <class E>
LONG EnumValue(const E& value) {
  static_assert(sizeof(E) == sizeof(LONG), "an enumeration parameter is 32 bits");
  LONG bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}
