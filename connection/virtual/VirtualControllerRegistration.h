#pragma once
// The virtual controller as a client program uses it: while a registration
// lives, the virtual controller's class object is registered in the process
// under CLSID_RobConnectionManager, so the component's Init obtains it through
// CoCreateInstance exactly as it would obtain a real connection component.
//
//   ScopedComInit com;                        // the thread is in COM first
//   VirtualControllerRegistration vc(work, example);
//   if (FAILED(vc.Result())) { puts(vc.ErrorText().c_str()); return 1; }
//   ... CoCreateInstance the component, Init("/VC1/KORVO/T_ROB1/MainModule") ...
//
// The folder: the one given, else the environment variable
// ROB_VIRTUAL_CONTROLLER. The seed: the one given, else
// ROB_VIRTUAL_CONTROLLER_SEED; when there is one and the folder does not
// exist yet, the folder is made as a copy of it, so a seed (such as the
// example controller, which is protected) is never changed. README.md has the
// folder format.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <filesystem>
#include <memory>
#include <string>

class VirtualControllerRegistration {
 public:
  explicit VirtualControllerRegistration(const std::filesystem::path& folder = std::filesystem::path(),
                                         const std::filesystem::path& seed = std::filesystem::path());
  // Revokes the class object, then answers what is still queued.
  ~VirtualControllerRegistration();
  VirtualControllerRegistration(const VirtualControllerRegistration&) = delete;
  VirtualControllerRegistration& operator=(const VirtualControllerRegistration&) = delete;

  // S_OK once registered; otherwise the failure, with ErrorText saying why.
  HRESULT Result() const;
  const std::string& ErrorText() const;  // UTF-8
  const std::filesystem::path& Folder() const;
  // Managers and connections not yet released.
  LONG LiveObjects() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

// The same as functions, for a client that keeps a cookie, and the exports
// of the virtual controller's own library.
#include "connection/virtual/RobVirtualController.h"
