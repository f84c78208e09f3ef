/*
 * Finds or creates module handles through a list ordered by last use and a map from URL to list
 * position, so neither a hit nor an eviction searches the list.
 */
#include "tools/lsp/controller/ControllerLink.h"

#include "tools/client/ErrorText.h"
#include "tools/lsp/controller/ModuleHandle.h"

namespace lsp {

ControllerLink::~ControllerLink() = default;

bool ControllerLink::Start(const CConnectionChoice& choice, std::string& why) {
  CConnectionFailure failure;
  if (m_connection.Start(choice, failure)) return true;
  why = failure.step + ": " + failure.why + (FAILED(failure.hr) ? " (" + HexCode(failure.hr) + ")" : "");
  return false;
}

std::shared_ptr<ModuleHandle> ControllerLink::Module(const std::string& url) {
  const auto found = m_byUrl.find(url);
  if (found != m_byUrl.end()) {
    // Splicing moves the node itself, so the iterator stored in m_byUrl stays valid.
    m_order.splice(m_order.begin(), m_order, found->second);
    if (!(*found->second)->Bound()) (*found->second)->Bind();
    return *found->second;
  }
  auto handle = std::make_shared<ModuleHandle>(*this, url);
  handle->Bind();
  m_order.push_front(handle);
  m_byUrl[url] = m_order.begin();
  if (m_order.size() > kModulesKept) {
    // The 65th URL evicts the last handle; its map entry goes first, while its Url can still be
    // read.
    m_byUrl.erase(m_order.back()->Url());
    m_order.pop_back();
  }
  return handle;
}

}  // namespace lsp
