/*
 * Builds enumerators with known contents and renders what they deliver as strings. MakeEnum fills
 * an array with TestElement<T>::Make(k) and hands it off to an enumerator, and Next and Rest read
 * the elements back. Expected renders fresh elements made from the same keys, so equal vectors
 * mean equal contents in equal order. Elements can own strings, so whoever holds one must release
 * it with RobEnumElement<T>::Free, as Next and ExpectedOne do after describing it.
 */
#pragma once
// Test elements for the eight enumerator instances: Make(k) builds an element
// whose every field derives from k (and whose Sort key rises with k),
// Describe renders all its fields, Free releases it.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "base/com/ComPtr.h"
#include "enum/EnumArray.h"
#include "enum/EnumHandOff.h"
#include "enum/RobEnum.h"
#include "core/wire/SymbolRecord.h"
#include "tests/symbols/SymbolText.h"
#include "tests/support/TestText.h"

namespace enumtest {

// Padding to three digits makes text order agree with number order for k from 0 to 999: v002 sorts
// before v010, while v2 would sort after v10.
inline std::string Padded(const char* prefix, int k) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%s%03d", prefix, k);
  return buffer;
}
// Returns a new BSTR that the caller owns. The length is passed along, so an empty text gives an
// empty string and not a null one.
inline BSTR NewText(const std::string& text) {
  const Utf16String w = W(text.c_str());
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}
// The four numbers are consecutive, so swapped fields show up: Range(2) is {2,3,4,5}.
inline RobPosExt Range(int k) {
  RobPosExt r = {};
  r.startPos.line = k;
  r.startPos.col = k + 1;
  r.endPos.line = k + 2;
  r.endPos.col = k + 3;
  return r;
}
inline std::string Show(const RobPosExt& r) {
  return "{" + std::to_string(r.startPos.line) + "," + std::to_string(r.startPos.col) + "," +
         std::to_string(r.endPos.line) + "," + std::to_string(r.endPos.col) + "}";
}
using symtest::Text;

template <class T>
struct TestElement;

template <>
struct TestElement<RobInitValue> {
  static RobInitValue Make(int k) {
    RobInitValue v = {};
    v.range = Range(k);
    v.value = NewText(Padded("v", k));
    // Only even keys get an index, so that both a null string and a real one pass through copy and
    // free: 2 gives "{2}", 1 gives null.
    v.index = k % 2 == 0 ? NewText("{" + std::to_string(k) + "}") : nullptr;
    v.seq_no = k;
    v.size = 10 + k;
    return v;
  }
  static std::string Describe(const RobInitValue& v) {
    return Show(v.range) + Text(v.value) + Text(v.index) + std::to_string(v.seq_no) + "/" + std::to_string(v.size);
  }
};

template <>
struct TestElement<RobArgument> {
  static RobArgument Make(int k) { return RobArgument{k, k % 3, Range(k)}; }
  static std::string Describe(const RobArgument& a) {
    return std::to_string(a.parNo) + "/" + std::to_string(a.altNo) + Show(a.range);
  }
};

template <>
struct TestElement<RobArgument2> {
  static RobArgument2 Make(int k) {
    RobArgument2 a = {};
    a.parNo = k;
    a.altNo = k % 3;
    a.range = Range(k);
    // Runs through the values 0 to 4, and Describe prints them as plain integers.
    a.type = static_cast<RobObjectType>(k % 5);
    a.dattyp = NewText(Padded("num", k));
    a.lstnum = static_cast<ULONG>(k) * 7;
    a.lstlen = static_cast<ULONG>(k) + 1;
    return a;
  }
  static std::string Describe(const RobArgument2& a) {
    return std::to_string(a.parNo) + "/" + std::to_string(a.altNo) + Show(a.range) +
           std::to_string(static_cast<int>(a.type)) + Text(a.dattyp) + std::to_string(a.lstnum) + "/" +
           std::to_string(a.lstlen);
  }
};

template <>
struct TestElement<RobPosExt> {
  static RobPosExt Make(int k) { return Range(k); }
  static std::string Describe(const RobPosExt& r) { return Show(r); }
};

// Fills the fields that both rules argument records share. Whatever else R has stays zero, and
// RobRulesArg2 sets its ndim afterwards.
template <class R>
R MakeRulesArg(int k) {
  R a = {};
  a.argno = static_cast<ULONG>(k);
  a.required = k % 2;
  a.argname = NewText(Padded("arg", k));
  a.argsym = NewText(Padded("\\S", k));
  a.declare = k % 3;
  a.objtype = NewText("obj");
  a.dattype = NewText(Padded("num", k));
  // Null for odd keys, again to cover both kinds of string: 2 gives "22", 3 gives null.
  a.datvalue = k % 2 == 0 ? NewText(std::to_string(k * 11)) : nullptr;
  return a;
}
template <class R>
std::string DescribeRulesArg(const R& a) {
  return std::to_string(a.argno) + "/" + std::to_string(a.required) + Text(a.argname) + Text(a.argsym) +
         std::to_string(a.declare) + Text(a.objtype) + Text(a.dattype) + Text(a.datvalue);
}

template <>
struct TestElement<RobRulesArg> {
  static RobRulesArg Make(int k) { return MakeRulesArg<RobRulesArg>(k); }
  static std::string Describe(const RobRulesArg& a) { return DescribeRulesArg(a); }
};

template <>
struct TestElement<RobRulesArg2> {
  static RobRulesArg2 Make(int k) {
    RobRulesArg2 a = MakeRulesArg<RobRulesArg2>(k);
    a.ndim = static_cast<ULONG>(k % 4);
    return a;
  }
  static std::string Describe(const RobRulesArg2& a) { return DescribeRulesArg(a) + "/" + std::to_string(a.ndim); }
};

template <>
struct TestElement<RobPreferableDataTypes> {
  static RobPreferableDataTypes Make(int k) {
    // The type falls as the name rises: key 1 gives n001 and t099, key 2 gives n002 and t098.
    // Sorting by the wrong field would therefore reverse the order.
    return RobPreferableDataTypes{NewText(Padded("n", k)), NewText(Padded("t", 100 - k))};
  }
  static std::string Describe(const RobPreferableDataTypes& p) { return Text(p.name) + Text(p.type); }
};

template <>
struct TestElement<RobSymbol> {
  static RobSymbol Make(int k) {
    // The symbol is read from a wire record by the real parser instead of being filled field by
    // field. For k = 2 the record is "s002;/t/s002;VAR;1;2;1;/t/num;num;1;0;0;4;7;".
    const std::string name = Padded("s", k);
    const std::string record = name + ";/t/" + name + ";VAR;1;" + std::to_string(k) + ";1;/t/num;num;1;0;0;" +
                               std::to_string(k * 2) + ";" + std::to_string(k + 5) + ";";
    const Utf16String text = W(record.c_str());
    // The cursor points into text, which therefore has to outlive the parsing.
    WireCursor<OLECHAR> cursor(text.data(), text.data() + text.size());
    RobSymbol s;
    ParseSymbol(15, 0, cursor, &s).Hr();
    return s;
  }
  static std::string Describe(const RobSymbol& s) { return symtest::Describe(s); }
};

template <class T>
using EnumOf = typename RobEnumElement<T>::Interface;

// An enumerator made as the unpack operations make it: elements Make(k) for
// each k, handed off with CRobEnumHandOff.
template <class T>
ComPtr<EnumOf<T>> MakeEnum(const std::vector<int>& keys) {
  CRobEnumArray<T> elements;
  // Failures come back as an empty pointer, so a test checks the result before using it.
  if (FAILED(elements.Allocate(static_cast<ULONG>(keys.size())))) return {};
  for (size_t i = 0; i < keys.size(); ++i) elements[static_cast<ULONG>(i)] = TestElement<T>::Make(keys[i]);
  EnumOf<T>* made = nullptr;
  if (FAILED(CRobEnumHandOff<T>().Give(elements, &made))) return {};
  // Takes over the reference that Give handed out without adding another, so the returned pointer
  // is the sole owner.
  return ComPtr<EnumOf<T>>::Adopt(made);
}

// Makes, describes and frees one element, so only the string is left for the comparison.
template <class T>
std::string ExpectedOne(int k) {
  T e = TestElement<T>::Make(k);
  std::string text = TestElement<T>::Describe(e);
  RobEnumElement<T>::Free(e);
  return text;
}
template <class T>
std::vector<std::string> Expected(const std::vector<int>& keys) {
  std::vector<std::string> out;
  for (int k : keys) out.push_back(ExpectedOne<T>(k));
  return out;
}

// Reads up to n elements with one RemNext call; the caller's copies are
// described and freed.
template <class T>
std::vector<std::string> Next(EnumOf<T>* e, ULONG n, HRESULT* pHr = nullptr) {
  // At least one slot even for n = 0, so that RemNext gets a real pointer.
  std::vector<T> buffer(n == 0 ? 1 : n);
  ULONG fetched = 0xDEAD;
  const HRESULT hr = e->RemNext(n, buffer.data(), &fetched);
  if (pHr != nullptr) *pHr = hr;
  std::vector<std::string> out;
  // Bounded by n as well, because fetched starts at 0xDEAD and would lead past the buffer if the
  // call left it alone or reported too many.
  for (ULONG i = 0; i < fetched && i < n; ++i) {
    out.push_back(TestElement<T>::Describe(buffer[i]));
    RobEnumElement<T>::Free(buffer[i]);
  }
  return out;
}

// Everything from the read position to the end, one element per call.
template <class T>
std::vector<std::string> Rest(EnumOf<T>* e) {
  std::vector<std::string> out;
  for (;;) {
    HRESULT hr = S_OK;
    std::vector<std::string> one = Next<T>(e, 1, &hr);
    out.insert(out.end(), one.begin(), one.end());
    // Checked after the insert, so anything the last call delivered is kept. An error ends the
    // loop just as the end of the elements does and shows up as a shorter vector.
    if (hr != S_OK) return out;
  }
}

}  // namespace enumtest
