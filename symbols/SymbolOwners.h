#pragma once
// Owners of the symbol records: CSmartStruct<RobSymbol>,
// CSmartStruct<RobSymbolPropertiesEx> and CSmartStruct<RobSymbolPropertiesEx2>.
//
// Each holds one record (zeroed at construction) and releases what it owns
// in its destructor: the strings and the properties block with the strings
// of its type. The properties owners free those strings too, not only the
// block, so a record refused half-way leaks nothing.
//
//   Attach(&record)      releases what is held, takes the record's fields
//                        and zeroes the given record;
//   Detach(&destination) releases what the destination holds (it must hold a
//                        valid record: zeroed, preset or owned), moves the
//                        held fields into it and zeroes the held record.
//
// Include this header wherever one of these owners is used, so every user
// sees the same class.
#include <cstring>

#include "core/SmartStruct.h"
#include "symbols/SymbolRecord.h"

template <>
struct CSmartStructTraits<RobSymbol> {
  static void Init(RobSymbol&) {}
  static void Clear(RobSymbol& value) {
    FreeRobSymbol(&value);
    std::memset(&value, 0, sizeof(value));
  }
};

template <>
struct CSmartStructTraits<RobSymbolPropertiesEx> {
  static void Init(RobSymbolPropertiesEx&) {}
  static void Clear(RobSymbolPropertiesEx& value) {
    FreeRobSymbolProperties(value.type, value.pProps);
    std::memset(&value, 0, sizeof(value));
  }
};

template <>
struct CSmartStructTraits<RobSymbolPropertiesEx2> {
  static void Init(RobSymbolPropertiesEx2&) {}
  static void Clear(RobSymbolPropertiesEx2& value) {
    FreeRobSymbolProperties(value.type, value.pProps);
    std::memset(&value, 0, sizeof(value));
  }
};

// The owner shape shared by the three records.
template <class T>
class CRobSymbolRecordOwner {
 public:
  CRobSymbolRecordOwner() { std::memset(&m_value, 0, sizeof(m_value)); }
  CRobSymbolRecordOwner(const CRobSymbolRecordOwner&) = delete;
  CRobSymbolRecordOwner& operator=(const CRobSymbolRecordOwner&) = delete;
  virtual ~CRobSymbolRecordOwner() { Clear(); }

  void Clear() { CSmartStructTraits<T>::Clear(m_value); }

  void Attach(T* record) {
    Clear();
    if (record == nullptr) return;
    m_value = *record;
    std::memset(record, 0, sizeof(*record));
  }
  void Detach(T* destination) {
    if (destination == nullptr) return;
    CSmartStructTraits<T>::Clear(*destination);
    *destination = m_value;
    std::memset(&m_value, 0, sizeof(m_value));
  }

  T* operator&() { return &m_value; }
  T* Get() { return &m_value; }
  const T* Get() const { return &m_value; }
  T* operator->() { return &m_value; }
  const T* operator->() const { return &m_value; }

 private:
  T m_value;
};

template <>
class CSmartStruct<RobSymbol> : public CRobSymbolRecordOwner<RobSymbol> {};

template <>
class CSmartStruct<RobSymbolPropertiesEx> : public CRobSymbolRecordOwner<RobSymbolPropertiesEx> {};

template <>
class CSmartStruct<RobSymbolPropertiesEx2> : public CRobSymbolRecordOwner<RobSymbolPropertiesEx2> {};
