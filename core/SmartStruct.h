#pragma once
// CSmartStruct<T>: owns one record and releases what the record owns.
// Each record type supplies CSmartStructTraits<T>::Clear.
#include <windows.h>
#include <oleauto.h>

#include <cstring>

#include "RobConnection.h"

template <class T>
struct CSmartStructTraits;

template <class T>
class CSmartStruct {
 public:
  CSmartStruct() { std::memset(&m_value, 0, sizeof(m_value)); CSmartStructTraits<T>::Init(m_value); }
  CSmartStruct(const CSmartStruct&) = delete;
  CSmartStruct& operator=(const CSmartStruct&) = delete;
  virtual ~CSmartStruct() { Clear(); }

  void Clear() { CSmartStructTraits<T>::Clear(m_value); }

  // Takes over a record; the old content is released first.
  void Attach(const T& value) {
    Clear();
    m_value = value;
  }
  // Hands the record over; this owner is left empty.
  T Detach() {
    T value = m_value;
    std::memset(&m_value, 0, sizeof(m_value));
    CSmartStructTraits<T>::Init(m_value);
    return value;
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
struct CSmartStructTraits<RobOutParams> {
  static void Init(RobOutParams& value) { VariantInit(&value.answer); }
  static void Clear(RobOutParams& value) {
    VariantClear(&value.answer);
    value.result = 0;
    value.userDef = 0;
    value.reserved = 0;
  }
};
