#pragma once
// The owner table of the component's records: for each record of the type
// library, how to free what it owns, how to copy it deeply, and (through
// CRecord<T>) how to hold it and hand it over. The component, the
// enumerators, the client and the tests all free and copy records through
// this one table.
//
//   CRecordTraits<T>::Init(value)       after zeroing (nothing to do here)
//   CRecordTraits<T>::Free(value)       frees what the record owns, its
//                                       pointers null, its other fields kept
//   CRecordTraits<T>::Clear(value)      Free, then the whole record zeroed
//   CRecordTraits<T>::Copy(to, from)    deep copy into a record that owns
//                                       nothing; E_OUTOFMEMORY leaves `to`
//                                       owning nothing
//
// A symbol's properties block is freed and copied by the field table of
// its type (SymbolLayout.h), so a string field of any type is never missed.
#include <windows.h>
#include <oleauto.h>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/Record.h"

// Records whose only owned resources are the BSTR fields listed.
template <class T, BSTR T::*... Texts>
struct CBstrRecordTraits {
  static void Init(T&) {}
  static void Free(T& value) {
    for (BSTR T::*field : kTexts) {
      SysFreeString(value.*field);
      value.*field = nullptr;
    }
  }
  static void Clear(T& value) {
    Free(value);
    value = T{};
  }
  static HRESULT Copy(T& to, const T& from) {
    to = from;
    for (BSTR T::*field : kTexts) to.*field = nullptr;
    for (BSTR T::*field : kTexts) {
      if (!CopyBstrBytes(from.*field, &(to.*field))) {
        Free(to);
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  }

 private:
  static constexpr BSTR T::*kTexts[] = {Texts...};
};

// Records that own nothing.
template <class T>
struct CPlainRecordTraits {
  static void Init(T&) {}
  static void Free(T&) {}
  static void Clear(T& value) { value = T{}; }
  static HRESULT Copy(T& to, const T& from) {
    to = from;
    return S_OK;
  }
};

template <>
struct CRecordTraits<RobInitValue> : CBstrRecordTraits<RobInitValue, &RobInitValue::value, &RobInitValue::index> {};
template <>
struct CRecordTraits<RobArgument> : CPlainRecordTraits<RobArgument> {};
template <>
struct CRecordTraits<RobArgument2> : CBstrRecordTraits<RobArgument2, &RobArgument2::dattyp> {};
template <>
struct CRecordTraits<RobPosExt> : CPlainRecordTraits<RobPosExt> {};
template <>
struct CRecordTraits<RobRulesArg>
    : CBstrRecordTraits<RobRulesArg, &RobRulesArg::argname, &RobRulesArg::argsym, &RobRulesArg::objtype,
                        &RobRulesArg::dattype, &RobRulesArg::datvalue> {};
template <>
struct CRecordTraits<RobRulesArg2>
    : CBstrRecordTraits<RobRulesArg2, &RobRulesArg2::argname, &RobRulesArg2::argsym, &RobRulesArg2::objtype,
                        &RobRulesArg2::dattype, &RobRulesArg2::datvalue> {};
template <>
struct CRecordTraits<RobObject> : CBstrRecordTraits<RobObject, &RobObject::dattyp> {};
template <>
struct CRecordTraits<RobObject3> : CBstrRecordTraits<RobObject3, &RobObject3::dattyp> {};
// An [in] record: the caller's to free.
template <>
struct CRecordTraits<RobSymbolSearchProperties>
    : CBstrRecordTraits<RobSymbolSearchProperties, &RobSymbolSearchProperties::blockURL> {};
template <>
struct CRecordTraits<RobPreferableDataTypes>
    : CBstrRecordTraits<RobPreferableDataTypes, &RobPreferableDataTypes::name, &RobPreferableDataTypes::type> {};

// Deep copy into a destination that owns nothing. E_OUTOFMEMORY when any
// string or the properties block cannot be allocated; the destination then
// holds nothing (strings and pProps null). E_POINTER for a null argument.
HRESULT CopyRobSymbol(RobSymbol* pDestination, const RobSymbol* pSource);

// Frees the strings and the properties block (with its strings, by type) and
// leaves them null; `type` and `named` stay.
void FreeRobSymbol(RobSymbol* pSymbol);

// Frees a properties block with the strings its type owns; null is allowed.
void FreeRobSymbolProperties(RobSymbolType type, RobSymbolProperties* pProps);
void FreeRobSymbolProperties(RobSymbolType type, RobSymbolProperties2* pProps);

template <>
struct CRecordTraits<RobSymbol> {
  static void Init(RobSymbol&) {}
  static void Free(RobSymbol& value) { FreeRobSymbol(&value); }
  static void Clear(RobSymbol& value) {
    FreeRobSymbol(&value);
    value = RobSymbol{};
  }
  static HRESULT Copy(RobSymbol& to, const RobSymbol& from) { return CopyRobSymbol(&to, &from); }
};

// The two properties records: the block and the strings of its type.
template <class T>
struct CSymbolPropertiesTraits {
  static void Init(T&) {}
  static void Free(T& value) {
    FreeRobSymbolProperties(value.type, value.pProps);
    value.pProps = nullptr;
  }
  static void Clear(T& value) {
    Free(value);
    value = T{};
  }
};
template <>
struct CRecordTraits<RobSymbolPropertiesEx> : CSymbolPropertiesTraits<RobSymbolPropertiesEx> {};
template <>
struct CRecordTraits<RobSymbolPropertiesEx2> : CSymbolPropertiesTraits<RobSymbolPropertiesEx2> {};
