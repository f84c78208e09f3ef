#pragma once
// The exception barrier of a COM-facing function outside the two operation
// runners: std::bad_alloc from the body becomes E_OUTOFMEMORY, or what
// onOutOfMemory (which must not throw) makes of it. Nothing else is thrown
// by the code it guards, so nothing leaves the barrier.
//
//   return OutOfMemoryBarrier([&] { return RunScript(module, mode); });
#include <windows.h>

#include <new>

template <class Body, class OnOutOfMemory>
auto OutOfMemoryBarrier(Body&& body, OnOutOfMemory&& onOutOfMemory) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return onOutOfMemory();
  }
}

template <class Body>
HRESULT OutOfMemoryBarrier(Body&& body) noexcept {
  return OutOfMemoryBarrier(static_cast<Body&&>(body), []() -> HRESULT { return E_OUTOFMEMORY; });
}
