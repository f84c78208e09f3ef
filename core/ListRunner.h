#pragma once
// The list step every list unpack ends with, written once: make the
// enumerator, check the announced count, allocate the element array, fill
// it, hand it to the enumerator and the enumerator to the caller. A list
// operation declares its messages (CListForm), its count check and its
// element reader:
//
//   return RunList<RobInitValue>(kInitialValuesList, header.noOfElts, ppEnum,
//       [&] { return CheckInitialValuesCount(answer, header.noOfElts, pos); },
//       [&](CRobEnumArray<RobInitValue>& values) { ...read values[0] ... });
//
// Order: create (the form's create message) → the count check (nothing is
// allocated before it) → the array (E_OUTOFMEMORY with the form's message)
// → the reader → init and query (their messages). On every failure *ppEnum
// is null and nothing leaks; what a reader filled is freed with the array.
// RunSourceList is the same step for a list made as it is read (ElementSource.h).
#include <windows.h>

#include "core/DebugTrace.h"
#include "core/Fault.h"
#include "core/ReportSite.h"
#include "enum/EnumArray.h"
#include "enum/EnumHandOff.h"

struct CListForm {
  CMessage createFailed;
  CMessage allocationFailed;
  CMessage initFailed;
  CMessage queryFailed;
  // Set: the create failure goes to the debug output, naming this source
  // file, and the last error text stays.
  const char* createTracedFrom = nullptr;

  constexpr CListForm TraceCreateFailure(const char* sourcePath = __builtin_FILE()) const {
    CListForm f = *this;
    f.createTracedFrom = sourcePath;
    return f;
  }
};

// The count check of a list whose header read has checked it already.
inline CStatus CountChecked() { return Ok(); }

// An element reader for RunList from one that reads element i:
// CStatus(T& element); stops at the first failure.
template <class Read>
auto EachElement(Read&& read) {
  return [&read](auto& elements) {
    for (ULONG i = 0; i < elements.Count(); ++i) {
      CStatus status = read(elements[i]);
      if (!status) return status;
    }
    return Ok();
  };
}

// The create step with the form's message (or its debug trace).
template <class T>
CStatus CreateListEnum(const CListForm& form, CRobEnumHandOff<T>& handOff) {
  const HRESULT hr = handOff.Create();
  if (SUCCEEDED(hr)) return Ok();
  if (form.createTracedFrom == nullptr) return Fault(hr, form.createFailed);
  RobDebugTrace(form.createFailed.format, form.createTracedFrom);
  return CStatus::Reported(hr);
}

// The list step of a list whose elements are made as they are read:
// create → read (CStatus(CRobElementSource<T>** source): checks the whole
// answer and makes the source, with its own messages for its allocations)
// → the source to the enumerator and the enumerator to the caller.
template <class T, class Read>
CStatus RunSourceList(const CListForm& form, typename RobEnumElement<T>::Interface** ppEnum, Read&& read) {
  CRobEnumHandOff<T> handOff;
  CStatus status = CreateListEnum(form, handOff);
  if (!status) return status;
  CRobSourceRef<T> source;
  status = read(source.Out());
  if (!status) return status;
  const HRESULT hr = handOff.GiveSource(source.Detach(), ppEnum);
  if (FAILED(hr)) return Fault(hr, form.queryFailed);
  return Ok();
}

template <class T, class Check, class Fill>
CStatus RunList(const CListForm& form, ULONG count, typename RobEnumElement<T>::Interface** ppEnum, Check&& check,
                Fill&& fill) {
  CRobEnumHandOff<T> handOff;
  CStatus status = CreateListEnum(form, handOff);
  if (!status) return status;
  HRESULT hr = S_OK;
  status = check();
  if (!status) return status;
  CRobEnumArray<T> elements;
  if (FAILED(elements.Allocate(count))) return Fault(E_OUTOFMEMORY, form.allocationFailed);
  status = fill(elements);
  if (!status) return status;
  hr = handOff.Give(elements, ppEnum);
  if (FAILED(hr)) return Fault(hr, handOff.FailedStep() == RobEnumStep::Init ? form.initFailed : form.queryFailed);
  return Ok();
}
