#pragma once
// Per-element policies of the result enumerators: which interface hands the
// element out, the order Sort uses, and (from the record owner table) how
// one element is copied and freed.
//
//   RobEnumElement<T>::Interface   the IEnumRob... interface
//   RobEnumElement<T>::Iid()       its IID
//   RobEnumElement<T>::Copy(to, from)  deep copy; on failure `to` holds nothing
//   RobEnumElement<T>::Free(value)     frees what the element owns, strings null
//   RobEnumElement<T>::Less(a, b)      the Sort order (a strict weak order)
//
// Sort orders (ascending, stable, the same for every mode):
//   RobInitValue            seq_no
//   RobArgument(2)          parNo, then altNo
//   RobPosExt               start position, then end position (line, column)
//   RobRulesArg(2)          argno
//   RobPreferableDataTypes  name, then type
//   RobSymbol               name, then URL
// Texts compare by UTF-16 code unit; a null text sorts before every other.
#include <windows.h>
#include <oleauto.h>

#include "RobKorvoModule.h"
#include "base/records/RecordOwners.h"

// Ordinal comparison of two BSTRs by length and code unit: <0, 0, >0.
int RobCompareBstr(BSTR a, BSTR b);

// An element is copied and freed as the owner table says of its record.
template <class T>
struct RobRecordElement {
  static HRESULT Copy(T& to, const T& from) { return CRecordTraits<T>::Copy(to, from); }
  static void Free(T& value) { CRecordTraits<T>::Free(value); }
};

template <class T>
struct RobEnumElement;

template <>
struct RobEnumElement<RobInitValue> : RobRecordElement<RobInitValue> {
  using Interface = IEnumRobInitValue;
  static const IID& Iid() { return IID_IEnumRobInitValue; }
  static bool Less(const RobInitValue& a, const RobInitValue& b) { return a.seq_no < b.seq_no; }
};

template <>
struct RobEnumElement<RobArgument> : RobRecordElement<RobArgument> {
  using Interface = IEnumRobArgument;
  static const IID& Iid() { return IID_IEnumRobArgument; }
  static bool Less(const RobArgument& a, const RobArgument& b) {
    return a.parNo != b.parNo ? a.parNo < b.parNo : a.altNo < b.altNo;
  }
};

template <>
struct RobEnumElement<RobArgument2> : RobRecordElement<RobArgument2> {
  using Interface = IEnumRobArgument2;
  static const IID& Iid() { return IID_IEnumRobArgument2; }
  static bool Less(const RobArgument2& a, const RobArgument2& b) {
    return a.parNo != b.parNo ? a.parNo < b.parNo : a.altNo < b.altNo;
  }
};

bool RobPosExtLess(const RobPosExt& a, const RobPosExt& b);

template <>
struct RobEnumElement<RobPosExt> : RobRecordElement<RobPosExt> {
  using Interface = IEnumRobPosExt;
  static const IID& Iid() { return IID_IEnumRobPosExt; }
  static bool Less(const RobPosExt& a, const RobPosExt& b) { return RobPosExtLess(a, b); }
};

template <>
struct RobEnumElement<RobRulesArg> : RobRecordElement<RobRulesArg> {
  using Interface = IEnumRobRulesArg;
  static const IID& Iid() { return IID_IEnumRobRulesArg; }
  static bool Less(const RobRulesArg& a, const RobRulesArg& b) { return a.argno < b.argno; }
};

template <>
struct RobEnumElement<RobRulesArg2> : RobRecordElement<RobRulesArg2> {
  using Interface = IEnumRobRulesArg2;
  static const IID& Iid() { return IID_IEnumRobRulesArg2; }
  static bool Less(const RobRulesArg2& a, const RobRulesArg2& b) { return a.argno < b.argno; }
};

template <>
struct RobEnumElement<RobPreferableDataTypes> : RobRecordElement<RobPreferableDataTypes> {
  using Interface = IEnumRobPreferableDataTypes;
  static const IID& Iid() { return IID_IEnumRobPreferableDataTypes; }
  static bool Less(const RobPreferableDataTypes& a, const RobPreferableDataTypes& b) {
    const int byName = RobCompareBstr(a.name, b.name);
    return byName != 0 ? byName < 0 : RobCompareBstr(a.type, b.type) < 0;
  }
};

template <>
struct RobEnumElement<RobSymbol> : RobRecordElement<RobSymbol> {
  using Interface = IEnumRobSymbol;
  static const IID& Iid() { return IID_IEnumRobSymbol; }
  static bool Less(const RobSymbol& a, const RobSymbol& b);
};
