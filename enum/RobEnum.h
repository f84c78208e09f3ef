#pragma once
// The result enumerators: one template for the eight element records.
//
// RobEnumImpl<T> is the enumerator interface over an element array
// [begin, end) with the read position cur; RobEnum<T> adds the COM identity
// (the object base's reference count, QueryInterface for IUnknown, the
// IEnumRob... interface and IRobEnumInternal) and one server-module lock for
// its life.
//
// Ownership:
//   - flags RobEnumTakeOwnership (2): the enumerator took the array as it is;
//     RobEnumCopy (3): InitArray copied the elements into an array of its own.
//     With bit value 2 the enumerator frees the elements and the array.
//   - Elements handed out by RemNext are deep copies: they belong to the caller.
//   - A clone always holds its own copy of all elements, and a reference on
//     the source when the source's array is a copy (bit value 1), otherwise
//     on the source's owner (null for enumerators made by unpack operations).
//
// Decisions of our own:
//   - A failing copy in RemNext delivers nothing: the elements copied by that
//     call are freed, *pcFetched is 0 and the read position stays where it was.
//   - Sort works in place on the whole array with the order of
//     RobEnumElement<T>::Less (stable, ascending, the same for every mode); the
//     read position stays the same element index.
//   - Filter and UnFilter: no filter mode is defined, so they return S_OK
//     and change nothing that RemNext, Skip, Reset, Clone or GetArray observe.
//   - The object's memory comes from the task allocator, so an exhausted
//     allocator makes creation fail with E_OUTOFMEMORY like any other step.
//   - Elements from a source (InitSource, ElementSource.h) are made when
//     RemNext reaches them, with the same failure behaviour as a copy;
//     Skip walks past them. A clone shares the source (it never changes) and
//     keeps a read position of its own. Sort and GetArray's first element
//     need the elements made: they make them all into an array of the
//     enumerator's own first, and fail with E_OUTOFMEMORY (changing
//     nothing) when that cannot be had.
//   - The per-type copy, release and order live in RobEnumElement<T>
//     (EnumElements.h), one traits record per element type, instead of three
//     policy parameters.
//
// Unpack operations do not use this class directly: the list runner
// (core/ListRunner.h) fills a CRobEnumArray<T> and hands it over with
// CRobEnumHandOff (EnumHandOff.h).
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <new>

#include "RobKorvoInternal.h"
#include "RobKorvoModule.h"
#include "base/com/ComPtr.h"
#include "base/com/QueryTable.h"
#include "base/com/ComObject.h"
#include "enum/ElementSource.h"
#include "enum/EnumArray.h"
#include "enum/EnumElements.h"
#include "base/com/ModuleLock.h"

enum : ULONG {
  RobEnumOwnsArray = 2,      // bit: the array is freed on destruction
  RobEnumOwnCopy = 1,        // bit: the array is the enumerator's own copy
  RobEnumTakeOwnership = 2,  // take the array as it is
  RobEnumCopy = 3,           // copy the elements into an array of our own
};

template <class T>
class RobEnum;

template <class T>
class RobEnumImpl : public RobEnumElement<T>::Interface {
 public:
  using Element = RobEnumElement<T>;
  using Interface = typename Element::Interface;

  // With flags RobEnumCopy: copies [first, last) into a new array; when a copy
  // fails nothing is kept (begin, cur and end null) and E_OUTOFMEMORY is
  // returned. Otherwise uses the given array itself. Then holds a reference on
  // owner (releasing the previous one), sets cur to begin and stores flags.
  HRESULT InitArray(T* first, T* last, IUnknown* newOwner, ULONG newFlags) {
    T* newBegin = first;
    T* newEnd = last;
    if ((newFlags & RobEnumOwnCopy) != 0 && first != nullptr) {
      // The copy is made before anything held is let go, so a failure
      // leaves the enumerator without an array and the source untouched.
      const size_t count = static_cast<size_t>(last - first);
      newBegin = RobAllocElementArray<T>(count);
      if (newBegin == nullptr) {
        FreeArray();
        return E_OUTOFMEMORY;
      }
      for (size_t i = 0; i < count; ++i) {
        const HRESULT hr = Element::Copy(newBegin[i], first[i]);
        if (FAILED(hr)) {
          RobFreeElementArray(newBegin, i);
          FreeArray();
          return hr;
        }
      }
      newEnd = newBegin + count;
    }
    FreeArray();
    begin = newBegin;
    end = newEnd;
    owner = ComPtr<IUnknown>(newOwner);
    cur = begin;
    flags = newFlags;
    return S_OK;
  }

  // Takes over one reference on newSource, whose elements are made as they
  // are read; what was held before is let go. The read position is the first.
  void InitSource(CRobElementSource<T>* newSource) {
    FreeArray();
    source = newSource;
    sourceIndex = 0;
    sourceAt = source->First();
  }

  HRESULT STDMETHODCALLTYPE RemNext(ULONG cElems, T* prgElems, ULONG* pcFetched) override {
    if (pcFetched != nullptr) *pcFetched = 0;
    if (prgElems == nullptr || (pcFetched == nullptr && cElems != 1)) return E_POINTER;
    if (source != nullptr) return MakeNext(cElems, prgElems, pcFetched);
    if (begin == nullptr || end == nullptr || cur == nullptr) return E_FAIL;
    ULONG fetched = 0;
    while (fetched < cElems && cur + fetched < end) {
      const HRESULT hr = Element::Copy(prgElems[fetched], cur[fetched]);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < fetched; ++i) Element::Free(prgElems[i]);
        return hr;
      }
      ++fetched;
    }
    cur += fetched;
    if (pcFetched != nullptr) *pcFetched = fetched;
    return fetched == cElems ? S_OK : S_FALSE;
  }

  HRESULT STDMETHODCALLTYPE Skip(ULONG cElems) override {
    if (source != nullptr) {
      for (ULONG i = 0; i < cElems; ++i) {
        if (sourceIndex == source->Count()) return S_FALSE;
        sourceAt = source->After(sourceAt);
        ++sourceIndex;
      }
      return S_OK;
    }
    const size_t remaining = static_cast<size_t>(end - cur);
    if (cElems > remaining) {
      cur = end;
      return S_FALSE;
    }
    cur += cElems;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Reset() override {
    if (source != nullptr) {
      sourceIndex = 0;
      sourceAt = source->First();
    }
    cur = begin;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Sort(int mode) override {
    const HRESULT made = MakeAll();
    if (FAILED(made)) return made;
    if (begin != nullptr) std::stable_sort(begin, end, &Element::Less);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Filter(int mode) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnFilter() override { return S_OK; }

 protected:
  RobEnumImpl() = default;
  ~RobEnumImpl() {
    FreeArray();  // before the owner's reference goes with the members
  }

  void FreeArray() {
    if ((flags & RobEnumOwnsArray) != 0) RobFreeElementArray(begin, static_cast<size_t>(end - begin));
    begin = end = cur = nullptr;
    flags = 0;
    if (source != nullptr) source->Release();
    source = nullptr;
  }

  // The elements from the read position on, made from the source; the
  // RemNext contract of a copy: on failure nothing is delivered.
  HRESULT MakeNext(ULONG cElems, T* prgElems, ULONG* pcFetched) {
    ULONG fetched = 0;
    size_t at = sourceAt;
    while (fetched < cElems && sourceIndex + fetched < source->Count()) {
      const HRESULT hr = source->Make(at, prgElems[fetched], &at);
      if (FAILED(hr)) {
        for (ULONG i = 0; i < fetched; ++i) Element::Free(prgElems[i]);
        return hr;
      }
      ++fetched;
    }
    sourceIndex += fetched;
    sourceAt = at;
    if (pcFetched != nullptr) *pcFetched = fetched;
    return fetched == cElems ? S_OK : S_FALSE;
  }

  // Every element of the source made into an array of the enumerator's own,
  // the read position kept; nothing changes when that fails.
  HRESULT MakeAll() {
    if (source == nullptr) return S_OK;
    const ULONG count = source->Count();
    CRobEnumArray<T> made;
    HRESULT hr = made.Allocate(count);
    size_t at = source->First();
    for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) hr = source->Make(at, made[i], &at);
    if (FAILED(hr)) return hr;
    const ULONG index = sourceIndex;
    FreeArray();
    begin = made.Release();
    end = begin + count;
    cur = begin + index;
    flags = RobEnumCopy;
    return S_OK;
  }

  ComPtr<IUnknown> owner;
  CRobElementSource<T>* source = nullptr;  // one reference, or null
  ULONG sourceIndex = 0;                   // the read position in the source
  size_t sourceAt = 0;                     // where that element begins
  T* begin = nullptr;
  T* end = nullptr;
  T* cur = nullptr;
  ULONG flags = 0;
};

template <class T>
class RobEnum final : public ComObject<RobEnum<T>, RobEnumImpl<T>, IRobEnumInternal> {
 public:
  using typename RobEnumImpl<T>::Element;
  using typename RobEnumImpl<T>::Interface;

  // A new, empty enumerator, held by out (one reference). E_OUTOFMEMORY when
  // the object cannot be made.
  static HRESULT Create(ComPtr<RobEnum>& out) {
    RobEnum* made = new (std::nothrow) RobEnum();
    if (made == nullptr) return E_OUTOFMEMORY;
    out.Attach(made);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return QueryFrom(riid, ppv,
                     {{Element::Iid(), static_cast<Interface*>(this)},
                      {IID_IRobEnumInternal, static_cast<IRobEnumInternal*>(this)}});
  }
  HRESULT STDMETHODCALLTYPE Clone(Interface** ppenum) override {
    if (ppenum == nullptr) return E_POINTER;
    *ppenum = nullptr;
    ComPtr<RobEnum> clone;
    HRESULT hr = Create(clone);
    if (FAILED(hr)) return hr;
    IUnknown* cloneOwner =
        (this->flags & RobEnumOwnCopy) != 0 ? static_cast<IUnknown*>(static_cast<Interface*>(this)) : this->owner.Get();
    if (this->source != nullptr) {
      this->source->AddRef();
      clone->InitSource(this->source);
      clone->owner = ComPtr<IUnknown>(cloneOwner);
      clone->sourceIndex = this->sourceIndex;
      clone->sourceAt = this->sourceAt;
      return clone->QueryInterface(Element::Iid(), reinterpret_cast<void**>(ppenum));
    }
    hr = clone->InitArray(this->begin, this->end, cloneOwner, RobEnumCopy);
    if (FAILED(hr)) return hr;
    clone->cur = clone->begin + (this->cur - this->begin);
    return clone->QueryInterface(Element::Iid(), reinterpret_cast<void**>(ppenum));
  }

  // IRobEnumInternal: the whole array, whatever the read position.
  // Elements from a source are made first when the first is asked for.
  HRESULT STDMETHODCALLTYPE GetArray(ULONG* pCount, void** ppFirst) override {
    if (pCount != nullptr) {
      *pCount = this->source != nullptr ? this->source->Count() : static_cast<ULONG>(this->end - this->begin);
    }
    if (ppFirst != nullptr) {
      *ppFirst = nullptr;
      const HRESULT made = this->MakeAll();
      if (FAILED(made)) return made;
      *ppFirst = this->begin;
    }
    return S_OK;
  }

  // The object's memory comes from the task allocator (see above).
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return CoTaskMemAlloc(size); }
  static void operator delete(void* p) noexcept { CoTaskMemFree(p); }
  static void operator delete(void* p, const std::nothrow_t&) noexcept { CoTaskMemFree(p); }

 private:
  friend ComObject<RobEnum<T>, RobEnumImpl<T>, IRobEnumInternal>;
  RobEnum() = default;
  ~RobEnum() = default;
  static void* operator new(size_t size) = delete;

  CRobModuleLockHold m_moduleLock;
};

// The eight instances.
using CRobEnumInitValue = RobEnum<RobInitValue>;
using CRobEnumArgument = RobEnum<RobArgument>;
using CRobEnumArgument2 = RobEnum<RobArgument2>;
using CRobEnumPosExt = RobEnum<RobPosExt>;
using CRobEnumRulesArg = RobEnum<RobRulesArg>;
using CRobEnumRulesArg2 = RobEnum<RobRulesArg2>;
using CRobEnumPreferableDataTypes = RobEnum<RobPreferableDataTypes>;
using CRobEnumSymbol = RobEnum<RobSymbol>;

extern template class RobEnum<RobInitValue>;
extern template class RobEnum<RobArgument>;
extern template class RobEnum<RobArgument2>;
extern template class RobEnum<RobPosExt>;
extern template class RobEnum<RobRulesArg>;
extern template class RobEnum<RobRulesArg2>;
extern template class RobEnum<RobPreferableDataTypes>;
extern template class RobEnum<RobSymbol>;
