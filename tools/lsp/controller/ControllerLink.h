#pragma once
// The language server's one way to the controller: the component loaded once
// (as the client loads it), the connection the options chose, and one helper
// object per module, bound to its URL, the 64 used last kept. Used from one
// worker thread, which has joined the multi-threaded apartment.
#include <windows.h>

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "tools/client/Connection.h"
#include "tools/lsp/controller/ControllerCall.h"

namespace lsp {

class ModuleHandle;

class ControllerLink {
 public:
  static constexpr size_t kModulesKept = 64;

  ControllerLink() = default;
  ~ControllerLink();
  ControllerLink(const ControllerLink&) = delete;
  ControllerLink& operator=(const ControllerLink&) = delete;

  // Starts the controller and loads the component; false with why.
  bool Start(const CConnectionChoice& choice, std::string& why);

  // The module's handle, bound on first use; one that failed to bind says
  // why and is bound again when next asked for. A handle outlives its
  // eviction while someone holds it, but not the link.
  std::shared_ptr<ModuleHandle> Module(const std::string& url);

  int ClassVersion() const { return m_connection.Choice().classVersion; }
  bool External() const { return m_connection.Choice().external; }
  const CComponentLibrary& Library() const { return m_connection.Library(); }
  DWORD DeadlineMs() const { return m_deadlineMs; }
  // Tests shorten the deadline.
  void SetDeadlineMs(DWORD ms) { m_deadlineMs = ms; }
  size_t ModulesHeld() const { return m_order.size(); }

 private:
  CConnection m_connection;
  DWORD m_deadlineMs = kCallDeadlineMs;
  // Most recently used first.
  std::list<std::shared_ptr<ModuleHandle>> m_order;
  std::unordered_map<std::string, std::list<std::shared_ptr<ModuleHandle>>::iterator> m_byUrl;
};

}  // namespace lsp
