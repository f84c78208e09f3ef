#pragma once
// The virtual controller, registered in this process as the connection
// component, so that the helper's Init finds it through COM as it would find
// the real one.
#include <memory>
#include <string>

class CEmbeddedController {
 public:
  virtual ~CEmbeddedController() = default;
  // Serves the controller folder until the object goes away; null with why.
  static std::unique_ptr<CEmbeddedController> Start(const std::string& folder, std::string& why);
};
