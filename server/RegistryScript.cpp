#include "server/RegistryScript.h"
#include "base/com/Barrier.h"

#include <new>
#include <vector>

namespace {

// Own does nothing while registering and marks a key tree for removal when unregistering. Replace
// is removed then too, and is also cleared before registration fills it again. Set writes one
// string value and is passed over when unregistering.
enum class Verb { Own, Replace, Set };

struct Operation {
  Verb verb;
  Utf16String key;
  Utf16String name;  // empty: the default value
  Utf16String text;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// One field with its %NAME% replacements; the replacement texts are not
// scanned again, so a path with a percent sign stays as it is.
bool Expand(std::string_view field, const RobScriptReplacement* replacements, size_t count, Utf16String& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(field[i]);
    if (c < 0x20 || c > 0x7E) return false;
    if (c != '%') {
      out.push_back(OLECHAR(c));
      continue;
    }
    const size_t end = field.find('%', i + 1);
    if (end == std::string_view::npos) return false;
    const std::string_view name = field.substr(i + 1, end - i - 1);
    const RobScriptReplacement* found = nullptr;
    for (size_t r = 0; r < count && found == nullptr; ++r) {
      const Utf16View candidate = replacements[r].name;
      if (candidate.size() != name.size()) continue;
      bool same = true;
      for (size_t k = 0; k < name.size() && same; ++k)
        same = candidate[k] == OLECHAR(static_cast<unsigned char>(name[k]));
      if (same) found = &replacements[r];
    }
    if (found == nullptr) return false;
    out.append(found->text);
    i = end;
  }
  return true;
}

bool ParseLine(std::string_view line, const RobScriptReplacement* replacements, size_t count, Operation& op) {
  // The verb ends at the first space; a tab in its place is not accepted.
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view verb = line.substr(0, blank);
  std::string_view rest = Trim(line.substr(blank + 1));
  if (verb == "own" || verb == "replace") {
    op.verb = verb == "own" ? Verb::Own : Verb::Replace;
    return !rest.empty() && Expand(rest, replacements, count, op.key);
  }
  if (verb != "set") return false;
  op.verb = Verb::Set;
  // The first " = " divides the line, so the text may contain another one but the key may not. The
  // line arrives trimmed, so one with nothing after the equals sign has no such divider and fails.
  const size_t equals = rest.find(" = ");
  if (equals == std::string_view::npos) return false;
  std::string_view key = Trim(rest.substr(0, equals));
  const std::string_view text = rest.substr(equals + 3);
  std::string_view name;
  if (!key.empty() && key.back() == ']') {
    // Example: in "A [B]" the bracket pair opens at 1, the name is the one character from 3, B,
    // and the key is A. Without brackets the name stays empty and the default value is meant,
    // which is why empty brackets are refused below.
    const size_t open = key.rfind(" [");
    if (open == std::string_view::npos) return false;
    name = key.substr(open + 2, key.size() - open - 3);
    key = Trim(key.substr(0, open));
    if (name.empty()) return false;
  }
  return !key.empty() && Expand(key, replacements, count, op.key) && Expand(name, replacements, count, op.name) &&
         Expand(text, replacements, count, op.text);
}

HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

LSTATUS RemoveTree(const Utf16String& key) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  // A missing tree is no failure, so Replace also works on a first registration.
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return status;
  // RegDeleteTreeW leaves nothing below the key; the key itself goes here.
  const LSTATUS removed = RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
  return removed == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removed;
}

LSTATUS Write(const Operation& op) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CLASSES_ROOT, op.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // A null name addresses the default value of the key. The size is in bytes and includes the
  // closing null, as REG_SZ expects.
  status = RegSetValueExW(key, op.name.empty() ? nullptr : op.name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(op.text.c_str()),
                          static_cast<DWORD>((op.text.size() + 1) * sizeof(OLECHAR)));
  RegCloseKey(key);
  return status;
}

}  // namespace

HRESULT RobRunRegistryScript(std::string_view script, const RobScriptReplacement* replacements, size_t count,
                             RobScriptMode mode) {
  std::vector<Operation> ops;
  const HRESULT parsed = OutOfMemoryBarrier([&] {
    while (!script.empty()) {
      const size_t newline = script.find('\n');
      const std::string_view line = Trim(script.substr(0, newline));
      script = newline == std::string_view::npos ? std::string_view() : script.substr(newline + 1);
      if (line.empty() || line.front() == '#') continue;
      Operation op;
      if (!ParseLine(line, replacements, count, op)) return E_FAIL;
      ops.push_back(std::move(op));
    }
    return S_OK;
  });
  if (FAILED(parsed)) return parsed;

  HRESULT first = S_OK;
  for (const Operation& op : ops) {
    HRESULT hr = S_OK;
    if (mode == RobScriptMode::Register) {
      if (op.verb == Verb::Replace) hr = FromStatus(RemoveTree(op.key));
      if (op.verb == Verb::Set) hr = FromStatus(Write(op));
      if (FAILED(hr)) return hr;
    } else if (op.verb != Verb::Set) {
      hr = FromStatus(RemoveTree(op.key));
      if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
  }
  return first;
}
