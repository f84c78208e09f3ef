/*
 * Ties the virtual controller's registration to the lifetime of one object: Start makes the
 * registration, checks its result and moves it into the object it returns.
 */
#include "tools/client/EmbeddedController.h"

#include "connection/virtual/VirtualControllerRegistration.h"
#include "tools/client/LocalFile.h"

CEmbeddedController::CEmbeddedController(std::unique_ptr<VirtualControllerRegistration> registration)
    : m_registration(std::move(registration)) {}

// Defined here because unique_ptr needs the complete type to delete it, and the header only
// declares that type.
CEmbeddedController::~CEmbeddedController() = default;

std::unique_ptr<CEmbeddedController> CEmbeddedController::Start(const std::string& folder, const std::string& seed,
                                                                std::string& why) {
  auto registration = std::make_unique<VirtualControllerRegistration>(LocalPath(folder), LocalPath(seed));
  if (FAILED(registration->Result())) {
    why = registration->ErrorText();
    return nullptr;
  }
  return std::unique_ptr<CEmbeddedController>(new CEmbeddedController(std::move(registration)));
}
