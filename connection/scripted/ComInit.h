#pragma once
// ScopedComInit: COM for the current thread, for as long as the object lives.
// Test programs get it for their main thread from ComTestEnvironment.cpp; a
// test that starts threads of its own that call COM uses this on each.
#include <windows.h>
#include <objbase.h>

class ScopedComInit {
 public:
  explicit ScopedComInit(DWORD model = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, model)) {}
  ~ScopedComInit() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  ScopedComInit(const ScopedComInit&) = delete;
  ScopedComInit& operator=(const ScopedComInit&) = delete;

  HRESULT Result() const { return m_hr; }

 private:
  HRESULT m_hr;
};
