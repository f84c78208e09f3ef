#pragma once
// The virtual controller, registered in this process as the connection
// component, so that the helper's Init finds it through COM as it would find
// the real one.
#include <memory>
#include <string>

class VirtualControllerRegistration;

class CEmbeddedController {
 public:
  ~CEmbeddedController();
  // Serves the controller folder (made from seed when it does not exist yet;
  // empty strings take the environment's settings) until the object goes
  // away; null with why.
  static std::unique_ptr<CEmbeddedController> Start(const std::string& folder, const std::string& seed,
                                                    std::string& why);

 private:
  explicit CEmbeddedController(std::unique_ptr<VirtualControllerRegistration> registration);
  std::unique_ptr<VirtualControllerRegistration> m_registration;
};
