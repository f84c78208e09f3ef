/*
 * Starts a virtual controller and ties its registration to the life of one object: Start builds
 * the registration, and the CEmbeddedController it returns owns it until destroyed.
 */
#include "tools/robkorvo/EmbeddedController.h"

#include "connection/virtual/VirtualControllerRegistration.h"
#include "connection/common/Utf8.h"

namespace {

std::filesystem::path ToPath(const std::string& utf8) {
  if (utf8.empty()) return std::filesystem::path();
#ifdef _WIN32
  const Utf16String wide = FromUtf8(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

}  // namespace

CEmbeddedController::CEmbeddedController(std::unique_ptr<VirtualControllerRegistration> registration)
    : m_registration(std::move(registration)) {}

// Defined here, where VirtualControllerRegistration is a complete type, as unique_ptr needs in
// order to delete it.
CEmbeddedController::~CEmbeddedController() = default;

std::unique_ptr<CEmbeddedController> CEmbeddedController::Start(const std::string& folder, const std::string& seed,
                                                                std::string& why) {
  auto registration = std::make_unique<VirtualControllerRegistration>(ToPath(folder), ToPath(seed));
  if (FAILED(registration->Result())) {
    why = registration->ErrorText();
    return nullptr;
  }
  // The constructor is private, so make_unique could not call it.
  return std::unique_ptr<CEmbeddedController>(new CEmbeddedController(std::move(registration)));
}
