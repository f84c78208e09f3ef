#pragma once
// Which module a working copy is: ROOT/T/M.korvo in a mirror, ROOT/T/M.txt in
// the controller's own folder, is /controller/KORVO/T/M. Anything else (other
// folders or suffixes, links, names the controller would not take, the
// server's own ROOT/.robkorvo-lsp/) is bound to no module.
//
// The sidecar's copies come first: a copy whose module the controller
// renamed writes the new module, and a file named for a module another copy
// writes is bound to none, so that no module has two copies.
#include <filesystem>
#include <string>

#include "tools/lsp/workspace/Settings.h"
#include "tools/lsp/workspace/Sidecar.h"

namespace lsp {

constexpr const char* kServerFolder = ".robkorvo-lsp";

struct Binding {
  bool bound = false;
  std::filesystem::path path;     // the working copy, also when not bound
  std::string task, module, url;  // when bound
  std::string why;                // when not bound
};

Binding BindUri(const std::string& uri, const Settings& settings, const CopyMap& copies = {});
Binding BindPath(const std::filesystem::path& path, const Settings& settings, const CopyMap& copies = {});
// The working copy of a module of the settings' controller; what follows the
// module in the URL (a symbol's name) is left out.
Binding BindUrl(const std::string& url, const Settings& settings, const CopyMap& copies = {});
Binding BindModule(const std::string& task, const std::string& module, const Settings& settings,
                   const CopyMap& copies = {});

}  // namespace lsp
