/*
 * Settles the server's settings from three sources: command line, client options and the root's
 * config file. ReadSettingsJson turns JSON into a SettingsSource, Merge fills the gaps of the
 * stronger source from the weaker, and LoadSettings picks the layout from the result. Finish then
 * applies defaults, checks the values and finds the controller's name, so it needs the root and
 * the layout set before it.
 */
#include "tools/lsp/workspace/Settings.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "connection/virtual/core/ControllerFolder.h"
#include "tools/client/LocalFile.h"
#include "tools/lsp/workspace/ModuleNames.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace lsp {

namespace {

constexpr int kMostPollMs = 3600 * 1000;
constexpr std::uintmax_t kMostSettingsBytes = 1 << 20;
// Files only a virtual controller's folder has.
constexpr const char* kControllerMarks[] = {vc::kSettingsFile, vc::kStateFile, vc::kLockFile};

bool ReadSmallFile(const fs::path& path, std::string& text, std::string& why) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The size is checked before reading, so an oversized file is never loaded; exactly 1048576
  // bytes still pass.
  if (ec || size > kMostSettingsBytes) {
    why = "cannot read " + path.u8string() + (ec ? ": " + ec.message() : ": larger than 1 MiB");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = "cannot read " + path.u8string();
    return false;
  }
  return true;
}

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// Compares the file system objects, so two spellings of one folder match. A path that does not
// exist gives false, not an error.
bool SamePlace(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// An absolute path stays as it is, and so does a relative one when there is no base.
fs::path Resolve(const std::string& utf8, const fs::path& base) {
  const fs::path path = LocalPath(utf8);
  return path.is_absolute() || base.empty() ? path : base / path;
}

bool ReadString(const json& value, const char* key, std::optional<std::string>& out, std::string& why) {
  if (!value.is_string()) {
    why = std::string("\"") + key + "\" must be a string";
    return false;
  }
  out = value.get<std::string>();
  return true;
}

bool ReadInt(const json& value, const char* key, int least, int most, std::optional<int>& out, std::string& why) {
  // 5.0 is refused, as JSON reads it as a float. An integer beyond the long long range wraps to a
  // negative number and falls below least, which is 0 or 1 here.
  if (!value.is_number_integer() || value.get<long long>() < least || value.get<long long>() > most) {
    why = std::string("\"") + key + "\" must be a whole number from " + std::to_string(least) + " to " +
          std::to_string(most);
    return false;
  }
  out = static_cast<int>(value.get<long long>());
  return true;
}

// The name of the controller of a folder: its controller.txt's name, else
// the folder's own.
bool NameOfFolder(const fs::path& folder, std::string& name, std::string& why) {
  const fs::path file = folder / vc::kSettingsFile;
  // A missing settings file, or one without a name, is no error: the folder's own name is used.
  // One that is there but cannot be read or parsed fails.
  if (IsRegularFile(file)) {
    std::string text;
    if (!ReadSmallFile(file, text, why)) return false;
    vc::FolderSettings read;
    std::string error;
    if (!vc::ParseSettings(text, &read, &error)) {
      why = file.u8string() + ": " + error;
      return false;
    }
    if (!read.name.empty()) {
      name = vc::ToUtf8(read.name);
      return true;
    }
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
  name = absolute.filename().u8string();
  // A path with a trailing separator has an empty last part: "/srv/ctrl/" gives "" first, then
  // "ctrl" from its parent.
  if (name.empty()) name = absolute.parent_path().filename().u8string();
  return true;
}

template <typename T>
void Take(std::optional<T>& into, const std::optional<T>& from) {
  if (!into && from) into = from;
}

// Goes field by field, and what into already has wins. A task list is taken whole, never joined
// with the other, and an empty list counts as set.
void Merge(SettingsSource& into, const SettingsSource& from) {
  Take(into.controller, from.controller);
  Take(into.connection, from.connection);
  Take(into.folder, from.folder);
  Take(into.seed, from.seed);
  Take(into.component, from.component);
  Take(into.classVersion, from.classVersion);
  Take(into.tasks, from.tasks);
  Take(into.pollMs, from.pollMs);
}

// True when the folder setting names the root itself, or when the root directly holds one of the
// marker files as a regular file, not a link.
bool IsControllerFolder(const fs::path& root, const SettingsSource& merged) {
  if (merged.folder && SamePlace(LocalPath(*merged.folder), root)) return true;
  for (const char* mark : kControllerMarks) {
    if (IsRegularFile(root / mark)) return true;
  }
  return false;
}

// All plain values are filled in before the first check, so out holds them even when the result is
// false. LoadSettings uses this for a root without a controller.
bool Finish(const SettingsSource& merged, Settings& out, std::string& why) {
  out.connection = merged.connection.value_or(Connection::Virtual);
  if (merged.folder) out.folder = LocalPath(*merged.folder);
  out.seed = merged.seed.value_or("");
  out.component = merged.component.value_or("");
  out.classVersion = merged.classVersion.value_or(kDefaultClassVersion);
  out.tasks = merged.tasks.value_or(std::vector<std::string>());
  // The default depends on the connection, which is settled above. A given 0 is kept, as value_or
  // looks only at whether a value is set.
  out.pollMs = merged.pollMs.value_or(out.connection == Connection::External ? kExternalPollMs : kVirtualPollMs);
  if (out.connection == Connection::External && (merged.folder || merged.seed)) {
    why = "an external connection takes no controller folder or seed";
    return false;
  }
  for (const std::string& task : out.tasks) {
    if (!IsModuleName(task)) {
      why = "\"" + task + "\" in \"tasks\" is no task name (letters, digits and _, at most 63)";
      return false;
    }
  }
  // A given name goes first, then the name of the root if that is the controller's folder, then
  // that of the folder setting. Whichever it is, it must pass the check below.
  if (merged.controller) {
    out.controller = *merged.controller;
  } else if (out.layout == Layout::ControllerFolder) {
    if (!NameOfFolder(out.root, out.controller, why)) return false;
  } else if (!out.folder.empty()) {
    if (!NameOfFolder(out.folder, out.controller, why)) return false;
  } else {
    why = "name the controller (\"controller\") or its folder (\"folder\")";
    return false;
  }
  if (!IsControllerName(out.controller)) {
    why = "\"" + out.controller + "\" is no controller name (letters, digits, _, - and ., at most 63)";
    return false;
  }
  return true;
}

}  // namespace

const char* const kSetupHint =
    "no controller is set up for this folder, so only local checks run: put a robkorvo-lsp.json such as "
    "{\"controller\": \"VC1\", \"folder\": \"../ctrl\"} in it (a mirror: TASK/MODULE.korvo), or open the "
    "virtual controller's own folder";

const char* Settings::Suffix() const { return layout == Layout::ControllerFolder ? ".txt" : ".korvo"; }

// Null options are fine and set nothing. On a wrong value it stops with false, and out may already
// hold the keys read before it.
bool ReadSettingsJson(const json& options, const fs::path& base, SettingsSource& out, std::string& why) {
  if (options.is_null()) return true;
  if (!options.is_object()) {
    why = "the settings must be a JSON object";
    return false;
  }
  for (const auto& [key, value] : options.items()) {
    // A null value counts as not given, so a weaker source can still supply it.
    if (value.is_null()) continue;
    bool ok = true;
    if (key == "controller") {
      ok = ReadString(value, "controller", out.controller, why);
    } else if (key == "connection") {
      std::optional<std::string> text;
      ok = ReadString(value, "connection", text, why);
      if (ok && (*text == "virtual" || *text == "external")) {
        out.connection = *text == "virtual" ? Connection::Virtual : Connection::External;
      } else if (ok) {
        why = "\"connection\" is \"virtual\" or \"external\", not \"" + *text + "\"";
        ok = false;
      }
    } else if (key == "folder" || key == "seed") {
      std::optional<std::string> text;
      ok = ReadString(value, key.c_str(), text, why);
      // Made absolute against base here, while it is still known where the setting came from, if
      // base is absolute.
      if (ok) (key == "folder" ? out.folder : out.seed) = Resolve(*text, base).u8string();
    } else if (key == "component") {
      ok = ReadString(value, "component", out.component, why);
    } else if (key == "class") {
      ok = ReadInt(value, "class", 1, 8, out.classVersion, why);
    } else if (key == "poll_ms") {
      ok = ReadInt(value, "poll_ms", 0, kMostPollMs, out.pollMs, why);
    } else if (key == "tasks") {
      ok = value.is_array();
      // Gathered aside, so a list with a wrong element leaves out.tasks untouched.
      std::vector<std::string> tasks;
      for (size_t i = 0; ok && i < value.size(); ++i) {
        ok = value[i].is_string();
        if (ok) tasks.push_back(value[i].get<std::string>());
      }
      if (ok) out.tasks = std::move(tasks);
      if (!ok) why = "\"tasks\" must be a list of task names";
    }
    // Other keys belong to other parts of the server.
    if (!ok) return false;
  }
  return true;
}

bool LoadSettings(const SettingsSource& cli, const json& initializationOptions, const fs::path& root, Settings& out,
                  std::string& why) {
  out = Settings();
  out.root = root;
  // The order of the merges is the precedence: command line, then client, then file. With poll_ms
  // 500 from the client and 2000 in the file, 500 stays.
  SettingsSource merged = cli;
  SettingsSource fromClient;
  if (!ReadSettingsJson(initializationOptions, root, fromClient, why)) {
    why = "initializationOptions: " + why;
    return false;
  }
  Merge(merged, fromClient);
  const fs::path config = root / kConfigFile;
  std::error_code ec;
  // A dangling link counts as a config too, so it ends in a read error instead of another layout
  // being chosen silently.
  const bool hasConfig = fs::exists(fs::symlink_status(config, ec));
  if (hasConfig) {
    std::string text;
    if (!ReadSmallFile(config, text, why)) return false;
    // Without exceptions, bad JSON comes back as a discarded value, which is tested below.
    const json parsed = json::parse(text, nullptr, false);
    SettingsSource fromFile;
    if (parsed.is_discarded()) {
      why = config.u8string() + ": not JSON";
      return false;
    }
    // The object test is needed here because ReadSettingsJson accepts null, which is right for
    // absent options but not for a file's content.
    if (!parsed.is_object() || !ReadSettingsJson(parsed, root, fromFile, why)) {
      why = config.u8string() + ": " + (parsed.is_object() ? why : "the settings must be a JSON object");
      return false;
    }
    Merge(merged, fromFile);
  }
  Layout layout = Layout::None;
  // A config file makes the root a mirror even if the controller's marker files lie beside it.
  // Only without one is the root tested for being the controller's folder.
  if (hasConfig) {
    layout = Layout::Mirror;
  } else if (IsControllerFolder(root, merged)) {
    layout = Layout::ControllerFolder;
    if (merged.connection == Connection::External) {
      why = "the root is a virtual controller's folder; an external controller needs a mirror";
      return false;
    }
    // Replaces a folder given elsewhere: a root recognised by its marker files is itself the
    // controller's folder.
    merged.folder = root.u8string();
  } else if (merged.folder || merged.controller || merged.connection) {
    layout = Layout::Mirror;
  }
  if (layout == Layout::None) {
    // The result is ignored, since neither a controller nor a folder was given on this path. The
    // defaults and values such as tasks and pollMs remain in out, and why is cleared because this
    // counts as success.
    Finish(merged, out, why);  // what the rest of the server may use; no name needed
    out.layout = Layout::None;
    why.clear();
    return true;
  }
  // Set before Finish, which reads it to decide where the controller's name comes from; a failure
  // puts it back to None.
  out.layout = layout;
  if (!Finish(merged, out, why)) {
    out.layout = Layout::None;
    return false;
  }
  return true;
}

}  // namespace lsp
