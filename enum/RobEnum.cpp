/*
 * Holds the out-of-line comparisons that the enumerators' Sort reaches through Less, and the one
 * compiled copy of each enumerator instance.
 */
#include "enum/RobEnum.h"

int RobCompareBstr(BSTR a, BSTR b) {
  // Two nulls give 0 - 0 = 0; null against an empty text gives 0 - 1 = -1, so the two stay
  // distinct.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  const UINT la = SysStringLen(a);
  const UINT lb = SysStringLen(b);
  const UINT n = la < lb ? la : lb;
  for (UINT i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  // With a common prefix the shorter text sorts first: lengths 2 and 3 give -1.
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

namespace {
int ComparePos(const RobPos& a, const RobPos& b) {
  if (a.line != b.line) return a.line < b.line ? -1 : 1;
  if (a.col != b.col) return a.col < b.col ? -1 : 1;
  return 0;
}
}  // namespace

bool RobPosExtLess(const RobPosExt& a, const RobPosExt& b) {
  const int byStart = ComparePos(a.startPos, b.startPos);
  return byStart != 0 ? byStart < 0 : ComparePos(a.endPos, b.endPos) < 0;
}

bool RobEnumElement<RobSymbol>::Less(const RobSymbol& a, const RobSymbol& b) {
  const int byName = RobCompareBstr(a.name, b.name);
  return byName != 0 ? byName < 0 : RobCompareBstr(a.symbolURL, b.symbolURL) < 0;
}

// Pairs with the header's extern template declarations, which keep other units from instantiating
// these; a type missing here fails to link.
template class RobEnum<RobInitValue>;
template class RobEnum<RobArgument>;
template class RobEnum<RobArgument2>;
template class RobEnum<RobPosExt>;
template class RobEnum<RobRulesArg>;
template class RobEnum<RobRulesArg2>;
template class RobEnum<RobPreferableDataTypes>;
template class RobEnum<RobSymbol>;
