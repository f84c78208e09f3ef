#pragma once
// Type libraries: there is no type-library runtime here, only the registry
// entries that say where a registered library's file lies
// (TypeLib\{LIBID}\<major>.<minor>\<lcid>\win64, versions and locales in hex).
#include <robcom/bstr.h>
#include <robcom/registry.h>

ROBCOM_API_BEGIN

// The file of the registered library with this major version and the highest
// minor version not below wMin; the locale lcid, else its primary language,
// else 0. TYPE_E_LIBNOTREGISTERED when none is registered.
EXTERN_C HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, LPBSTR lpbstrPathName);

ROBCOM_API_END
