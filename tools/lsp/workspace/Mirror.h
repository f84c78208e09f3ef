#pragma once
// A mirror's modules: listing a virtual controller's folder (TASK/MODULE.txt)
// or a root's working copies (TASK/MODULE.korvo), and making the copies that
// are missing from texts the caller read through the component.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lsp/workspace/Decisions.h"
#include "tools/lsp/workspace/Settings.h"
#include "tools/lsp/workspace/Sidecar.h"

namespace lsp {

struct ModuleName {
  std::string task, module;
  bool operator<(const ModuleName& o) const { return task != o.task ? task < o.task : module < o.module; }
  bool operator==(const ModuleName& o) const { return task == o.task && module == o.module; }
  std::string Key() const { return task + "/" + module; }  // the sidecar's key
};

// folder/TASK/MODULE<suffix>, sorted: names the controller takes, no links,
// only the tasks given (all when none). A task folder that cannot be read is
// left out; false with why when folder itself cannot.
bool ListModuleFiles(const std::filesystem::path& folder, const char* suffix, const std::vector<std::string>& tasks,
                     std::vector<ModuleName>& out, std::string& why);

// The modules that have no working copy in the root yet: a module a renamed
// copy writes has that copy, and one whose file another module's copy took
// gets none.
std::vector<ModuleName> MissingCopies(const Settings& settings, const std::vector<ModuleName>& modules,
                                      const CopyMap& copies = {});

struct ModuleText {
  ModuleName name;
  ControllerText text;
};

// Writes ROOT/T/M.korvo for each module whose copy is missing, sets its sync
// base and stores the sidecar. made names the copies written; false with
// why (the first failure) when one could not be, the others are made.
bool MakeMirror(const Settings& settings, const std::vector<ModuleText>& modules, CSidecar& sidecar,
                std::vector<ModuleName>& made, std::string& why);

}  // namespace lsp
