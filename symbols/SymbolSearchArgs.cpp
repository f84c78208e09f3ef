// The argument strings of the symbol searches.
#include "symbols/SymbolSearchArgs.h"

#include "base/com/EnumValue.h"
#include "base/wire/Formatter.h"
#include "core/wire/Positions.h"

namespace {

// CheckSymbolSearchProperties accepts output values from 0 up to and including this one.
constexpr LONG kMaxOutputLevel = 15;
// FormatSymbolSearchProperties sends no -Output item for this level, so a string without the item
// stands for it.
constexpr LONG kDefaultOutputLevel = RobSymbolSearchOutput_NoProps;

// Any nonzero char counts as set. The bool result matters to the sums below: 2 * IsSet(5) adds 2,
// where the raw char would add 10.
bool IsSet(char flag) { return flag != 0; }

// A category sent as one number: all flags set is the default and not sent.
void Category(const OLECHAR* format, int value, int all, Utf16String& out) {
  // No flags set is still sent, as 0: with installed and builtin both clear the item is "-PdfCat 0
  // ", while 3 appends nothing.
  if (value != all) out += WireFormat(format, value);
}

const Utf16View kTypeUrlPrefix = OLESTR("KORVO/");

// The comparison is case-sensitive. A text shorter than the prefix is safe to pass, since substr
// stops at its end and the shorter piece compares unequal.
bool IsTypeUrl(Utf16View dataType) { return dataType.substr(0, kTypeUrlPrefix.size()) == kTypeUrlPrefix; }

}  // namespace

CStatus CheckSymbolSearchProperties(const RobSymbolSearchProperties& props) {
  const LONG output = EnumValue(props.output);
  // The unsigned comparison refuses both ends at once: -1 becomes 4294967295, which is above 15.
  if (static_cast<ULONG>(output) > static_cast<ULONG>(kMaxOutputLevel)) {
    return Fault(E_INVALIDARG, OLESTR("CheckSymbolSearchProperties. Unknown desired search output %d"), output);
  }
  const LONG method = EnumValue(props.searchMethod);
  if (method != RobSymbolSearchMethod_Block && method != RobSymbolSearchMethod_Scope &&
      method != RobSymbolSearchMethod_Stack) {
    return Fault(E_INVALIDARG, OLESTR("CheckSymbolSearchProperties. Unknown search method: %d"), method);
  }
  // Zero passes here and is the value that FormatSymbolSearchProperties leaves out.
  if (props.stackFrame < 0) {
    return Fault(E_INVALIDARG, OLESTR("CRobSymbolSearch::CheckSymbolSearchProperties. Invalid stackFrame: %d"),
                 props.stackFrame);
  }
  return Ok();
}

size_t FormatSymbolSearchProperties(const RobSymbolSearchProperties& props, Utf16String& out) {
  // The string may already hold the mark and count, so the return value is the growth, not the
  // final size.
  const size_t before = out.size();
  const LONG method = EnumValue(props.searchMethod);
  if (method != RobSymbolSearchMethod_Block) out += WireFormat(OLESTR("-View %d "), method);
  if (props.pos.line != 0 || props.pos.col != 0) {
    out += WireFormat(OLESTR("-Pos %d,%d "), WireNumber(props.pos.line), WireNumber(props.pos.col));
  }
  // Cutting at the null comes before the emptiness test, so a URL that starts with a null sends no
  // -URL item.
  const Utf16View block = UpToNull(BstrView(props.blockURL));
  if (!block.empty()) out += WireFormat(OLESTR("-URL %s "), block);
  if (props.stackFrame != 0) out += WireFormat(OLESTR("-Stack %d "), props.stackFrame);
  if (IsSet(props.recursive)) out += OLESTR("-Recursive ");
  const LONG output = EnumValue(props.output);
  if (output != kDefaultOutputLevel) out += WireFormat(OLESTR("-Output %d "), output);
  if (IsSet(props.aliasEqualToBase)) out += OLESTR("-EqAli ");
  if (IsSet(props.equalInReferenceContext)) out += OLESTR("-EqRef ");
  // The first flag weighs 2 and the second 1: installed alone gives "-PdfCat 2 ", builtin alone 1,
  // and both give 3, which is not sent.
  const int category = 2 * IsSet(props.installed) + IsSet(props.builtin);
  Category(OLESTR("-PdfCat %d "), category, 3, out);
  const int visibility = 2 * IsSet(props.globalVisibility) + IsSet(props.localVisibility);
  Category(OLESTR("-Visi %d "), visibility, 3, out);
  const int access = 2 * IsSet(props.readonly) + IsSet(props.readWrite);
  Category(OLESTR("-PerTyp %d "), access, 3, out);
  // The access value is used again with 4 added for loop variables, so the two items are left out
  // independently. With readonly and readWrite set and loopVariable clear, -PerTyp is absent but
  // "-VarTyp 3 " is sent.
  Category(OLESTR("-VarTyp %d "), access + 4 * IsSet(props.loopVariable), 7, out);
  if (IsSet(props.onlyUsed)) out += OLESTR("-OnlyUsed ");
  return out.size() - before;
}

void WriteSymbolSearchArgs(const RobRetrievalParams& retrieval, const RobSymbolSearchProperties& props,
                           Utf16View criteria, Utf16String& args) {
  // This assignment discards what args held, so criteria must not be a view into args. The
  // trailing blanks of this part and of the property items separate them from the criteria.
  args = WireFormat(OLESTR("%d %d "), WireNumber(retrieval.mark), retrieval.noOfElts);
  FormatSymbolSearchProperties(props, args);
  args += criteria;
}

Utf16String SymbolTypesCriteria(ULONG types) { return WireFormat(OLESTR("-SymTyp %d"), WireNumber(types)); }

Utf16String RegExpCriteria(Utf16View regExp) { return WireFormat(OLESTR("-RegExp \"%s\""), UpToNull(regExp)); }

Utf16String DataTypeCriteria(Utf16View dataType) {
  const Utf16View type = UpToNull(dataType);
  // The prefix only selects the item name and stays in the text: "KORVO/x" gives -TypURL
  // "KORVO/x", and "num" gives -DatTyp "num".
  return WireFormat(IsTypeUrl(type) ? OLESTR("-SymTyp 1264 -TypURL \"%s\"") : OLESTR("-SymTyp 1264 -DatTyp \"%s\""),
                    type);
}

Utf16String DataTypeAndRegExpCriteria(Utf16View dataType, Utf16View regExp) {
  const Utf16View type = UpToNull(dataType);
  // Both formats take the regular expression first and the type second, the reverse of the
  // parameter order, so one argument list serves either.
  return WireFormat(IsTypeUrl(type) ? OLESTR("-RegExp \"%s\" -SymTyp 1264 -TypURL \"%s\"")
                                    : OLESTR("-RegExp \"%s\" -SymTyp 1264 -DatTyp \"%s\""),
                    UpToNull(regExp), type);
}

// The unsigned conversion sends a negative key wrapped to 32 bits: -1 goes out as 4294967295.
Utf16String ClassificationKeyCriteria(LONG key) { return WireFormat(OLESTR("-SymTyp 7175 -Key %lu"), key); }

Utf16String FullSearchCriteria(Utf16View regExp, ULONG types, Utf16View dataType) {
  const Utf16View type = UpToNull(dataType);
  return WireFormat(IsTypeUrl(type) ? OLESTR("-RegExp \"%s\" -SymTyp %d -TypURL \"%s\"")
                                    : OLESTR("-RegExp \"%s\" -SymTyp %d -DatTyp \"%s\""),
                    UpToNull(regExp), WireNumber(types), type);
}

Utf16String FullSearchCriteria2(Utf16View regExp, ULONG types, Utf16View dataType, ULONG blockTypes) {
  const Utf16View type = UpToNull(dataType);
  // The two formats must keep their conversions in the same order, because the arguments after
  // them are shared. The block types come last, as -Source.
  return WireFormat(IsTypeUrl(type) ? OLESTR("-RegExp \"%s\" -SymTyp %d -TypURL \"%s\" -Source %d")
                                    : OLESTR("-RegExp \"%s\" -SymTyp %d -DatTyp \"%s\" -Source %d"),
                    UpToNull(regExp), WireNumber(types), type, WireNumber(blockTypes));
}

void WriteBlockSearchArgs(const RobRetrievalParams& retrieval, Utf16View symbolURL, ULONG symbolType,
                          Utf16String& args) {
  // Nothing from the search properties enters this string: the output level is fixed at 15, and
  // the -URL item is written without an emptiness test.
  args = WireFormat(OLESTR("%d %d -URL %s -Output 15 -SymTyp %d"), WireNumber(retrieval.mark), retrieval.noOfElts,
                    UpToNull(symbolURL), WireNumber(symbolType));
}
