#pragma once
// A class object registered in the process with CoRegisterClassObject, for as
// long as the registration lives or until Revoke.
#include <windows.h>
#include <objbase.h>

#include "base/com/ComPtr.h"

namespace rob_connection {

class ClassRegistration {
 public:
  ClassRegistration() = default;
  // Revokes if still registered, then lets go of the class object.
  ~ClassRegistration();
  ClassRegistration(const ClassRegistration&) = delete;
  ClassRegistration& operator=(const ClassRegistration&) = delete;

  // Takes over the caller's reference to factory, registered or not; once only.
  HRESULT Register(REFCLSID clsid, IClassFactory* factory);
  // Revoked first, so that no new object is made while the owner winds down;
  // the class object itself is released only with the registration.
  void Revoke();
  // E_FAIL until Register; then what CoRegisterClassObject answered.
  HRESULT Result() const { return m_result; }

 private:
  // Released after the revocation, with the members.
  ComPtr<IClassFactory> m_factory;
  DWORD m_cookie = 0;
  HRESULT m_result = E_FAIL;
  bool m_registered = false;
};

}  // namespace rob_connection
