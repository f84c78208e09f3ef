#include "connection/common/ClassRegistration.h"

namespace rob_connection {

ClassRegistration::~ClassRegistration() { Revoke(); }

HRESULT ClassRegistration::Register(REFCLSID clsid, IClassFactory* factory) {
  m_factory.Attach(factory);
  m_result = CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
  m_registered = SUCCEEDED(m_result);
  return m_result;
}

void ClassRegistration::Revoke() {
  if (!m_registered) return;
  CoRevokeClassObject(m_cookie);
  m_registered = false;
}

}  // namespace rob_connection
