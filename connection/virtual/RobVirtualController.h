#pragma once
// The virtual controller as a client links it (RobVirtualController.dll,
// libRobVirtualController.so; CMake: RobKorvoModule::VirtualController).
//
// While a registration lives, the virtual controller's class object is
// registered in the process under CLSID_RobConnectionManager, so a
// RobKorvoModule object's Init obtains it through CoCreateInstance as it
// would obtain a real connection component. Call both on a thread that is
// in COM, and revoke before that thread leaves it.
//
// folder: the controller folder to work in (null: the environment variable
// ROB_VIRTUAL_CONTROLLER). seed: a folder to copy it from when it does not
// exist yet (null: ROB_VIRTUAL_CONTROLLER_SEED, or none), such as the
// installed example controller, which is never changed. *pErrorText (may be
// null) gets why a registration failed; free it with SysFreeString.
#include <windows.h>
#include <oleauto.h>

#ifdef __cplusplus
extern "C" {
#endif

HRESULT RobVirtualControllerRegister(const OLECHAR* folder, const OLECHAR* seed, DWORD* pCookie, BSTR* pErrorText);
// E_INVALIDARG for a cookie that names no live registration.
HRESULT RobVirtualControllerRevoke(DWORD cookie);

#ifdef __cplusplus
}
#endif
