#pragma once
// What IDL files that import "oaidl.idl" expect: the automation types and IUnknown.
#include <wtypes.h>
#include <unknwn.h>
