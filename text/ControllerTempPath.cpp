#include "text/ControllerTempPath.h"

#include <objbase.h>

#include <new>

#include "base/com/Barrier.h"
#include "base/wire/Formatter.h"

HRESULT MakeControllerTempPath(std::basic_string<OLECHAR>* path) noexcept {
  GUID guid;
  const HRESULT hr = CoCreateGuid(&guid);
  if (FAILED(hr)) return hr;
  return OutOfMemoryBarrier([&] {
    // Data1 is the GUID text's first group: eight upper-case hexadecimal digits.
    *path = WireFormat(OLESTR("(TEMP$)/%08lX"), static_cast<ULONG>(guid.Data1));
    return S_OK;
  });
}
