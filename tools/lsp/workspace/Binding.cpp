/*
 * A working copy is matched to its module from either side: BindUri and BindPath start from the
 * file, BindUrl and BindModule from the module. The copy map is consulted in both directions, so
 * that the two sides agree on renamed modules. Successful matches end in Bind, which applies the
 * checks on tasks and links that both sides share, and a refusal carries its reason in why.
 */
#include "tools/lsp/workspace/Binding.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "tools/lsp/workspace/ModuleNames.h"
#include "tools/lsp/workspace/Uri.h"

namespace fs = std::filesystem;

namespace lsp {

namespace {

const char kBlock[] = "KORVO";

// Only the root names are compared without regard to case, so "c:" and "C:" are the same drive;
// the folders below are compared as paths.
bool SameDrive(const fs::path& a, const fs::path& b) {
  const std::string x = a.u8string(), y = b.u8string();
  return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return std::toupper(static_cast<unsigned char>(p)) == std::toupper(static_cast<unsigned char>(q));
  });
}

bool IsLink(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, not at its target. A path that does not exist is no
  // link, so a copy not yet written can still be bound.
  return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

Binding NotBound(fs::path path, std::string why) {
  Binding b;
  b.path = std::move(path);
  b.why = std::move(why);
  return b;
}

bool TaskAllowed(const Settings& settings, const std::string& task) {
  // An empty task list allows every task.
  return settings.tasks.empty() ||
         std::find(settings.tasks.begin(), settings.tasks.end(), task) != settings.tasks.end();
}

// The copy that writes module task/module instead of its own file.
const std::string* CopyWriting(const CopyMap& copies, const std::string& key) {
  for (const auto& [copy, module] : copies) {
    if (module == key) return &copy;
  }
  return nullptr;
}

fs::path CopyPath(const Settings& settings, const std::string& task, const std::string& name) {
  return settings.root / fs::u8path(task) / fs::u8path(name + settings.Suffix());
}

Binding Bind(const Settings& settings, const std::string& task, const std::string& module, fs::path path) {
  Binding b;
  b.path = std::move(path);
  if (!TaskAllowed(settings, task)) return NotBound(b.path, "task " + task + " is not one of the tasks set up");
  // The task folder is checked as well as the file, since a linked folder would lead a plain file
  // name to another place.
  if (IsLink(settings.root / fs::u8path(task)) || IsLink(b.path))
    return NotBound(b.path, "a link is bound to no module");
  b.bound = true;
  b.task = task;
  b.module = module;
  b.url = ModuleUrl(settings.controller, task, module);
  return b;
}

}  // namespace

Binding BindUri(const std::string& uri, const Settings& settings, const CopyMap& copies) {
  std::string why;
  const auto path = PathOfUri(uri, why);
  if (!path) return NotBound({}, why);
  return BindPath(*path, settings, copies);
}

Binding BindPath(const fs::path& path, const Settings& settings, const CopyMap& copies) {
  if (settings.layout == Layout::None) return NotBound(path, "no controller is set up for this folder");
  std::error_code ec;
  // Normalising resolves ".." before the comparison, so a path that climbs out of the root is seen
  // as outside. It works on the text of the path and follows no links.
  const fs::path root = fs::absolute(settings.root, ec).lexically_normal();
  const fs::path file = fs::absolute(path, ec).lexically_normal();
  if (ec || !SameDrive(root.root_name(), file.root_name())) return NotBound(path, "outside the workspace");
  // Below the root, component by component; the drive was compared apart.
  const fs::path rootBelow = root.relative_path(), below = file.relative_path();
  auto f = below.begin();
  // A root written with a trailing separator ends in an empty component, which no component of the
  // file would match; the loop stops there.
  for (auto r = rootBelow.begin(); r != rootBelow.end() && !r->empty(); ++r, ++f) {
    if (f == below.end() || *r != *f) return NotBound(path, "outside the workspace");
  }
  std::vector<std::string> parts;
  for (; f != below.end(); ++f) {
    if (!f->empty()) parts.push_back(f->u8string());
  }
  if (!parts.empty() && parts[0] == kServerFolder) return NotBound(path, "the server's own files");
  const std::string suffix = settings.Suffix();
  // The size test refuses a file named by the suffix alone and keeps the subtraction below from
  // wrapping.
  if (parts.size() != 2 || parts[1].size() <= suffix.size() ||
      parts[1].compare(parts[1].size() - suffix.size(), suffix.size(), suffix) != 0) {
    return NotBound(path, "not a working copy TASK/MODULE" + suffix + " of the workspace");
  }
  const std::string module = parts[1].substr(0, parts[1].size() - suffix.size());
  if (!IsModuleName(parts[0]) || !IsModuleName(module)) {
    return NotBound(path, "task and module names are letters, digits and _ (at most 63), no device names");
  }
  const std::string key = parts[0] + "/" + module;
  // The copy's own entry is looked up before the search for another writer. If T1/A writes T1/B
  // and T1/B writes T1/A, each file still binds to the module it writes; in the other order both
  // would be refused. The substr needs the entry's module to be in the same task: "T1/New" is cut
  // after "T1/" to "New".
  if (const auto renamed = copies.find(key); renamed != copies.end()) {
    return Bind(settings, parts[0], renamed->second.substr(parts[0].size() + 1), file);
  }
  if (const std::string* other = CopyWriting(copies, key)) {
    return NotBound(path, "module " + key + " is written by the working copy " + *other + settings.Suffix());
  }
  return Bind(settings, parts[0], module, file);
}

// This is the counterpart of BindPath: with T1/Old writing T1/New, module New gives the path of
// Old's copy and module Old is refused. The writer is searched first here, for the same reason
// that BindPath looks up the copy's own entry first. Layout and names are not checked here;
// BindUrl does that before it calls.
Binding BindModule(const std::string& task, const std::string& module, const Settings& settings,
                   const CopyMap& copies) {
  const std::string key = task + "/" + module;
  if (const std::string* copy = CopyWriting(copies, key)) {
    return Bind(settings, task, module, CopyPath(settings, task, copy->substr(task.size() + 1)));
  }
  if (const auto other = copies.find(key); other != copies.end()) {
    return NotBound(CopyPath(settings, task, module),
                    "the working copy " + key + settings.Suffix() + " writes module " + other->second);
  }
  return Bind(settings, task, module, CopyPath(settings, task, module));
}

Binding BindUrl(const std::string& url, const Settings& settings, const CopyMap& copies) {
  if (settings.layout == Layout::None) return NotBound({}, "no controller is set up for this folder");
  std::vector<std::string> parts;
  size_t start = 1;
  // At most four parts are taken, so "/controller/KORVO/T1/Main/foo" stops after "Main". Without a
  // further slash the part runs to the URL's end, and start then lies past the size, which ends
  // the loop.
  while (url.size() > 0 && url[0] == '/' && parts.size() < 4 && start <= url.size()) {
    const size_t slash = std::min(url.find('/', start), url.size());
    parts.push_back(url.substr(start, slash - start));
    start = slash + 1;
  }
  if (parts.size() != 4 || parts[0] != settings.controller || parts[1] != kBlock || !IsModuleName(parts[2]) ||
      !IsModuleName(parts[3])) {
    return NotBound({}, url + " is no module of controller " + settings.controller);
  }
  return BindModule(parts[2], parts[3], settings, copies);
}

}  // namespace lsp
