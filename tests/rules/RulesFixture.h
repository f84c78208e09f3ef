#pragma once
// What the editing-rules tests share: a bound helper seen through
// IRobKorvoRules3 beside the text fixture's helpers, and the list elements
// shown as one readable line.
#include <windows.h>

#include <string>
#include <type_traits>

#include "base/records/RecordOwners.h"
#include "tests/text/TextFixture.h"

inline std::string Signed(LONG v) { return std::to_string(v); }

// "argno:required:argname:declare:argsym:datvalue:dattype:objtype[:ndim]";
// frees what it shows.
template <class T>
std::string ShowArg(T& a) {
  std::string shown = std::to_string(a.argno) + ":" + Signed(a.required) + ":" + Text(a.argname) + ":" +
                      Signed(a.declare) + ":" + Text(a.argsym) + ":" + Text(a.datvalue) + ":" + Text(a.dattype) + ":" +
                      Text(a.objtype);
  if constexpr (std::is_same_v<T, RobRulesArg2>) shown += ":" + std::to_string(a.ndim);
  CRecordTraits<T>::Free(a);
  return shown;
}

inline std::string ShowArg(RobPreferableDataTypes& t) {
  const std::string shown = Text(t.name) + "/" + Text(t.type);
  CRecordTraits<RobPreferableDataTypes>::Free(t);
  t.name = t.type = nullptr;
  return shown;
}

template <class E>
struct ElementOf;
template <>
struct ElementOf<IEnumRobRulesArg> {
  using type = RobRulesArg;
};
template <>
struct ElementOf<IEnumRobRulesArg2> {
  using type = RobRulesArg2;
};
template <>
struct ElementOf<IEnumRobPreferableDataTypes> {
  using type = RobPreferableDataTypes;
};

// Every element left in the enumerator, each followed by a blank.
template <class E>
std::string ReadAll(E* elements) {
  // Keeps a missing enumerator apart from an empty one, which gives "".
  if (elements == nullptr) return "<no enum>";
  std::string all;
  // Reused for each fetch, which leaks nothing because ShowArg has freed and nulled its strings by
  // then.
  typename ElementOf<E>::type element{};
  ULONG fetched = 0;
  while (elements->RemNext(1, &element, &fetched) == S_OK && fetched == 1) all += ShowArg(element) + " ";
  return all;
}

inline std::string ShowRetrieval(const RobRetrievalParams& r) {
  return Signed(r.noOfElts) + "," + Signed(r.bLast) + "," + std::to_string(r.mark);
}

class RulesTest : public TextTest {
 protected:
  void SetUp() override {
    // Must come first, since the next line queries the module.
    TextTest::SetUp();
    rules = As<IRobKorvoRules3>(module.Get(), IID_IRobKorvoRules3);
  }
  void SetError(const char* text) {
    ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
    CBstr message = Bstr(text);
    VARIANT v;
    // The variant only borrows the string that message owns. Clearing it as well would free the
    // string twice.
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = message.Get();
    base->SetLastErrorInfo(&v);
  }

  ComPtr<IRobKorvoRules3> rules;
};
