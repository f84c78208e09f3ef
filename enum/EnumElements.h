#pragma once
// Per-element policies of the result enumerators: which interface hands the
// element out, how one element is copied and freed, and the order Sort uses.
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

// A new BSTR with the same bytes as text (null stays null). False when the
// allocator is exhausted.
bool RobCopyBstr(BSTR text, BSTR* copy);
// Ordinal comparison of two BSTRs by length and code unit: <0, 0, >0.
int RobCompareBstr(BSTR a, BSTR b);

// Elements whose only owned resources are BSTR fields, listed in Self::kTexts.
template <class T, class Self>
struct RobBstrElement {
  static HRESULT Copy(T& to, const T& from) {
    to = from;
    for (BSTR T::*field : Self::kTexts) to.*field = nullptr;
    for (BSTR T::*field : Self::kTexts) {
      if (!RobCopyBstr(from.*field, &(to.*field))) {
        Free(to);
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  }
  static void Free(T& value) {
    for (BSTR T::*field : Self::kTexts) {
      SysFreeString(value.*field);
      value.*field = nullptr;
    }
  }
};

// Elements without owned resources.
template <class T>
struct RobPlainElement {
  static HRESULT Copy(T& to, const T& from) {
    to = from;
    return S_OK;
  }
  static void Free(T&) {}
};

template <class T>
struct RobEnumElement;

template <>
struct RobEnumElement<RobInitValue> : RobBstrElement<RobInitValue, RobEnumElement<RobInitValue>> {
  using Interface = IEnumRobInitValue;
  static const IID& Iid() { return IID_IEnumRobInitValue; }
  static constexpr BSTR RobInitValue::* kTexts[] = {&RobInitValue::value, &RobInitValue::index};
  static bool Less(const RobInitValue& a, const RobInitValue& b) { return a.seq_no < b.seq_no; }
};

template <>
struct RobEnumElement<RobArgument> : RobPlainElement<RobArgument> {
  using Interface = IEnumRobArgument;
  static const IID& Iid() { return IID_IEnumRobArgument; }
  static bool Less(const RobArgument& a, const RobArgument& b) {
    return a.parNo != b.parNo ? a.parNo < b.parNo : a.altNo < b.altNo;
  }
};

template <>
struct RobEnumElement<RobArgument2> : RobBstrElement<RobArgument2, RobEnumElement<RobArgument2>> {
  using Interface = IEnumRobArgument2;
  static const IID& Iid() { return IID_IEnumRobArgument2; }
  static constexpr BSTR RobArgument2::* kTexts[] = {&RobArgument2::dattyp};
  static bool Less(const RobArgument2& a, const RobArgument2& b) {
    return a.parNo != b.parNo ? a.parNo < b.parNo : a.altNo < b.altNo;
  }
};

bool RobPosExtLess(const RobPosExt& a, const RobPosExt& b);

template <>
struct RobEnumElement<RobPosExt> : RobPlainElement<RobPosExt> {
  using Interface = IEnumRobPosExt;
  static const IID& Iid() { return IID_IEnumRobPosExt; }
  static bool Less(const RobPosExt& a, const RobPosExt& b) { return RobPosExtLess(a, b); }
};

template <>
struct RobEnumElement<RobRulesArg> : RobBstrElement<RobRulesArg, RobEnumElement<RobRulesArg>> {
  using Interface = IEnumRobRulesArg;
  static const IID& Iid() { return IID_IEnumRobRulesArg; }
  static constexpr BSTR RobRulesArg::* kTexts[] = {&RobRulesArg::argname, &RobRulesArg::argsym, &RobRulesArg::objtype,
                                                    &RobRulesArg::dattype, &RobRulesArg::datvalue};
  static bool Less(const RobRulesArg& a, const RobRulesArg& b) { return a.argno < b.argno; }
};

template <>
struct RobEnumElement<RobRulesArg2> : RobBstrElement<RobRulesArg2, RobEnumElement<RobRulesArg2>> {
  using Interface = IEnumRobRulesArg2;
  static const IID& Iid() { return IID_IEnumRobRulesArg2; }
  static constexpr BSTR RobRulesArg2::* kTexts[] = {&RobRulesArg2::argname, &RobRulesArg2::argsym,
                                                     &RobRulesArg2::objtype, &RobRulesArg2::dattype,
                                                     &RobRulesArg2::datvalue};
  static bool Less(const RobRulesArg2& a, const RobRulesArg2& b) { return a.argno < b.argno; }
};

template <>
struct RobEnumElement<RobPreferableDataTypes> : RobBstrElement<RobPreferableDataTypes, RobEnumElement<RobPreferableDataTypes>> {
  using Interface = IEnumRobPreferableDataTypes;
  static const IID& Iid() { return IID_IEnumRobPreferableDataTypes; }
  static constexpr BSTR RobPreferableDataTypes::* kTexts[] = {&RobPreferableDataTypes::name,
                                                               &RobPreferableDataTypes::type};
  static bool Less(const RobPreferableDataTypes& a, const RobPreferableDataTypes& b) {
    const int byName = RobCompareBstr(a.name, b.name);
    return byName != 0 ? byName < 0 : RobCompareBstr(a.type, b.type) < 0;
  }
};

// The symbol element: deep copy and release of the symbol record format.
template <>
struct RobEnumElement<RobSymbol> {
  using Interface = IEnumRobSymbol;
  static const IID& Iid() { return IID_IEnumRobSymbol; }
  static HRESULT Copy(RobSymbol& to, const RobSymbol& from);
  static void Free(RobSymbol& value);
  static bool Less(const RobSymbol& a, const RobSymbol& b);
};
