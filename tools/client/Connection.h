#pragma once
// How a program picks its controller and meets the component: the embedded
// virtual controller over a folder (made from a seed when missing) unless an
// external connection component is asked for, then the component's library,
// registered or named. The robkorvo client and the language server share it.
#include <windows.h>

#include <memory>
#include <string>

#include "tools/client/ComponentLibrary.h"
#include "tools/client/EmbeddedController.h"

struct CConnectionChoice {
  std::string controller;  // the virtual controller's folder; empty: the environment's
  std::string seed;        // copied into a missing folder; empty: the environment's
  bool external = false;   // the registered connection component instead
  std::string component;   // the component's library; empty: registered or beside the program
  int classVersion = 8;    // the coclass, 1 to 8
};

// The step that failed and why; hr is S_OK where the step has no code.
struct CConnectionFailure {
  std::string step;
  HRESULT hr = S_OK;
  std::string why;
};

class CConnection {
 public:
  // Starts the controller (unless external) and loads the component; false
  // with failure filled. Called once, from the thread that joined COM.
  bool Start(const CConnectionChoice& choice, CConnectionFailure& failure);
  const CComponentLibrary& Library() const { return m_library; }
  const CConnectionChoice& Choice() const { return m_choice; }

 private:
  CConnectionChoice m_choice;
  std::unique_ptr<CEmbeddedController> m_controller;
  CComponentLibrary m_library;
};

// Why Init failed, said for a person: an external connection that is not
// registered gets advice instead of the bare code; else the text as given.
std::string InitFailureText(bool external, HRESULT hr, const std::string& text);
