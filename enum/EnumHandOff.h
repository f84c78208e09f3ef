#pragma once
// Hands a parsed element array to a new enumerator and the enumerator to the
// caller's out pointer: what every list-returning unpack operation ends with,
// through the list runner (core/ListRunner.h), which makes the enumerator
// first (Create), fills the array and then calls Give.
//
// The enumerator takes the array over without copying (RobEnumTakeOwnership).
// On every failure *ppEnum is null and nothing leaks: the array stays with
// `elements` (which frees it) until the enumerator holds it, and a created
// enumerator is destroyed, freeing the array once it has taken it.
// Reporting stays with the caller, whose messages differ per operation
// (FailedStep says which of Create, Init and Query failed).
#include <windows.h>

#include "base/com/ComPtr.h"
#include "enum/EnumArray.h"
#include "enum/RobEnum.h"

// The step that failed.
enum class RobEnumStep { None, Create, Init, Query };

template <class T>
class CRobEnumHandOff {
 public:
  using Interface = typename RobEnumElement<T>::Interface;

  // Makes the enumerator object. E_OUTOFMEMORY when it cannot be made.
  HRESULT Create() {
    if (m_enum) return S_OK;
    const HRESULT hr = RobEnum<T>::Create(m_enum);
    if (FAILED(hr)) m_failed = RobEnumStep::Create;
    return hr;
  }

  // Creates the enumerator unless Create() did, gives it the array and
  // queries its interface into *ppEnum. On failure *ppEnum is null and the
  // object is gone.
  HRESULT Give(CRobEnumArray<T>& elements, Interface** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    HRESULT hr = Create();
    if (FAILED(hr)) return hr;
    hr = m_enum->InitArray(elements.Data(), elements.Data() + elements.Count(), nullptr, RobEnumTakeOwnership);
    if (FAILED(hr)) return Failed(RobEnumStep::Init, hr);
    elements.Release();
    return Query(ppEnum);
  }

  // The same with elements made as they are read: the enumerator takes the
  // caller's reference on source (also when a later step fails, then
  // letting it go with the object).
  HRESULT GiveSource(CRobElementSource<T>* source, Interface** ppEnum) {
    if (ppEnum == nullptr) {
      source->Release();
      return E_POINTER;
    }
    *ppEnum = nullptr;
    const HRESULT hr = Create();
    if (FAILED(hr)) {
      source->Release();
      return hr;
    }
    m_enum->InitSource(source);
    return Query(ppEnum);
  }

  RobEnumStep FailedStep() const { return m_failed; }

 private:
  HRESULT Query(Interface** ppEnum) {
    const HRESULT hr = m_enum->QueryInterface(RobEnumElement<T>::Iid(), reinterpret_cast<void**>(ppEnum));
    if (FAILED(hr)) {
      *ppEnum = nullptr;
      return Failed(RobEnumStep::Query, hr);
    }
    m_enum.Release();
    return S_OK;
  }

  HRESULT Failed(RobEnumStep step, HRESULT hr) {
    m_failed = step;
    m_enum.Release();
    return hr;
  }

  ComPtr<RobEnum<T>> m_enum;
  RobEnumStep m_failed = RobEnumStep::None;
};
