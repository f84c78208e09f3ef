#pragma once
// Reading the controller's answers: a cursor over a bounded UTF-16 range and a
// scanf-style reader on top of it.
//
// The answers are BSTRs read by length, so nothing here relies on a
// terminator, and nothing reads past the end of the range. A NUL character
// inside the range ends the input, as it would for the C library reading the
// same text.
//
// Rules the answer grammars depend on, kept as scanf keeps them:
// - %d %ld %u %lu skip white space and take an optional sign and decimal
//   digits. All four store 32 bits; the value wraps modulo 2^32, as the
//   Windows C runtime does for a 32-bit long: "-1" read with %lu is
//   0xFFFFFFFF, "4294967297" read with %d is 1. No saturation.
// - %s skips white space and takes a word; %[set] takes at least one
//   character of the set; %c takes one character as it is.
// - %f %e %g (float) and %lf %le %lg (double) take the longest decimal number
//   (sign, digits, point, exponent) and round it correctly; an 'e' without
//   exponent digits is left in the input ("100ergs" reads 100 and stops at
//   'e'). inf, nan and hex forms are not numbers on the wire.
// - A white-space character in the format matches any white space, none
//   included; any other character must match exactly; "%%" skips white space
//   and matches '%'; %n stores the position and is not counted.
// - White space is the ASCII set: blank, tab, LF, VT, FF, CR.
//
// WireScan returns the number of assigned conversions; -1 (kWireScanEof) when
// the input ends before the first assignment; kWireScanMisuse for a bad
// format or a target that does not fit its conversion (checked before any
// input is read or any target written).
//
// Targets: any 4-byte integer or enum for %d/%u (two-byte ones with %hd/%hu),
// float* / double*, CharT* for %c, int* or size_t* for %n, and for %s/%[:
//   CharT (&)[N]       at most N-1 characters and a terminator; without a
//                      width the field stops at N-1 (the rest stays in the
//                      input), a width above N-1 or N below 2 is a misuse;
//   WireSpan<CharT>    the same over a buffer of a given capacity;
//   std::basic_string<CharT>*       a copy (may throw std::bad_alloc);
//   std::basic_string_view<CharT>*  the characters in the input itself.
// Raw CharT* is refused for strings: it carries no bound.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/wire/Misuse.h"

template <class T>
struct WireIdentity {
  using type = T;
};
template <class T>
using WireIdentityT = typename WireIdentity<T>::type;

constexpr int kWireScanEof = -1;
constexpr int kWireScanMisuse = -2;

// A caller-owned buffer for %s / %[: capacity counts the terminator.
template <class CharT>
struct WireSpan {
  CharT* data;
  size_t capacity;
};

namespace wire_detail {

template <class CharT>
constexpr bool IsSpace(CharT c) {
  return c == CharT(' ') || (c >= CharT(9) && c <= CharT(13));
}
template <class CharT>
constexpr bool IsDigit(CharT c) {
  return c >= CharT('0') && c <= CharT('9');
}

// The end of the range and a NUL character look the same to every reader.
template <class CharT>
inline CharT At(const CharT* p, const CharT* end) {
  return p == end ? CharT(0) : *p;
}

// Mismatch: the input has the wrong character. InputEnd: it ended first.
enum class ScanStatus { Ok, Mismatch, InputEnd };

constexpr size_t kNoWidth = std::numeric_limits<size_t>::max();
inline size_t Limit(size_t width) { return width == 0 ? kNoWidth : width; }

// Inlined into every compiled %d: an answer list is mostly numbers, and the
// call alone cost as much as reading a short number.
#if defined(__GNUC__)
#define WIRE_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define WIRE_ALWAYS_INLINE inline
#endif

template <class CharT>
WIRE_ALWAYS_INLINE void SkipSpace(const CharT*& p, const CharT* end) {
  while (p != end && IsSpace(*p)) ++p;
}

template <class CharT>
WIRE_ALWAYS_INLINE ScanStatus ScanDecimal(const CharT*& p, const CharT* end, size_t width, uint32_t& bits) {
  SkipSpace(p, end);
  const CharT* q = p;
  size_t limit = Limit(width);
  CharT c = At(q, end);
  if (c == 0) return ScanStatus::InputEnd;
  bool negative = false;
  if (c == CharT('+') || c == CharT('-')) {
    negative = c == CharT('-');
    ++q;
    --limit;
  }
  const CharT* digits = q;
  uint32_t value = 0;
  while (limit > 0 && IsDigit(c = At(q, end))) {
    value = value * 10u + uint32_t(c - CharT('0'));
    ++q;
    --limit;
  }
  if (q == digits) return ScanStatus::Mismatch;
  bits = negative ? 0u - value : value;
  p = q;
  return ScanStatus::Ok;
}

// Significant digits kept for conversion. Any decimal number with more digits
// rounds like its first 800 followed by one non-zero digit (a halfway point
// between two doubles has at most 767 significant digits), so a fixed buffer
// gives exact results for any length of input.
constexpr size_t kMaxFloatDigits = 800;

template <class CharT, class Real>
ScanStatus ScanReal(const CharT*& p, const CharT* end, size_t width, Real& out) {
  SkipSpace(p, end);
  const CharT* q = p;
  size_t limit = Limit(width);
  CharT c = At(q, end);
  if (c == 0) return ScanStatus::InputEnd;
  bool negative = false;
  if (c == CharT('+') || c == CharT('-')) {
    negative = c == CharT('-');
    ++q;
    --limit;
  }
  char digits[kMaxFloatDigits + 2 + 24];
  size_t count = 0;
  bool sticky = false;
  bool anyDigit = false;
  int64_t exponent = 0;  // value = digits * 10^exponent
  auto takeDigit = [&](CharT d, bool fraction) {
    anyDigit = true;
    if (count == 0 && d == CharT('0')) {
      if (fraction) --exponent;
      return;
    }
    if (count < kMaxFloatDigits) {
      digits[count++] = char(d);
      if (fraction) --exponent;
    } else {
      if (d != CharT('0')) sticky = true;
      if (!fraction) ++exponent;
    }
  };
  while (limit > 0 && IsDigit(c = At(q, end))) {
    takeDigit(c, false);
    ++q;
    --limit;
  }
  if (limit > 0 && At(q, end) == CharT('.')) {
    ++q;
    --limit;
    while (limit > 0 && IsDigit(c = At(q, end))) {
      takeDigit(c, true);
      ++q;
      --limit;
    }
  }
  if (!anyDigit) return ScanStatus::Mismatch;
  if (limit > 0 && (At(q, end) == CharT('e') || At(q, end) == CharT('E'))) {
    const CharT* r = q + 1;
    size_t left = limit - 1;
    bool expNegative = false;
    if (left > 0 && (At(r, end) == CharT('+') || At(r, end) == CharT('-'))) {
      expNegative = At(r, end) == CharT('-');
      ++r;
      --left;
    }
    if (left > 0 && IsDigit(At(r, end))) {
      int64_t e = 0;
      while (left > 0 && IsDigit(c = At(r, end))) {
        if (e < 1000000000) e = e * 10 + (c - CharT('0'));
        ++r;
        --left;
      }
      exponent += expNegative ? -e : e;
      q = r;
    }
  }
  p = q;
  Real value = 0;
  if (count > 0) {
    if (sticky) {
      digits[count++] = '1';
      --exponent;
    }
    const int64_t shown = exponent < -2000000000 ? -2000000000 : exponent > 2000000000 ? 2000000000 : exponent;
    digits[count] = 'e';
    const auto written = std::to_chars(digits + count + 1, digits + sizeof(digits), shown);
    const auto parsed = std::from_chars(digits, written.ptr, value, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
      // Too large or too small to show: the magnitude of the leading digit says which.
      value = int64_t(count) + exponent > 0 ? std::numeric_limits<Real>::infinity() : Real(0);
    }
  }
  out = negative ? -value : value;
  return ScanStatus::Ok;
}

template <class CharT>
ScanStatus ScanWord(const CharT*& p, const CharT* end, size_t width, const CharT*& start) {
  SkipSpace(p, end);
  if (At(p, end) == 0) return ScanStatus::InputEnd;
  start = p;
  size_t limit = Limit(width);
  CharT c;
  while (limit > 0 && (c = At(p, end)) != 0 && !IsSpace(c)) {
    ++p;
    --limit;
  }
  return ScanStatus::Ok;
}

// The members of a %[...] set, pointing into the format.
template <class CharT>
struct CharSet {
  const CharT* first = nullptr;
  const CharT* last = nullptr;
  bool negated = false;

  // "a-z" is a range wherever it stands; a '-' first or last is itself.
  bool Contains(CharT c) const {
    bool found = false;
    for (const CharT* m = first; m != last && !found; ++m) {
      if (last - m > 2 && m[1] == CharT('-') && m[0] <= m[2]) {
        found = c >= m[0] && c <= m[2];
        m += 2;
      } else {
        found = c == *m;
      }
    }
    return found != negated;
  }
};

template <class CharT>
ScanStatus ScanSet(const CharT*& p, const CharT* end, size_t width, const CharSet<CharT>& set, const CharT*& start) {
  CharT c = At(p, end);
  if (c == 0) return ScanStatus::InputEnd;
  start = p;
  if (set.negated && set.last - set.first == 1) {
    // %[^x]: a search for x (or the NUL that ends the input).
    const CharT stop = *set.first;
    const CharT* const limit = width != 0 && width < size_t(end - p) ? p + width : end;
    while (p != limit && *p != stop && *p != 0) ++p;
    return p == start ? ScanStatus::Mismatch : ScanStatus::Ok;
  }
  size_t limit = Limit(width);
  while (limit > 0 && (c = At(p, end)) != 0 && set.Contains(c)) {
    ++p;
    --limit;
  }
  return p == start ? ScanStatus::Mismatch : ScanStatus::Ok;
}

}  // namespace wire_detail

// A read position in a bounded UTF-16 range. Every Read leaves the cursor
// where it was when it fails.
template <class CharT>
class WireCursor {
  static_assert(sizeof(CharT) == 2, "the wire text is UTF-16");

 public:
  using View = std::basic_string_view<CharT>;

  WireCursor() = default;
  explicit WireCursor(View text) : m_begin(text.data()), m_pos(text.data()), m_end(text.data() + text.size()) {}
  WireCursor(const CharT* begin, const CharT* end) : m_begin(begin), m_pos(begin), m_end(end) {}

  // Characters consumed since the start of the range.
  size_t Position() const { return size_t(m_pos - m_begin); }
  const CharT* Here() const { return m_pos; }
  const CharT* End() const { return m_end; }
  // The unread rest, to the end of the range.
  View Rest() const { return View(m_pos, size_t(m_end - m_pos)); }
  bool AtEnd() const { return wire_detail::At(m_pos, m_end) == 0; }
  // The next character; 0 at the end.
  CharT Peek() const { return wire_detail::At(m_pos, m_end); }
  void Advance(size_t count) { m_pos += count < size_t(m_end - m_pos) ? count : size_t(m_end - m_pos); }
  void Seek(size_t position) {
    m_pos = m_begin + (position < size_t(m_end - m_begin) ? position : size_t(m_end - m_begin));
  }

  // A blank in a format.
  void SkipSpace() { wire_detail::SkipSpace(m_pos, m_end); }
  bool StartsWith(View text) const { return Rest().substr(0, text.size()) == text; }
  bool Literal(CharT c) {
    if (m_pos == m_end || *m_pos != c || c == 0) return false;
    ++m_pos;
    return true;
  }
  bool Literal(View text) {
    if (!StartsWith(text)) return false;
    m_pos += text.size();
    return true;
  }

  // %d / %ld (and %u / %lu through the unsigned overload); width 0 = none.
  bool ReadInt32(int32_t& value, size_t width = 0) {
    uint32_t bits = 0;
    if (!ReadBits(bits, width)) return false;
    value = int32_t(bits);
    return true;
  }
  bool ReadUInt32(uint32_t& value, size_t width = 0) { return ReadBits(value, width); }
  bool ReadDouble(double& value, size_t width = 0) {
    return Commit(wire_detail::ScanReal(m_next = m_pos, m_end, width, value));
  }
  bool ReadFloat(float& value, size_t width = 0) {
    return Commit(wire_detail::ScanReal(m_next = m_pos, m_end, width, value));
  }
  // %s: skips white space, then one to width non-white characters.
  bool ReadWord(View& word, size_t width = 0) {
    const CharT* start = nullptr;
    if (!Commit(wire_detail::ScanWord(m_next = m_pos, m_end, width, start))) return false;
    word = View(start, size_t(m_pos - start));
    return true;
  }
  // %[^stop]: one to width characters other than stop.
  bool ReadUntil(View& field, CharT stop, size_t width = 0) {
    wire_detail::CharSet<CharT> set{&stop, &stop + 1, true};
    const CharT* start = nullptr;
    if (!Commit(wire_detail::ScanSet(m_next = m_pos, m_end, width, set, start))) return false;
    field = View(start, size_t(m_pos - start));
    return true;
  }
  // %c: the next character, white space included.
  bool ReadChar(CharT& c) {
    if (AtEnd()) return false;
    c = *m_pos++;
    return true;
  }

 private:
  bool ReadBits(uint32_t& bits, size_t width) {
    return Commit(wire_detail::ScanDecimal(m_next = m_pos, m_end, width, bits));
  }
  bool Commit(wire_detail::ScanStatus status) {
    if (status != wire_detail::ScanStatus::Ok) return false;
    m_pos = m_next;
    return true;
  }

  const CharT* m_begin = nullptr;
  const CharT* m_pos = nullptr;
  const CharT* m_end = nullptr;
  const CharT* m_next = nullptr;
};

namespace wire_detail {

// One target of WireScan with its type erased.
template <class CharT>
struct ScanTarget {
  enum class Kind { Int32, Int16, Char, Size, Float, Double, Buffer, String, View };
  Kind kind;
  void* ptr;
  size_t capacity;  // Buffer: characters, terminator included
  void (*storeInteger)(void*, uint32_t);
};

template <class T>
void StoreInteger(void* target, uint32_t bits) {
  if constexpr (std::is_enum_v<T>) {
    using Base = std::underlying_type_t<T>;
    *static_cast<T*>(target) = static_cast<T>(static_cast<Base>(bits));
  } else {
    *static_cast<T*>(target) = static_cast<T>(bits);
  }
}

template <class T>
constexpr bool kIsIntegerTarget = (std::is_integral_v<T> || std::is_enum_v<T>)&&!std::is_same_v<T, bool>;

template <class CharT, class Arg>
ScanTarget<CharT> MakeScanTarget(Arg&& arg) {
  using Target = ScanTarget<CharT>;
  using K = typename Target::Kind;
  using A = std::remove_reference_t<Arg>;
  if constexpr (std::is_array_v<A>) {
    static_assert(std::is_same_v<std::remove_extent_t<A>, CharT> && std::rank_v<A> == 1,
                  "a string target must be an array of the text's character type");
    return Target{K::Buffer, arg, std::extent_v<A>, nullptr};
  } else if constexpr (std::is_same_v<std::remove_cv_t<A>, WireSpan<CharT>>) {
    return Target{K::Buffer, arg.data, arg.capacity, nullptr};
  } else {
    static_assert(std::is_pointer_v<std::decay_t<A>>, "a scan target is a pointer, an array or a WireSpan");
    using P = std::remove_pointer_t<std::decay_t<A>>;
    static_assert(!std::is_const_v<P>, "a scan target must be writable");
    void* ptr = const_cast<void*>(static_cast<const volatile void*>(arg));
    if constexpr (std::is_same_v<P, CharT>) {
      return Target{K::Char, ptr, 0, &StoreInteger<P>};
    } else if constexpr (std::is_same_v<P, float>) {
      return Target{K::Float, ptr, 0, nullptr};
    } else if constexpr (std::is_same_v<P, double>) {
      return Target{K::Double, ptr, 0, nullptr};
    } else if constexpr (std::is_same_v<P, std::basic_string<CharT>>) {
      return Target{K::String, ptr, 0, nullptr};
    } else if constexpr (std::is_same_v<P, std::basic_string_view<CharT>>) {
      return Target{K::View, ptr, 0, nullptr};
    } else if constexpr (std::is_same_v<P, size_t>) {
      return Target{K::Size, ptr, 0, nullptr};
    } else {
      static_assert(kIsIntegerTarget<P> && (sizeof(P) == 4 || sizeof(P) == 2),
                    "no scan conversion stores this type; %d and %u store 32 bits");
      return Target{sizeof(P) == 4 ? K::Int32 : K::Int16, ptr, 0, &StoreInteger<P>};
    }
  }
}

template <class CharT>
struct ScanDirective {
  // Percent: "%%", which skips white space (as conversions do) and then matches '%'.
  enum class Kind { End, Space, Literal, Percent, Convert };
  Kind kind = Kind::End;
  CharT literal = 0;
  bool suppress = false;
  size_t width = 0;
  char length = 0;  // 0, 'h' or 'l'
  char conversion = 0;
  CharSet<CharT> set;
};

// Steps over one directive of the format; false for a format we cannot read.
template <class CharT>
bool NextScanDirective(const CharT*& f, ScanDirective<CharT>& d) {
  using K = typename ScanDirective<CharT>::Kind;
  // Only the fields of the kind found are set: the reader looks at no others.
  if (*f == 0) {
    d.kind = K::End;
    return true;
  }
  if (IsSpace(*f)) {
    while (IsSpace(*f)) ++f;
    d.kind = K::Space;
    return true;
  }
  if (*f != CharT('%') || f[1] == CharT('%')) {
    d.kind = *f == CharT('%') ? K::Percent : K::Literal;
    d.literal = *f;
    f += *f == CharT('%') ? 2 : 1;
    return true;
  }
  ++f;
  d.kind = K::Convert;
  d.suppress = false;
  d.width = 0;
  d.length = 0;
  if (*f == CharT('*')) {
    d.suppress = true;
    ++f;
  }
  if (IsDigit(*f)) {
    while (IsDigit(*f)) {
      if (d.width > 100000000) return false;
      d.width = d.width * 10 + size_t(*f++ - CharT('0'));
    }
    if (d.width == 0) return false;
  }
  if (*f == CharT('h') || *f == CharT('l')) d.length = char(*f++);
  const CharT c = *f;
  if (c == 0 || c > CharT(127)) return false;
  d.conversion = char(c);
  ++f;
  switch (d.conversion) {
    case 'd':
    case 'u':
      return true;
    case 'f':
    case 'e':
    case 'g':
    case 'E':
    case 'G':
      return d.length != 'h';
    case 's':
    case 'c':
      return d.length != 'h' && (d.conversion != 'c' || d.width <= 1);
    case 'n':
      return d.length == 0 && d.width == 0 && !d.suppress;
    case '[': {
      if (d.length == 'h') return false;
      d.set.negated = false;
      if (*f == CharT('^')) {
        d.set.negated = true;
        ++f;
      }
      d.set.first = f;
      if (*f == CharT(']')) ++f;
      while (*f != 0 && *f != CharT(']')) ++f;
      if (*f == 0) return false;
      d.set.last = f++;
      return true;
    }
    default:
      return false;
  }
}

template <class CharT>
bool Accepts(const ScanDirective<CharT>& d, const ScanTarget<CharT>& t) {
  using K = typename ScanTarget<CharT>::Kind;
  switch (d.conversion) {
    case 'd':
    case 'u':
      return d.length == 'h' ? (t.kind == K::Int16 || t.kind == K::Char) : t.kind == K::Int32;
    case 'f':
    case 'e':
    case 'g':
    case 'E':
    case 'G':
      return t.kind == (d.length == 'l' ? K::Double : K::Float);
    case 'c':
      return t.kind == K::Char;
    case 'n':
      return t.kind == K::Int32 || t.kind == K::Size;
    case 's':
    case '[':
      // A field needs room for one character and the terminator.
      if (t.kind == K::Buffer) return t.capacity > 1 && (d.width == 0 || d.width < t.capacity);
      return t.kind == K::String || t.kind == K::View;
    default:
      return false;
  }
}

template <class CharT>
void StoreText(const ScanTarget<CharT>& t, const CharT* start, const CharT* stop) {
  using K = typename ScanTarget<CharT>::Kind;
  const size_t n = size_t(stop - start);
  if (t.kind == K::Buffer) {
    CharT* out = static_cast<CharT*>(t.ptr);
    for (size_t i = 0; i < n; ++i) out[i] = start[i];
    out[n] = 0;
  } else if (t.kind == K::String) {
    static_cast<std::basic_string<CharT>*>(t.ptr)->assign(start, n);
  } else {
    *static_cast<std::basic_string_view<CharT>*>(t.ptr) = std::basic_string_view<CharT>(start, n);
  }
}

// The untyped core of WireScan. *stop is set only when the whole format matched.
template <class CharT>
int Scan(const CharT* begin, const CharT* end, const CharT* format, const ScanTarget<CharT>* targets,
         size_t targetCount, const CharT** stop) {
  using DK = typename ScanDirective<CharT>::Kind;
  using TK = typename ScanTarget<CharT>::Kind;
  ScanDirective<CharT> d;

  // The check keeps the first directives it reads, so that the run reads the
  // format text again only past them. Left uninitialised: filled as read.
  constexpr size_t kKept = 32;
  union Slot {
    ScanDirective<CharT> d;
    Slot() {}
  } kept[kKept];
  size_t keptCount = 0;
  const CharT* resume = format;

  // Check the whole format against the targets before touching anything.
  {
    const CharT* f = format;
    size_t next = 0;
    for (;;) {
      if (!NextScanDirective(f, d)) {
        WireMisuse("WireScan: bad format");
        return kWireScanMisuse;
      }
      if (d.kind == DK::End) break;
      if (keptCount < kKept) {
        kept[keptCount++].d = d;
        resume = f;
      }
      if (d.kind != DK::Convert || d.suppress) continue;
      if (next == targetCount) {
        WireMisuse("WireScan: fewer targets than conversions");
        return kWireScanMisuse;
      }
      if (!Accepts(d, targets[next++])) {
        WireMisuse("WireScan: target does not fit its conversion");
        return kWireScanMisuse;
      }
    }
    if (next != targetCount) {
      WireMisuse("WireScan: more targets than conversions");
      return kWireScanMisuse;
    }
  }

  const CharT* p = begin;
  const CharT* f = resume;
  size_t run = 0;
  const ScanTarget<CharT>* target = targets;
  int assigned = 0;
  ScanStatus status = ScanStatus::Ok;
  for (;;) {
    if (run < keptCount) {
      d = kept[run++].d;
    } else {
      NextScanDirective(f, d);
    }
    if (d.kind == DK::End) break;
    if (d.kind == DK::Space) {
      SkipSpace(p, end);
      continue;
    }
    if (d.kind == DK::Literal || d.kind == DK::Percent) {
      if (d.kind == DK::Percent) SkipSpace(p, end);
      const CharT c = At(p, end);
      status = c == 0 ? ScanStatus::InputEnd : c != d.literal ? ScanStatus::Mismatch : ScanStatus::Ok;
      if (status != ScanStatus::Ok) break;
      ++p;
      continue;
    }
    const ScanTarget<CharT>* t = d.suppress ? nullptr : target++;
    switch (d.conversion) {
      case 'n':
        if (t->kind == TK::Size) {
          *static_cast<size_t*>(t->ptr) = size_t(p - begin);
        } else {
          t->storeInteger(t->ptr, uint32_t(p - begin));
        }
        continue;
      case 'd':
      case 'u': {
        uint32_t bits = 0;
        status = ScanDecimal(p, end, d.width, bits);
        if (status == ScanStatus::Ok && t != nullptr) t->storeInteger(t->ptr, bits);
        break;
      }
      case 'c': {
        const CharT c = At(p, end);
        status = c == 0 ? ScanStatus::InputEnd : ScanStatus::Ok;
        if (status == ScanStatus::Ok) {
          ++p;
          if (t != nullptr) *static_cast<CharT*>(t->ptr) = c;
        }
        break;
      }
      case 's':
      case '[': {
        size_t width = d.width;
        if (t != nullptr && t->kind == TK::Buffer && width == 0) width = t->capacity - 1;
        const CharT* start = nullptr;
        status = d.conversion == 's' ? ScanWord(p, end, width, start) : ScanSet(p, end, width, d.set, start);
        if (status == ScanStatus::Ok && t != nullptr) StoreText(*t, start, p);
        break;
      }
      default:
        if (d.length == 'l') {
          double value = 0;
          status = ScanReal(p, end, d.width, value);
          if (status == ScanStatus::Ok && t != nullptr) *static_cast<double*>(t->ptr) = value;
        } else {
          float value = 0;
          status = ScanReal(p, end, d.width, value);
          if (status == ScanStatus::Ok && t != nullptr) *static_cast<float*>(t->ptr) = value;
        }
        break;
    }
    if (status != ScanStatus::Ok) break;
    if (t != nullptr) ++assigned;
  }
  if (status == ScanStatus::InputEnd && assigned == 0) return kWireScanEof;
  if (status == ScanStatus::Ok && stop != nullptr) *stop = p;
  return assigned;
}

}  // namespace wire_detail

// Reads input with a scanf format; see the rules at the top of this file.
// %n counts from the start of input.
template <class CharT, class... Targets>
int WireScan(WireIdentityT<std::basic_string_view<CharT>> input, const CharT* format, Targets&&... targets) {
  static_assert(sizeof(CharT) == 2, "the wire text is UTF-16");
  const std::array<wire_detail::ScanTarget<CharT>, sizeof...(Targets)> erased{
      {wire_detail::MakeScanTarget<CharT>(std::forward<Targets>(targets))...}};
  return wire_detail::Scan(input.data(), input.data() + input.size(), format, erased.data(), erased.size(),
                           static_cast<const CharT**>(nullptr));
}

// The same from the cursor's position (%n counts from there). The cursor moves
// past the text read only when the whole format matched; otherwise it stays.
template <class CharT, class... Targets>
int WireScan(WireCursor<CharT>& cursor, const CharT* format, Targets&&... targets) {
  const std::array<wire_detail::ScanTarget<CharT>, sizeof...(Targets)> erased{
      {wire_detail::MakeScanTarget<CharT>(std::forward<Targets>(targets))...}};
  const CharT* stop = nullptr;
  const int result = wire_detail::Scan(cursor.Here(), cursor.End(), format, erased.data(), erased.size(), &stop);
  if (stop != nullptr) cursor.Advance(size_t(stop - cursor.Here()));
  return result;
}

// The same reader with formats compiled once: WIRE_SCAN_FORMAT.
#include "base/wire/ScanFormat.h"
