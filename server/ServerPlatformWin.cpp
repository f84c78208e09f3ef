/*
 * Reads the registry script from the module's resources and enters or removes the type library
 * through OLE Automation. Removal loads the library file as well, because the identity to
 * unregister is read from it.
 */
#include "server/ServerPlatform.h"

#include <oleauto.h>

#include "base/com/ComPtr.h"

HRESULT RobLoadRegistryScript(HMODULE module, std::string_view& script) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(101), L"REGISTRY");
  if (found == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded == nullptr ? nullptr : LockResource(loaded);
  if (bytes == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  // The view points into the resource itself, so it is valid only while the module stays loaded.
  // Its length comes from the resource size, not from a closing null.
  script = std::string_view(static_cast<const char*>(bytes), SizeofResource(module, found));
  return S_OK;
}

HRESULT RobRegisterTypeLibrary(const Utf16String& modulePath) {
  ComPtr<ITypeLib> lib;
  // REGKIND_NONE only loads; the explicit call below registers, so that the help folder can be
  // given.
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, lib.Out());
  if (FAILED(hr)) return hr;
  Utf16String helpDir = modulePath.substr(0, modulePath.find_last_of(L"\\/"));
  return RegisterTypeLib(lib.Get(), const_cast<LPOLESTR>(modulePath.c_str()), const_cast<LPOLESTR>(helpDir.c_str()));
}

HRESULT RobUnregisterTypeLibrary(const Utf16String& modulePath) {
  ComPtr<ITypeLib> lib;
  HRESULT hr = LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, lib.Out());
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  hr = UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
  // The attributes belong to the library and go back to it after their last use.
  lib->ReleaseTLibAttr(attr);
  return hr;
}
