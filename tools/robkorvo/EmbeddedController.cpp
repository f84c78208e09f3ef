#include "tools/robkorvo/EmbeddedController.h"

// Filled in with the virtual controller's registration.
std::unique_ptr<CEmbeddedController> CEmbeddedController::Start(const std::string& folder, std::string& why) {
  why = "the virtual controller is not built into this program";
  return nullptr;
}
