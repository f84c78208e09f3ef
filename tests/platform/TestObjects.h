#pragma once
// What the platform tests activate: a small object with one interface of its
// own and its class object; text helpers come from the shared test support.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <string>

#include "tests/support/TestText.h"

// {6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F01}
const IID IID_ITestValue = {0x6A1C0D52, 0x3B7E, 0x4F0A, {0x9D, 0x21, 0x5E, 0x8B, 0x7C, 0x4A, 0x1F, 0x01}};
// {6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F02}: registered in the process by the tests.
const CLSID CLSID_TestInProcess = {0x6A1C0D52, 0x3B7E, 0x4F0A, {0x9D, 0x21, 0x5E, 0x8B, 0x7C, 0x4A, 0x1F, 0x02}};
// {6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F03}: served by the test server library.
const CLSID CLSID_TestServer = {0x6A1C0D52, 0x3B7E, 0x4F0A, {0x9D, 0x21, 0x5E, 0x8B, 0x7C, 0x4A, 0x1F, 0x03}};
// {6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F04}: registered nowhere.
const CLSID CLSID_Unregistered = {0x6A1C0D52, 0x3B7E, 0x4F0A, {0x9D, 0x21, 0x5E, 0x8B, 0x7C, 0x4A, 0x1F, 0x04}};
// {6A1C0D52-3B7E-4F0A-9D21-5E8B7C4A1F05}: an interface nobody implements.
const IID IID_INobody = {0x6A1C0D52, 0x3B7E, 0x4F0A, {0x9D, 0x21, 0x5E, 0x8B, 0x7C, 0x4A, 0x1F, 0x05}};

struct ITestValue : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG* value) = 0;
};

// Counts its references; Release of the last one deletes it and lowers the
// live count its creator gave it.
class TestObject final : public ITestValue {
 public:
  TestObject(LONG value, std::atomic<LONG>* live) : m_value(value), m_live(live) { ++*m_live; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITestValue)) {
      *ppv = static_cast<ITestValue*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = --m_refs;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE GetValue(LONG* value) override {
    if (value == nullptr) return E_POINTER;
    *value = m_value;
    return S_OK;
  }

 private:
  ~TestObject() { --*m_live; }
  std::atomic<LONG> m_refs{1};
  LONG m_value;
  std::atomic<LONG>* m_live;
};

// A class object whose objects answer value; it lives on the stack of a
// test, which checks its reference count.
class TestFactory final : public IClassFactory {
 public:
  explicit TestFactory(LONG value) : m_value(value) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--m_refs); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    TestObject* object = new TestObject(m_value, &live);
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  // References beyond the one its owner holds.
  LONG ExtraRefs() const { return m_refs - 1; }

  std::atomic<LONG> live{0};

 private:
  std::atomic<LONG> m_refs{1};
  LONG m_value;
};

// The value behind an ITestValue, or -1.
inline LONG ValueOf(IUnknown* unknown) {
  ITestValue* value = nullptr;
  if (unknown == nullptr || FAILED(unknown->QueryInterface(IID_ITestValue, reinterpret_cast<void**>(&value))))
    return -1;
  LONG v = -1;
  value->GetValue(&v);
  value->Release();
  return v;
}
