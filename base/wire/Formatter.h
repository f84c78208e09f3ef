#pragma once
// Writing request argument strings and error texts: a typed printf for UTF-16.
//
// WireFormat(format, args...) returns the whole text; it has no fixed buffer,
// so nothing the caller passes can overflow or be cut here (size limits are
// the callers' to enforce, as documented for each request).
//
// Conversions, with optional '-', '0' flags, a width and (for %s, %f) a
// precision:
//   %d %ld %i      signed decimal of any integer or enum argument
//   %u %lu         unsigned decimal; a negative argument wraps to 32 bits as
//                  the C library does for a 32-bit unsigned long
//   %x %X %lx %lX  hexadecimal, same 32-bit rule
//   %f %lf         fixed point, six decimals unless a precision says otherwise
//   %s %ls         UTF-16 text: const CharT*, a null pointer writes nothing;
//                  a CharT array, which ends at its terminator or its size;
//                  std::basic_string / std::basic_string_view; the precision
//                  caps the characters taken (and read)
//   %c             one character
//   %%             a percent sign
// A conversion that does not fit its argument, a missing argument or a bad
// format is a misuse (see Misuse.h); the text then gets "<?>" in place of it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/wire/Misuse.h"

namespace wire_detail {

struct FormatDirective {
  bool left = false;
  bool zero = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  char conversion = 0;
};

template <class CharT>
void Pad(std::basic_string<CharT>& out, size_t have, const FormatDirective& directive, CharT fill) {
  for (size_t i = have; i < directive.width; ++i) out.push_back(fill);
}

// Numbers are built as ASCII and widened; left/zero padding as printf does it.
template <class CharT>
void AppendNumber(std::basic_string<CharT>& out, const char* digits, size_t length, const FormatDirective& directive) {
  const bool negative = length > 0 && digits[0] == '-';
  if (directive.left) {
    for (size_t i = 0; i < length; ++i) out.push_back(CharT(static_cast<unsigned char>(digits[i])));
    Pad(out, length, directive, CharT(' '));
    return;
  }
  if (directive.zero) {
    size_t start = 0;
    if (negative) {
      out.push_back(CharT('-'));
      start = 1;
    }
    Pad(out, length, directive, CharT('0'));
    for (size_t i = start; i < length; ++i) out.push_back(CharT(static_cast<unsigned char>(digits[i])));
    return;
  }
  Pad(out, length, directive, CharT(' '));
  for (size_t i = 0; i < length; ++i) out.push_back(CharT(static_cast<unsigned char>(digits[i])));
}

template <class CharT>
void AppendText(std::basic_string<CharT>& out, std::basic_string_view<CharT> text, const FormatDirective& directive) {
  if (directive.hasPrecision && text.size() > directive.precision) text = text.substr(0, directive.precision);
  if (!directive.left) Pad(out, text.size(), directive, CharT(' '));
  out.append(text.data(), text.size());
  if (directive.left) Pad(out, text.size(), directive, CharT(' '));
}

constexpr size_t kNoPrecision = static_cast<size_t>(-1);

// The length of a terminated text, read no further than the capacity or the
// precision: printf reads no more of a %.Ns argument than it writes.
template <class CharT>
size_t BoundedLength(const CharT* text, size_t capacity, const FormatDirective& directive) {
  const size_t limit = directive.hasPrecision && directive.precision < capacity ? directive.precision : capacity;
  size_t length = 0;
  while (length < limit && text[length] != 0) ++length;
  return length;
}

template <class CharT>
void AppendMisuse(std::basic_string<CharT>& out, const char* what) {
  WireMisuse(what);
  out.push_back(CharT('<'));
  out.push_back(CharT('?'));
  out.push_back(CharT('>'));
}

template <class CharT, class Arg>
void AppendArgument(std::basic_string<CharT>& out, const FormatDirective& directive, const Arg& arg) {
  using A = std::decay_t<Arg>;
  char digits[64];
  switch (directive.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
      if constexpr (std::is_integral_v<A> || std::is_enum_v<A>) {
        long long value;
        if constexpr (std::is_enum_v<A>) {
          value = static_cast<long long>(static_cast<std::underlying_type_t<A>>(arg));
        } else {
          value = static_cast<long long>(arg);
        }
        int n;
        if (directive.conversion == 'd' || directive.conversion == 'i') {
          // A 32-bit argument is read as signed 32 bits, as printf does: an
          // unsigned line of 2^31 or more goes out negative.
          if (sizeof(A) <= 4) value = static_cast<long long>(static_cast<int32_t>(static_cast<uint32_t>(value)));
          n = std::snprintf(digits, sizeof digits, "%lld", value);
        } else {
          // Unsigned conversions see the low 32 bits unless the argument is wider and unsigned.
          unsigned long long bits = static_cast<unsigned long long>(value);
          if (!(sizeof(A) > 4 && std::is_unsigned_v<A>)) bits &= 0xFFFFFFFFull;
          n = std::snprintf(digits, sizeof digits,
                            directive.conversion == 'u' ? "%llu" : (directive.conversion == 'x' ? "%llx" : "%llX"),
                            bits);
        }
        AppendNumber(out, digits, static_cast<size_t>(n), directive);
        return;
      }
      break;
    case 'f':
      if constexpr (std::is_floating_point_v<A>) {
        const int precision = directive.hasPrecision ? static_cast<int>(directive.precision) : 6;
        const double value = static_cast<double>(arg);
        // A double with %f can need over 300 digits; measure first.
        const int n = std::snprintf(nullptr, 0, "%.*f", precision, value);
        if (n < 0) break;
        std::string text(static_cast<size_t>(n) + 1, '\0');
        std::snprintf(text.data(), text.size(), "%.*f", precision, value);
        AppendNumber(out, text.data(), static_cast<size_t>(n), directive);
        return;
      }
      break;
    case 'c':
      if constexpr (std::is_integral_v<A>) {
        const CharT c = static_cast<CharT>(arg);
        AppendText(out, std::basic_string_view<CharT>(&c, 1), directive);
        return;
      }
      break;
    case 's':
      // Arrays first: they decay to pointers, but their size bounds the text.
      if constexpr (std::is_array_v<std::remove_reference_t<Arg>>) {
        // A character array is a bounded field: it ends at its terminator or its size.
        using E = std::remove_cv_t<std::remove_extent_t<std::remove_reference_t<Arg>>>;
        if constexpr (std::is_same_v<E, CharT>) {
          constexpr size_t capacity = std::extent_v<std::remove_reference_t<Arg>>;
          AppendText(out, std::basic_string_view<CharT>(arg, BoundedLength(arg, capacity, directive)), directive);
          return;
        }
      } else if constexpr (std::is_same_v<A, const CharT*> || std::is_same_v<A, CharT*>) {
        const size_t length = arg == nullptr ? 0 : BoundedLength(arg, kNoPrecision, directive);
        AppendText(out, std::basic_string_view<CharT>(arg, length), directive);
        return;
      } else if constexpr (std::is_same_v<A, std::basic_string<CharT>> ||
                           std::is_same_v<A, std::basic_string_view<CharT>>) {
        AppendText(out, std::basic_string_view<CharT>(arg), directive);
        return;
      }
      break;
    default:
      break;
  }
  AppendMisuse(out, "argument does not fit its conversion");
}

// Parses one directive after '%'; false for a bad format.
template <class CharT>
bool ParseDirective(const CharT*& f, FormatDirective& directive) {
  for (;; ++f) {
    if (*f == CharT('-')) {
      directive.left = true;
    } else if (*f == CharT('0')) {
      directive.zero = true;
    } else {
      break;
    }
  }
  while (*f >= CharT('0') && *f <= CharT('9'))
    directive.width = directive.width * 10 + static_cast<size_t>(*f++ - CharT('0'));
  if (*f == CharT('.')) {
    ++f;
    directive.hasPrecision = true;
    while (*f >= CharT('0') && *f <= CharT('9')) {
      directive.precision = directive.precision * 10 + static_cast<size_t>(*f++ - CharT('0'));
    }
  }
  if (*f == CharT('l')) ++f;
  switch (*f) {
    case CharT('d'):
    case CharT('i'):
    case CharT('u'):
    case CharT('x'):
    case CharT('X'):
    case CharT('f'):
    case CharT('s'):
    case CharT('c'):
      directive.conversion = static_cast<char>(*f++);
      return true;
    default:
      return false;
  }
}

// Copies literal text up to the next conversion; false at the end of the format.
template <class CharT>
bool NextConversion(std::basic_string<CharT>& out, const CharT*& f, FormatDirective& directive) {
  while (*f != 0) {
    if (*f != CharT('%')) {
      out.push_back(*f++);
      continue;
    }
    if (f[1] == CharT('%')) {
      out.push_back(CharT('%'));
      f += 2;
      continue;
    }
    ++f;
    directive = FormatDirective();
    if (ParseDirective(f, directive)) return true;
    AppendMisuse(out, "bad format directive");
    while (*f != 0) ++f;
    return false;
  }
  return false;
}

template <class CharT>
void FormatRest(std::basic_string<CharT>& out, const CharT* f) {
  FormatDirective directive;
  while (NextConversion(out, f, directive)) AppendMisuse(out, "missing argument");
}

template <class CharT, class First, class... Rest>
void FormatRest(std::basic_string<CharT>& out, const CharT* f, const First& first, const Rest&... rest) {
  FormatDirective directive;
  if (!NextConversion(out, f, directive)) {
    WireMisuse("more arguments than conversions");
    return;
  }
  AppendArgument(out, directive, first);
  FormatRest(out, f, rest...);
}

}  // namespace wire_detail

// Appends to out; may throw std::bad_alloc.
template <class CharT, class... Args>
void WireAppendFormat(std::basic_string<CharT>& out, const CharT* format, const Args&... args) {
  wire_detail::FormatRest(out, format, args...);
}

template <class CharT, class... Args>
std::basic_string<CharT> WireFormat(const CharT* format, const Args&... args) {
  std::basic_string<CharT> out;
  wire_detail::FormatRest(out, format, args...);
  return out;
}
