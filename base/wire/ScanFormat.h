#pragma once
// Scan formats compiled once: WIRE_SCAN_FORMAT("{%d,%d,%d,%d} %n") turns an
// ASCII literal into a directive table while the program compiles, and
// WireScan with it runs that table without reading format text at all.
//
//   WireScan(view, WIRE_SCAN_FORMAT("%lu,%d%n"), &count, &all, &used)
//   WireScan(cursor, WIRE_SCAN_FORMAT("%[^;];"), &field)
//
// The rules are those of WireScan with a format string (see Scanner.h), with
// what can be known before running checked at compile time instead:
// - a format the reader cannot read does not compile;
// - the number of targets and the type of each one against its conversion do
//   not compile when they disagree, and a char array too small for its field
//   width neither; only a WireSpan's capacity is checked when the call runs
//   (kWireScanMisuse, before any input is read);
// - literal characters run as one comparison, white space as one skip ("%%"
//   skips white space before its '%', as a conversion does), and
//   %[^x] with a single stop character searches for it.
// The input is a basic_string_view, a basic_string or a WireCursor of UTF-16.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/wire/Scanner.h"

namespace wire_detail {

enum class Op : unsigned char { Space, Literal, Int, Char, Word, Set, Until, Float, Double, Position };

// Why a format literal does not compile.
enum class FormatError : unsigned char { None, NotAscii, BadWidth, BadConversion, BadLength, OpenSet };

struct Directive {
  Op op = Op::Space;
  bool suppress = false;
  bool shortInt = false;               // %hd %hu
  bool negated = false;                // Set: members are the characters not marked
  int target = -1;                     // index among the targets; -1 for none
  size_t width = 0;                    // 0: none
  size_t at = 0;                       // Literal: first character in the table's pool
  size_t count = 0;                    // Literal: characters to match
  char16_t stop = 0;                   // Until: the one character that ends the field
  uint32_t members[4] = {0, 0, 0, 0};  // Set: characters 0..127 of the set

  constexpr bool Marked(uint32_t c) const { return c < 128 && (members[c >> 5] >> (c & 31) & 1u) != 0; }
};

struct FormatShape {
  size_t directives = 0;
  size_t pool = 0;
  int targets = 0;
  FormatError error = FormatError::None;
};

constexpr bool IsFormatSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }
constexpr bool IsFormatDigit(char c) { return c >= '0' && c <= '9'; }

// Whether c is in the set [first, last) as CharSet::Contains reads it.
constexpr bool SetHas(const char* first, const char* last, char c) {
  bool found = false;
  for (const char* m = first; m != last && !found; ++m) {
    if (last - m > 2 && m[1] == '-' && m[0] <= m[2]) {
      found = c >= m[0] && c <= m[2];
      m += 2;
    } else {
      found = c == *m;
    }
  }
  return found;
}

// One pass over the format: with out and pool null it only measures it.
// The grammar is that of NextScanDirective, on narrow ASCII text.
constexpr FormatShape ParseFormat(const char* f, Directive* out, char16_t* pool, int* targetDirective) {
  FormatShape shape;
  auto fail = [&shape](FormatError error) {
    shape.error = error;
    return shape;
  };
  bool spaceBefore = false;
  while (*f != 0) {
    Directive d;
    if (IsFormatSpace(*f)) {
      while (IsFormatSpace(*f)) ++f;
      d.op = Op::Space;
    } else if (*f == '%' && f[1] == '%' && (shape.directives == 0 || !spaceBefore)) {
      // "%%" skips white space first, as the C library's scanf does.
      d.op = Op::Space;
    } else if (*f != '%' || f[1] == '%') {
      d.op = Op::Literal;
      d.at = shape.pool;
      while (*f != 0 && !IsFormatSpace(*f) && (*f != '%' || (f[1] == '%' && d.count == 0))) {
        if (static_cast<unsigned char>(*f) > 127) return fail(FormatError::NotAscii);
        if (pool != nullptr) pool[shape.pool] = char16_t(*f);
        ++shape.pool;
        ++d.count;
        f += *f == '%' ? 2 : 1;
      }
    } else {
      ++f;
      if (*f == '*') {
        d.suppress = true;
        ++f;
      }
      if (IsFormatDigit(*f)) {
        while (IsFormatDigit(*f)) {
          if (d.width > 100000000) return fail(FormatError::BadWidth);
          d.width = d.width * 10 + size_t(*f++ - '0');
        }
        if (d.width == 0) return fail(FormatError::BadWidth);
      }
      char length = 0;
      if (*f == 'h' || *f == 'l') length = *f++;
      const char c = *f;
      if (c == 0 || static_cast<unsigned char>(c) > 127) return fail(FormatError::BadConversion);
      ++f;
      switch (c) {
        case 'd':
        case 'u':
          d.op = Op::Int;
          d.shortInt = length == 'h';
          break;
        case 'f':
        case 'e':
        case 'g':
        case 'E':
        case 'G':
          if (length == 'h') return fail(FormatError::BadLength);
          d.op = length == 'l' ? Op::Double : Op::Float;
          break;
        case 's':
          if (length == 'h') return fail(FormatError::BadLength);
          d.op = Op::Word;
          break;
        case 'c':
          if (length == 'h') return fail(FormatError::BadLength);
          if (d.width > 1) return fail(FormatError::BadWidth);
          d.op = Op::Char;
          break;
        case 'n':
          if (length != 0) return fail(FormatError::BadLength);
          if (d.width != 0 || d.suppress) return fail(FormatError::BadConversion);
          d.op = Op::Position;
          break;
        case '[': {
          if (length == 'h') return fail(FormatError::BadLength);
          if (*f == '^') {
            d.negated = true;
            ++f;
          }
          const char* first = f;
          if (*f == ']') ++f;
          while (*f != 0 && *f != ']') {
            if (static_cast<unsigned char>(*f) > 127) return fail(FormatError::NotAscii);
            ++f;
          }
          if (*f == 0) return fail(FormatError::OpenSet);
          const char* last = f++;
          if (d.negated && last - first == 1) {
            d.op = Op::Until;
            d.stop = char16_t(*first);
          } else {
            d.op = Op::Set;
            for (int m = 1; m < 128; ++m) {
              if (SetHas(first, last, char(m))) d.members[m >> 5] |= 1u << (m & 31);
            }
          }
          break;
        }
        default:
          return fail(FormatError::BadConversion);
      }
      if (!d.suppress) {
        if (targetDirective != nullptr) targetDirective[shape.targets] = int(shape.directives);
        d.target = shape.targets++;
      }
    }
    spaceBefore = d.op == Op::Space;
    if (out != nullptr) out[shape.directives] = d;
    ++shape.directives;
  }
  return shape;
}

template <size_t N, size_t P, size_t T>
struct FormatTable {
  Directive d[N > 0 ? N : 1] = {};
  char16_t pool[P > 0 ? P : 1] = {};
  int targetDirective[T > 0 ? T : 1] = {};
  FormatShape shape;
};

template <size_t N, size_t P, size_t T>
constexpr FormatTable<N, P, T> CompileFormat(const char* text) {
  FormatTable<N, P, T> table;
  table.shape = ParseFormat(text, table.d, table.pool, table.targetDirective);
  return table;
}

// What a target is, known from its type alone.
enum class TargetKind { Int32, Int16, Char, Size, Float, Double, Array, Span, String, View, None };

template <class CharT, class Arg>
constexpr TargetKind KindOf() {
  using A = std::remove_cv_t<std::remove_reference_t<Arg>>;
  if constexpr (std::is_array_v<std::remove_reference_t<Arg>>) {
    using E = std::remove_extent_t<std::remove_reference_t<Arg>>;
    return std::is_same_v<E, CharT> && std::rank_v<std::remove_reference_t<Arg>> == 1 ? TargetKind::Array
                                                                                      : TargetKind::None;
  } else if constexpr (std::is_same_v<A, WireSpan<CharT>>) {
    return TargetKind::Span;
  } else if constexpr (!std::is_pointer_v<A>) {
    return TargetKind::None;
  } else {
    using P = std::remove_pointer_t<A>;
    if constexpr (std::is_const_v<P> || std::is_volatile_v<P>) {
      return TargetKind::None;
    } else if constexpr (std::is_same_v<P, CharT>) {
      return TargetKind::Char;
    } else if constexpr (std::is_same_v<P, float>) {
      return TargetKind::Float;
    } else if constexpr (std::is_same_v<P, double>) {
      return TargetKind::Double;
    } else if constexpr (std::is_same_v<P, std::basic_string<CharT>>) {
      return TargetKind::String;
    } else if constexpr (std::is_same_v<P, std::basic_string_view<CharT>>) {
      return TargetKind::View;
    } else if constexpr (std::is_same_v<P, size_t>) {
      return TargetKind::Size;
    } else if constexpr (kIsIntegerTarget<P> && sizeof(P) == 4) {
      return TargetKind::Int32;
    } else if constexpr (kIsIntegerTarget<P> && sizeof(P) == 2) {
      return TargetKind::Int16;
    } else {
      return TargetKind::None;
    }
  }
}

template <class Arg>
constexpr size_t ExtentOf() {
  return std::is_array_v<std::remove_reference_t<Arg>> ? std::extent_v<std::remove_reference_t<Arg>> : 0;
}

// The rule of Accepts, for what the types tell.
constexpr bool Fits(const Directive& d, TargetKind k, size_t extent) {
  switch (d.op) {
    case Op::Int:
      return d.shortInt ? (k == TargetKind::Int16 || k == TargetKind::Char) : k == TargetKind::Int32;
    case Op::Float:
      return k == TargetKind::Float;
    case Op::Double:
      return k == TargetKind::Double;
    case Op::Char:
      return k == TargetKind::Char;
    case Op::Position:
      return k == TargetKind::Int32 || k == TargetKind::Size;
    case Op::Word:
    case Op::Set:
    case Op::Until:
      if (k == TargetKind::Array) return extent > 1 && (d.width == 0 || d.width < extent);
      return k == TargetKind::Span || k == TargetKind::String || k == TargetKind::View;
    default:
      return false;
  }
}

template <class CharT>
struct RunState {
  const CharT* begin;
  const CharT* end;
  const CharT* p;
  int assigned;
  ScanStatus status;
};

template <class T>
inline void StoreBits(T* target, uint32_t bits) {
  if constexpr (std::is_enum_v<T>) {
    *target = static_cast<T>(static_cast<std::underlying_type_t<T>>(bits));
  } else {
    *target = static_cast<T>(bits);
  }
}

template <class CharT>
inline void CopyField(CharT* out, const CharT* start, const CharT* stop) {
  const size_t n = size_t(stop - start);
  for (size_t i = 0; i < n; ++i) out[i] = start[i];
  out[n] = 0;
}

template <class CharT, class Arg>
inline void StoreField(Arg& target, const CharT* start, const CharT* stop) {
  constexpr TargetKind k = KindOf<CharT, Arg>();
  if constexpr (k == TargetKind::Array) {
    CopyField(target, start, stop);
  } else if constexpr (k == TargetKind::Span) {
    CopyField(target.data, start, stop);
  } else if constexpr (k == TargetKind::String) {
    target->assign(start, size_t(stop - start));
  } else {
    *target = std::basic_string_view<CharT>(start, size_t(stop - start));
  }
}

// The widest field a text target takes when the format gives no width.
template <class CharT, class Arg>
inline size_t FieldWidth(size_t width, const Arg& target) {
  constexpr TargetKind k = KindOf<CharT, Arg>();
  if (width != 0) return width;
  if constexpr (k == TargetKind::Array) {
    return ExtentOf<Arg>() - 1;
  } else if constexpr (k == TargetKind::Span) {
    return target.capacity - 1;
  } else {
    return 0;
  }
}

// One character of a set that has no member above 127.
template <class CharT>
inline bool InSet(const Directive& d, CharT c) {
  const auto u = static_cast<uint32_t>(c);
  return d.Marked(u) != d.negated;
}

// Runs directive I; false ends the scan (s.status says why).
template <class Table, size_t I, class CharT, class Tuple>
inline bool Step(RunState<CharT>& s, Tuple& targets) {
  constexpr Directive d = Table::kTable.d[I];
  if constexpr (d.op == Op::Space) {
    SkipSpace(s.p, s.end);
    return true;
  } else if constexpr (d.op == Op::Literal) {
    for (size_t k = 0; k < d.count; ++k) {
      const CharT c = At(s.p, s.end);
      if (c != CharT(Table::kTable.pool[d.at + k])) {
        s.status = c == 0 ? ScanStatus::InputEnd : ScanStatus::Mismatch;
        return false;
      }
      ++s.p;
    }
    return true;
  } else if constexpr (d.op == Op::Position) {
    auto& target = std::get<size_t(d.target)>(targets);
    using P = std::remove_pointer_t<std::remove_reference_t<decltype(target)>>;
    if constexpr (std::is_same_v<P, size_t>) {
      *target = size_t(s.p - s.begin);
    } else {
      StoreBits(target, uint32_t(s.p - s.begin));
    }
    return true;
  } else {
    if constexpr (d.op == Op::Int) {
      uint32_t bits = 0;
      s.status = ScanDecimal(s.p, s.end, d.width, bits);
      if constexpr (d.target >= 0) {
        if (s.status == ScanStatus::Ok) StoreBits(std::get<size_t(d.target)>(targets), bits);
      }
    } else if constexpr (d.op == Op::Float || d.op == Op::Double) {
      using Real = std::conditional_t<d.op == Op::Double, double, float>;
      Real value = 0;
      s.status = ScanReal(s.p, s.end, d.width, value);
      if constexpr (d.target >= 0) {
        if (s.status == ScanStatus::Ok) *std::get<size_t(d.target)>(targets) = value;
      }
    } else if constexpr (d.op == Op::Char) {
      const CharT c = At(s.p, s.end);
      if (c == 0) {
        s.status = ScanStatus::InputEnd;
      } else {
        ++s.p;
        if constexpr (d.target >= 0) *std::get<size_t(d.target)>(targets) = c;
      }
    } else {
      size_t width = d.width;
      if constexpr (d.target >= 0) width = FieldWidth<CharT>(d.width, std::get<size_t(d.target)>(targets));
      const CharT* start = s.p;
      if constexpr (d.op == Op::Word) {
        s.status = ScanWord(s.p, s.end, width, start);
      } else if (At(s.p, s.end) == 0) {
        s.status = ScanStatus::InputEnd;
      } else {
        const size_t left = size_t(s.end - s.p);
        const CharT* const stop = width != 0 && width < left ? s.p + width : s.end;
        const CharT* q = s.p;
        if constexpr (d.op == Op::Until) {
          while (q != stop && *q != CharT(d.stop) && *q != 0) ++q;
        } else {
          while (q != stop && *q != 0 && InSet(d, *q)) ++q;
        }
        s.status = q == s.p ? ScanStatus::Mismatch : ScanStatus::Ok;
        s.p = q;
      }
      if constexpr (d.target >= 0) {
        if (s.status == ScanStatus::Ok) StoreField(std::get<size_t(d.target)>(targets), start, s.p);
      }
    }
    if (s.status != ScanStatus::Ok) return false;
    if constexpr (d.target >= 0) ++s.assigned;
    return true;
  }
}

template <class Table, class CharT, class Tuple, size_t... I>
inline void RunSteps(RunState<CharT>& s, Tuple& targets, std::index_sequence<I...>) {
  (void)(Step<Table, I>(s, targets) && ...);
}

// A WireSpan's capacity is known only when the call runs.
template <class Table, class CharT, class Arg>
inline bool SpanFits(int target, const Arg& arg) {
  if constexpr (KindOf<CharT, Arg>() == TargetKind::Span) {
    const size_t width = Table::kTable.d[Table::kTable.targetDirective[target]].width;
    return arg.capacity > 1 && (width == 0 || width < arg.capacity);
  } else {
    (void)target;
    return true;
  }
}

template <class Table, class CharT, class... Targets, size_t... I>
constexpr bool TargetsFit(std::index_sequence<I...>) {
  return (Fits(Table::kTable.d[Table::kTable.targetDirective[I]], KindOf<CharT, Targets>(), ExtentOf<Targets>()) &&
          ...);
}

template <class Table, class CharT, class... Targets>
int RunCompiled(const CharT* begin, const CharT* end, const CharT** stop, Targets&&... targets) {
  static_assert(sizeof(CharT) == 2, "the wire text is UTF-16");
  static_assert(Table::kTable.shape.targets == int(sizeof...(Targets)),
                "WireScan: the number of targets is not the number of conversions");
  static_assert(TargetsFit<Table, CharT, Targets...>(std::index_sequence_for<Targets...>()),
                "WireScan: a target does not fit its conversion");
  {
    int index = 0;
    const bool spansFit = ((SpanFits<Table, CharT>(index++, targets)) && ... && true);
    if (!spansFit) {
      WireMisuse("WireScan: a WireSpan is too small for its field");
      return kWireScanMisuse;
    }
  }
  RunState<CharT> s{begin, end, begin, 0, ScanStatus::Ok};
  std::tuple<Targets&...> refs(targets...);
  RunSteps<Table>(s, refs, std::make_index_sequence<Table::kTable.shape.directives>());
  if (s.status == ScanStatus::InputEnd && s.assigned == 0) return kWireScanEof;
  if (s.status == ScanStatus::Ok && stop != nullptr) *stop = s.p;
  return s.assigned;
}

}  // namespace wire_detail

// The type WIRE_SCAN_FORMAT yields: Text::Get() is the literal, and kTable
// its directives, made while compiling.
template <class Text>
struct WireScanFormat {
  static constexpr wire_detail::FormatShape kShape = wire_detail::ParseFormat(Text::Get(), nullptr, nullptr, nullptr);
  static_assert(kShape.error != wire_detail::FormatError::NotAscii, "WIRE_SCAN_FORMAT: a scan format is ASCII");
  static_assert(kShape.error != wire_detail::FormatError::BadWidth, "WIRE_SCAN_FORMAT: a width that cannot be");
  static_assert(kShape.error != wire_detail::FormatError::BadLength, "WIRE_SCAN_FORMAT: h or l where it cannot be");
  static_assert(kShape.error != wire_detail::FormatError::BadConversion, "WIRE_SCAN_FORMAT: no such conversion");
  static_assert(kShape.error != wire_detail::FormatError::OpenSet, "WIRE_SCAN_FORMAT: %[ without its ]");
  static constexpr auto kTable =
      wire_detail::CompileFormat<kShape.directives, kShape.pool, size_t(kShape.targets)>(Text::Get());
  static constexpr const char* Source() { return Text::Get(); }
};

// Whether WireScan with format F takes targets of these types: used by the
// compile-time checks, and by tests that show what does not compile.
template <class F, class CharT, class... Targets>
constexpr bool WireScanTakes() {
  if constexpr (F::kTable.shape.targets != int(sizeof...(Targets))) {
    return false;
  } else {
    return wire_detail::TargetsFit<F, CharT, Targets...>(std::index_sequence_for<Targets...>());
  }
}

#define WIRE_SCAN_FORMAT(text)                            \
  ([] {                                                   \
    struct WireFormatText {                               \
      static constexpr const char* Get() { return text; } \
    };                                                    \
    return ::WireScanFormat<WireFormatText>();            \
  }())

template <class CharT, class Text, class... Targets>
int WireScan(std::basic_string_view<CharT> input, WireScanFormat<Text>, Targets&&... targets) {
  return wire_detail::RunCompiled<WireScanFormat<Text>>(input.data(), input.data() + input.size(),
                                                        static_cast<const CharT**>(nullptr), targets...);
}

template <class CharT, class Text, class... Targets>
int WireScan(const std::basic_string<CharT>& input, WireScanFormat<Text> format, Targets&&... targets) {
  return WireScan(std::basic_string_view<CharT>(input), format, std::forward<Targets>(targets)...);
}

// From the cursor's position (%n counts from there); the cursor moves past
// the text read only when the whole format matched.
template <class CharT, class Text, class... Targets>
int WireScan(WireCursor<CharT>& cursor, WireScanFormat<Text>, Targets&&... targets) {
  const CharT* stop = nullptr;
  const int result = wire_detail::RunCompiled<WireScanFormat<Text>>(cursor.Here(), cursor.End(), &stop, targets...);
  if (stop != nullptr) cursor.Advance(size_t(stop - cursor.Here()));
  return result;
}
