#pragma once
// CRecord<T>: owns one record and releases what the record owns. Each
// record type supplies CRecordTraits<T> with Init (after zeroing) and Clear
// (release what it owns and leave it zeroed).
//
//   Attach(&record)      releases what is held, takes the record's fields
//                        and zeroes the given record;
//   Detach(&destination) releases what the destination holds (it must hold a
//                        valid record: zeroed, preset or owned), moves the
//                        held fields into it and leaves this owner empty;
//   GiveTo(&out)         moves the held fields into an [out] parameter
//                        without freeing what was there (it is not ours)
//                        and leaves this owner empty.
#include <windows.h>
#include <oleauto.h>

#include <cstring>

#include "RobConnection.h"

template <class T>
struct CRecordTraits;

template <class T>
class CRecord {
 public:
  CRecord() { Reset(m_value); }
  CRecord(const CRecord&) = delete;
  CRecord& operator=(const CRecord&) = delete;
  ~CRecord() { Clear(); }

  void Clear() { CRecordTraits<T>::Clear(m_value); }

  void Attach(T* record) {
    Clear();
    if (record == nullptr) return;
    m_value = *record;
    Reset(*record);
  }
  void Detach(T* destination) {
    if (destination == nullptr) return;
    CRecordTraits<T>::Clear(*destination);
    *destination = m_value;
    Reset(m_value);
  }
  void GiveTo(T* out) {
    if (out == nullptr) return;
    *out = m_value;
    Reset(m_value);
  }

  T* operator&() { return &m_value; }
  T* Get() { return &m_value; }
  const T* Get() const { return &m_value; }
  T* operator->() { return &m_value; }
  const T* operator->() const { return &m_value; }

 private:
  static void Reset(T& value) {
    std::memset(&value, 0, sizeof(value));
    CRecordTraits<T>::Init(value);
  }
  T m_value;
};

template <>
struct CRecordTraits<RobOutParams> {
  static void Init(RobOutParams& value) { VariantInit(&value.answer); }
  static void Clear(RobOutParams& value) {
    VariantClear(&value.answer);
    value.result = 0;
    value.userDef = 0;
    value.reserved = 0;
  }
};
