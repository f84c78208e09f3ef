#include "server/Registration.h"

#include <new>
#include <string>

#include "RobKorvoModule.h"
#include "base/com/Barrier.h"
#include "server/ObjectMap.h"
#include "server/RegistryScript.h"
#include "server/ServerPlatform.h"

namespace {

HRESULT ModulePath(HMODULE module, Utf16String& path) {
  path.assign(260, OLECHAR(0));
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return HRESULT_FROM_WIN32(GetLastError());
    // A result as large as the buffer means the path was cut, so the buffer doubles from 260 to
    // 520 and on up to 33280, after which a path that still does not fit is refused.
    if (n < path.size()) {
      path.resize(n);
      return S_OK;
    }
    if (path.size() >= 32768) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    path.assign(path.size() * 2, OLECHAR(0));
  }
}

Utf16String Braced(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

HRESULT RunScript(HMODULE module, RobScriptMode mode) {
  std::string_view script;
  HRESULT hr = RobLoadRegistryScript(module, script);
  if (FAILED(hr)) return hr;
  Utf16String path;
  hr = ModulePath(module, path);
  if (FAILED(hr)) return hr;
  const Utf16String libid = Braced(LIBID_ROBKORVOMODULELib);
  HRESULT first = S_OK;
  // Becomes a single character below, so it yields a digit only up to the ninth entry.
  int number = 1;
  for (const RobObjectMapEntry* entry = RobObjectMapBegin(); entry != RobObjectMapEnd(); ++entry, ++number) {
    const Utf16String clsid = Braced(*entry->clsid);
    // The first coclass has no number in its names.
    const OLECHAR digit[2] = {number == 1 ? OLECHAR(0) : OLECHAR('0' + number), 0};
    const RobScriptReplacement replacements[] = {
        {OLESTR("N"), digit}, {OLESTR("CLSID"), clsid}, {OLESTR("LIBID"), libid}, {OLESTR("MODULE"), path}};
    hr = RobRunRegistryScript(script, replacements, sizeof(replacements) / sizeof(replacements[0]), mode);
    if (FAILED(hr)) {
      // Registration stops here, while removal goes on with the other entries and remembers the
      // first error.
      if (mode == RobScriptMode::Register) return hr;
      if (SUCCEEDED(first)) first = hr;
    }
  }
  if (mode == RobScriptMode::Register) return RobRegisterTypeLibrary(path);
  hr = RobUnregisterTypeLibrary(path);
  // A script failure outranks the result for the type library.
  return FAILED(first) ? first : hr;
}

}  // namespace

HRESULT RobRegisterServer(HMODULE module) {
  return OutOfMemoryBarrier([&] { return RunScript(module, RobScriptMode::Register); });
}

HRESULT RobUnregisterServer(HMODULE module) {
  return OutOfMemoryBarrier([&] { return RunScript(module, RobScriptMode::Unregister); });
}
