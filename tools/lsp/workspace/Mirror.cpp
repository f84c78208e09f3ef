/*
 * Lists module files two levels deep and writes the working copies a root lacks. MakeMirror asks
 * MissingCopies which modules have no file, writes each of those, records its sync base in the
 * sidecar, and stores the sidecar once at the end.
 */
#include "tools/lsp/workspace/Mirror.h"

#include <algorithm>
#include <system_error>

#include "tools/lsp/workspace/Binding.h"
#include "tools/lsp/workspace/ModuleNames.h"
#include "tools/lsp/workspace/WorkingFiles.h"

namespace fs = std::filesystem;

namespace lsp {

namespace {

// An empty task list stands for no filter, not for no task.
bool Wanted(const std::vector<std::string>& tasks, const std::string& task) {
  return tasks.empty() || std::find(tasks.begin(), tasks.end(), task) != tasks.end();
}

// Appends to out without clearing it, as the caller gathers several tasks. An error in opening or
// walking the folder ends the loop quietly and keeps what was found so far.
void ListTask(const fs::path& folder, const std::string& task, const std::string& suffix,
              std::vector<ModuleName>& out) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().u8string();
    // With suffix ".txt", "A.txt" gives module "A", while a file named just ".txt" is passed over,
    // as its module name would be empty.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string module = file.substr(0, file.size() - suffix.size());
    std::error_code typeError;
    // symlink_status looks at the entry itself, so a link to a regular file is not listed.
    if (IsModuleName(module) && it->symlink_status(typeError).type() == fs::file_type::regular) {
      out.push_back({task, module});
    }
  }
}

}  // namespace

bool ListModuleFiles(const fs::path& folder, const char* suffix, const std::vector<std::string>& tasks,
                     std::vector<ModuleName>& out, std::string& why) {
  out.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    why = "cannot list " + folder.u8string() + ": " + ec.message();
    return false;
  }
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    const std::string task = it->path().filename().u8string();
    std::error_code typeError;
    if (IsModuleName(task) && Wanted(tasks, task) && it->symlink_status(typeError).type() == fs::file_type::directory) {
      ListTask(it->path(), task, suffix, out);
    }
  }
  std::sort(out.begin(), out.end());
  return true;
}

std::vector<ModuleName> MissingCopies(const Settings& settings, const std::vector<ModuleName>& modules,
                                      const CopyMap& copies) {
  std::vector<ModuleName> missing;
  for (const ModuleName& name : modules) {
    std::error_code ec;
    const Binding copy = BindModule(name.task, name.module, settings, copies);
    // A link at the path, even a dangling one, counts as a copy, so it is not reported missing.
    if (Wanted(settings.tasks, name.task) && copy.bound &&
        fs::symlink_status(copy.path, ec).type() == fs::file_type::not_found) {
      missing.push_back(name);
    }
  }
  return missing;
}

// A failed write skips only its own module: no base is set for it and it is not in made.
bool MakeMirror(const Settings& settings, const std::vector<ModuleText>& modules, CSidecar& sidecar,
                std::vector<ModuleName>& made, std::string& why) {
  made.clear();
  bool ok = true;
  std::vector<ModuleName> names;
  for (const ModuleText& m : modules) names.push_back(m.name);
  const std::vector<ModuleName> missing = MissingCopies(settings, names, sidecar.Copies());
  for (const ModuleText& m : modules) {
    if (!IsModuleName(m.name.task) || !IsModuleName(m.name.module) ||
        std::find(missing.begin(), missing.end(), m.name) == missing.end()) {
      continue;
    }
    std::string failure;
    const fs::path path = BindModule(m.name.task, m.name.module, settings, sidecar.Copies()).path;
    if (!WriteWorkingCopy(path, m.text.text, failure)) {
      if (ok) why = failure;
      ok = false;
      continue;
    }
    const Hash h = TextHash(m.text.text);
    // File and module hold the same text at this moment, so one hash serves for both sides.
    sidecar.Set(m.name.Key(), SyncBase{m.text.cc, h, h});
    made.push_back(m.name);
  }
  std::string failure;
  // Stored once for all copies. If this fails, the files written stay on disk and stay listed in
  // made, though the result is false.
  if (!made.empty() && !sidecar.Store(failure)) {
    if (ok) why = failure;
    ok = false;
  }
  return ok;
}

}  // namespace lsp
