#include "text/ControllerTempPath.h"

#include <objbase.h>

#include <new>

#include "base/wire/Formatter.h"

HRESULT MakeControllerTempPath(std::basic_string<OLECHAR>* path) noexcept {
  GUID guid;
  const HRESULT hr = CoCreateGuid(&guid);
  if (FAILED(hr)) return hr;
  try {
    // Data1 is the GUID text's first group: eight upper-case hexadecimal digits.
    *path = WireFormat(OLESTR("(TEMP$)/%08lX"), static_cast<ULONG>(guid.Data1));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
