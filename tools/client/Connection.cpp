/*
 * Brings up the embedded controller first, unless an external one is chosen, and then the
 * component's library, stopping at the first step that fails and naming that step in the failure.
 */
#include "tools/client/Connection.h"

bool CConnection::Start(const CConnectionChoice& choice, CConnectionFailure& failure) {
  m_choice = choice;
  if (!choice.external) {
    std::string why;
    m_controller = CEmbeddedController::Start(choice.controller, choice.seed, why);
    // The controller's start reports text alone, so hr stays S_OK here.
    if (!m_controller) {
      failure = {"starting the virtual controller", S_OK, why};
      return false;
    }
  }
  if (!m_library.Load(choice.component)) {
    failure = {"loading the component", m_library.failure(), m_library.error()};
    return false;
  }
  return true;
}

std::string InitFailureText(bool external, HRESULT hr, const std::string& text) {
  if (external && hr == REGDB_E_CLASSNOTREG) {
    return "no controller connection component is registered on this machine (--external); leave "
           "--external out to use the virtual controller";
  }
  return text;
}
