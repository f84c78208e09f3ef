#include "connection/virtual/core/ControllerFolder.h"

#include <cstdio>
#include <vector>

#include "connection/virtual/core/DiskFile.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a settings-like file: comments and blank lines dropped, each
// split into its first word and the rest.
struct Line {
  size_t number;
  std::string key;
  std::string value;
};

std::vector<Line> Lines(std::string_view text) {
  std::vector<Line> lines;
  size_t start = 0;
  size_t number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before comments and blank lines are dropped, so an error names the line as an editor
    // shows it.
    ++number;
    while (!line.empty() && (line.back() == '\r' || IsBlank(line.back()))) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    size_t keyEnd = 0;
    while (keyEnd < line.size() && !IsBlank(line[keyEnd])) ++keyEnd;
    // Empty when the key stands alone; each setting then decides whether that is acceptable.
    std::string_view value = line.substr(keyEnd);
    while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
    lines.push_back(Line{number, std::string(line.substr(0, keyEnd)), std::string(value)});
  }
  return lines;
}

// Takes plain digits only, so a sign or a blank fails. Ten characters at most, leading zeros
// included, keep the sum far from the 64-bit limit before it is compared with the caller's. *value
// is written only on success.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + uint64_t(c - '0');
  }
  if (result > limit) return false;
  *value = result;
  return true;
}

// Checks both halves around the first slash but hands back the whole "task/module" text, which is
// the form the maps use as key. A second slash stays in the module half and is left to IsSafeName.
bool SplitModule(const std::string& text, Text* key) {
  const Text module = Widen(text);
  const size_t slash = module.find(u'/');
  if (slash == Text::npos || !IsSafeName(TextView(module).substr(0, slash)) ||
      !IsSafeName(TextView(module).substr(slash + 1))) {
    return false;
  }
  *key = module;
  return true;
}

std::string At(size_t line, const std::string& why) { return "line " + std::to_string(line) + ": " + why; }

}  // namespace

// Settings are applied line by line, so a repeated key takes its last value, and after a failure
// the lines before the bad one have already changed *settings.
bool ParseSettings(std::string_view latin1, FolderSettings* settings, std::string* error) {
  auto fail = [&](const Line& line, const std::string& why) {
    *error = At(line.number, why);
    return false;
  };
  for (const Line& line : Lines(latin1)) {
    uint64_t number = 0;
    if (line.key == "name") {
      const Text name = Widen(line.value);
      if (!IsSafeFileSegment(name)) return fail(line, "a controller name is letters, digits, '_', '-' and '.'");
      settings->name = name;
    } else if (line.key == "maxMessageSize" || line.key == "mediumMessageSize") {
      if (!ParseNumber(line.value, kMaxMessageSize, &number) || number < kMinMessageSize) {
        return fail(line, line.key + " is a number from " + std::to_string(kMinMessageSize) + " to " +
                              std::to_string(kMaxMessageSize));
      }
      (line.key == "maxMessageSize" ? settings->maxMessageSize : settings->mediumMessageSize) = uint32_t(number);
    } else if (line.key == "attributes") {
      const size_t blank = line.value.find_first_of(" \t");
      Text key;
      // For "T_ROB1/Main 010101" blank is 11 and bitsAt is 12, which leaves "010101". Without a
      // blank the whole value is taken as the module and bits stays empty, so the length check
      // refuses it.
      const size_t bitsAt = blank == std::string::npos ? std::string::npos : line.value.find_first_not_of(" \t", blank);
      const std::string bits = bitsAt == std::string::npos ? std::string() : line.value.substr(bitsAt);
      if (!SplitModule(line.value.substr(0, blank), &key) || bits.size() != 6 ||
          bits.find_first_not_of("01") != std::string::npos) {
        return fail(line, "attributes is: attributes TASK/MODULE six 0 or 1");
      }
      settings->attributes[key] = bits;
    } else if (line.key == "protected") {
      if (line.value != "yes" && line.value != "no") return fail(line, "protected is yes or no");
      settings->isProtected = line.value == "yes";
    } else {
      return fail(line, "unknown setting \"" + line.key + "\"");
    }
  }
  return true;
}

// Unlike ParseSettings, this leaves nothing half read: states is emptied at the start and again on
// failure. In "T_ROB1/Main 7 1" the module is the line's key and "7 1" its value, split at the
// first blank into count 7 and status 1. Exactly one blank may part the two numbers, since
// ParseNumber accepts no other character.
bool ParseState(std::string_view latin1, ModuleStates* states, std::string* error) {
  states->clear();
  for (const Line& line : Lines(latin1)) {
    Text key;
    const size_t blank = line.value.find_first_of(" \t");
    uint64_t count = 0;
    uint64_t sync = 0;
    if (!SplitModule(line.key, &key) || blank == std::string::npos ||
        !ParseNumber(line.value.substr(0, blank), UINT32_MAX - 1, &count) ||  // 0xFFFFFFFF is "no count"
        !ParseNumber(line.value.substr(blank + 1), 1, &sync)) {
      *error = At(line.number, "a state line is: TASK/MODULE CHANGECOUNT SYNCSTATUS");
      states->clear();
      return false;
    }
    (*states)[key] = ModuleState{uint32_t(count), int32_t(sync)};
  }
  return true;
}

std::string FormatState(const ModuleStates& states) {
  std::string text =
      "# Change count and sync status (0 synchronised, 1 changed since) of each module.\n"
      "# Written by the virtual controller; the folder's modules are the truth.\n";
  for (const auto& entry : states) {
    std::string module;
    Narrow(entry.first, &module);
    text +=
        module + " " + std::to_string(entry.second.changeCount) + " " + std::to_string(entry.second.syncStatus) + "\n";
  }
  return text;
}

namespace {

// The seed's files and folders as they are; a link in the seed is refused, so
// the working copy never gets what lies outside the seed.
bool CopySeed(const fs::path& from, const fs::path& to, std::string* why) {
  std::error_code failure;
  // create_directory also returns false when the directory is already there; only a set error code
  // is a failure.
  if (!fs::create_directory(to, failure) && failure) {
    *why = "cannot make " + PathForMessage(to) + ": " + failure.message();
    return false;
  }
  for (fs::directory_iterator entry(from, failure), end; !failure && entry != end; entry.increment(failure)) {
    const fs::path source = entry->path();
    const fs::path target = to / source.filename();
    // Asked before is_directory and copy_file, which would both follow the link to what it points
    // at.
    if (IsLink(source)) {
      *why = "the seed holds a link, " + PathForMessage(source) + ", and the controller follows no links";
      return false;
    }
    if (fs::is_directory(source, failure)) {
      if (!CopySeed(source, target, why)) return false;
    } else if (!fs::copy_file(source, target, failure)) {
      *why = "cannot copy " + PathForMessage(source) + ": " + failure.message();
      return false;
    }
  }
  // An error in opening or advancing the iterator merely ends the loop, so it has to be told from
  // a normal end here.
  if (failure) {
    *why = "cannot read " + PathForMessage(from) + ": " + failure.message();
    return false;
  }
  return true;
}

}  // namespace

namespace {

constexpr const char* kPartialMark = ".part-";

// "<folder>.part-XXXXXXXX": a copy of a seed on its way to being the folder.
bool IsPartialCopyOf(const fs::path& name, const fs::path& folder) {
  const fs::path::string_type prefix = folder.native() + fs::path(kPartialMark).native();
  const fs::path::string_type& text = name.native();
  if (text.size() != prefix.size() + 8 || text.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < text.size(); ++i) {
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F'))) return false;
  }
  return true;
}

// The seed's settings without the protection: the copy is to work in.
std::string Unprotected(const std::string& settings) {
  std::string kept;
  size_t start = 0;
  while (start < settings.size()) {
    size_t end = settings.find('\n', start);
    end = end == std::string::npos ? settings.size() : end + 1;
    const std::string line = settings.substr(start, end - start);
    start = end;
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line.compare(first, 9, "protected") == 0 &&
        (line.size() == first + 9 || IsBlank(line[first + 9]) || line[first + 9] == '\r' || line[first + 9] == '\n')) {
      continue;
    }
    kept += line;
  }
  return kept;
}

}  // namespace

bool PrepareWorkingFolder(const fs::path& seed, const fs::path& given, std::string* error) {
  // "work/vc/" names the folder vc, not a place inside it.
  const fs::path folder = given.has_filename() ? given : given.parent_path();
  const fs::path parentPath = folder.has_parent_path() ? folder.parent_path() : fs::path(".");
  const fs::path leaf = folder.filename();
  std::error_code failure;
  Dir parent;
  std::string why;
  // Copies that runs killed midway left, whether the folder was made since
  // or not; a live copy is held by its maker.
  if (parent.Open(parentPath, &why)) {
    std::vector<DirEntry> entries;
    if (ListFolder(parent, &entries, &why)) {
      for (const DirEntry& entry : entries) {
        if (entry.kind == EntryKind::Folder && IsPartialCopyOf(entry.name, leaf)) {
          RemoveTreeIfUnheld(parent, entry.name);
        }
      }
    }
  }
  if (fs::exists(folder, failure)) return true;
  if (!fs::is_directory(seed, failure)) {
    *error = "no seed folder " + PathForMessage(seed);
    return false;
  }
  if (IsLink(seed)) {
    *error = "the seed " + PathForMessage(seed) + " is a link, and the controller follows no links";
    return false;
  }
  fs::create_directories(parentPath, failure);
  if (!parent.IsOpen() && !parent.Open(parentPath, &why)) {
    *error = "cannot open " + PathForMessage(parentPath) + ": " + why;
    return false;
  }

  FolderHold hold;
  fs::path partialName;
  for (int attempt = 0; attempt < 16 && partialName.empty(); ++attempt) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
    fs::path name = leaf;
    name += kPartialMark;
    name += tag;
    if (hold.Make(parent, name)) partialName = name;
  }
  if (partialName.empty()) {
    *error = "cannot make a copy of the seed beside " + PathForMessage(folder);
    return false;
  }
  const fs::path partial = parentPath / partialName;
  auto give_up = [&](const std::string& reason) {
    hold.Drop();
    RemoveTree(parent, partialName);
    *error = reason;
    return false;
  };
  if (!CopySeed(seed, partial, &why)) return give_up(why);

  // The copy is to work in: it keeps every setting but the protection.
  Dir copy;
  fs::path at;
  if (copy.OpenBelow(parent, partialName, false, &at, &why) != EntryKind::Folder) {
    return give_up("cannot open the copy: " + why);
  }
  if (KindOf(copy, kSettingsFile) != EntryKind::Missing) {
    std::string settings;
    if (!ReadFileBytes(copy, kSettingsFile, &settings, &why)) return give_up("cannot read the copied settings: " + why);
    // Written afresh: the copy's settings are a file of the controller's own,
    // whatever mode the seed's had.
    if (!RemoveFileAt(copy, kSettingsFile, &why) ||
        !ReplaceFileAtomically(copy, kSettingsFile, Unprotected(settings), &why)) {
      return give_up("cannot write the copied settings: " + why);
    }
  }
  copy.Close();
  if (!hold.MoveTo(parent, partialName, folder.filename(), &why)) {
    // Another process made the folder meanwhile: its copy, made whole, is the one.
    std::error_code ignored;
    if (fs::is_directory(folder, ignored)) {
      RemoveTree(parent, partialName);
      return true;
    }
    return give_up("cannot move the copy into place: " + why);
  }
  return true;
}

}  // namespace vc
