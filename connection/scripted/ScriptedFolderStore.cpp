#include "connection/scripted/ScriptedFolderStore.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

ScriptedAnswer Outcome(HRESULT result, const OLECHAR* what, const Utf16String& path) {
  ScriptedAnswer answer;
  answer.result = result;
  answer.hasText = true;
  answer.text = what;
  answer.text += path;
  return answer;
}

ScriptedAnswer LocalFailure(const OLECHAR* what, const Utf16String& path) {
  ScriptedAnswer answer;
  answer.callHr = E_FAIL;
  answer.text = what;
  answer.text += path;
  return answer;
}

fs::path LocalPath(const Utf16String& text) { return fs::path(text); }

fs::path NewFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("scripted-store-" + std::to_string(random()) + "-" + std::to_string(++counter));
    std::error_code error;
    if (fs::create_directory(candidate, error)) return candidate;
  }
  throw std::runtime_error("no folder for the scripted file store");
}

}  // namespace

bool ScriptedReadFile(const fs::path& path, std::string* bytes) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(static_cast<size_t>(size), '\0');
  in.read(&(*bytes)[0], static_cast<std::streamsize>(size));
  // A file that shrank after its size was taken gives a short read and false, with bytes already
  // overwritten. An empty file reads zero of zero bytes and succeeds.
  return static_cast<std::uintmax_t>(in.gcount()) == size;
}

bool ScriptedWriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write error that shows up only then is still caught by the
  // check below.
  out.close();
  return !out.fail();
}

// The generic form separates with "/" on Windows too, as controller paths do.
Utf16String ScriptedPathText(const fs::path& path) {
  if constexpr (std::is_same_v<OLECHAR, wchar_t>) {
    const std::wstring text = path.generic_wstring();
    return Utf16String(text.begin(), text.end());
  } else {
    const std::u16string text = path.generic_u16string();
    return Utf16String(text.begin(), text.end());
  }
}

ScriptedFolderStore::ScriptedFolderStore() : m_root(NewFolder()), m_owned(true) {}

ScriptedFolderStore::ScriptedFolderStore(fs::path root) : m_root(std::move(root)) {}

ScriptedFolderStore::~ScriptedFolderStore() {
  if (!m_owned) return;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  fs::remove_all(m_root, error);
}

// Splits at "/" and skips empty segments: "/home//buf.txt" becomes home and buf.txt below the
// root. A path with no segment at all, such as "" or "/", is refused, since it would name the root
// itself. On false, out is untouched.
bool ScriptedFolderStore::Map(const Utf16String& controllerPath, fs::path* out) const {
  fs::path mapped = m_root;
  bool any = false;
  size_t start = 0;
  while (start <= controllerPath.size()) {
    size_t end = controllerPath.find(OLECHAR('/'), start);
    if (end == Utf16String::npos) end = controllerPath.size();
    const Utf16String segment = controllerPath.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) continue;
    if (segment == OLESTR(".") || segment == OLESTR("..")) return false;
    for (const OLECHAR c : segment) {
      // On Windows a backslash separates and a colon can mark a drive, and appending a path with a
      // root of its own can replace m_root instead of extending it.
      if (c == OLECHAR('\\') || c == OLECHAR(':') || c == OLECHAR(0)) return false;
    }
    mapped /= LocalPath(segment);
    any = true;
  }
  if (!any) return false;
  *out = mapped;
  return true;
}

ScriptedAnswer ScriptedFolderStore::Serve(const ScriptedFileCall& call) {
  // Put names the local file first and the controller file second; Get and Remove start with the
  // controller file.
  const Utf16String& controllerPath = call.kind == ScriptedFileKind::Put ? call.path2 : call.path1;
  fs::path stored;
  if (!Map(controllerPath, &stored)) return Outcome(E_INVALIDARG, OLESTR("bad controller path "), controllerPath);
  std::error_code error;
  std::string bytes;
  switch (call.kind) {
    case ScriptedFileKind::Put:
      // The local file is read before anything is created, so a failed Put at this point leaves
      // the store as it was.
      if (!ScriptedReadFile(LocalPath(call.path1), &bytes)) {
        return LocalFailure(OLESTR("cannot read local file "), call.path1);
      }
      // The error is not looked at here: without the parent folder the write below fails and
      // reports it.
      fs::create_directories(stored.parent_path(), error);
      if (!ScriptedWriteFile(stored, bytes)) return Outcome(E_FAIL, OLESTR("cannot store "), controllerPath);
      break;
    case ScriptedFileKind::Get:
      if (!ScriptedReadFile(stored, &bytes)) {
        return Outcome(kNoSuchFile, OLESTR("no such controller file "), controllerPath);
      }
      if (!ScriptedWriteFile(LocalPath(call.path2), bytes)) {
        return LocalFailure(OLESTR("cannot write local file "), call.path2);
      }
      break;
    case ScriptedFileKind::Remove:
      // The type check comes first because fs::remove would also delete an empty directory.
      if (!fs::is_regular_file(stored, error) || !fs::remove(stored, error)) {
        return Outcome(kNoSuchFile, OLESTR("no such controller file "), controllerPath);
      }
      break;
  }
  return ScriptedAnswer();
}

std::vector<Utf16String> ScriptedFolderStore::Files() const {
  std::vector<Utf16String> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
    // Paths come out relative to the root, so a file written as "/home/buf.txt" is listed as
    // "home/buf.txt".
    if (it->is_regular_file(error)) files.push_back(ScriptedPathText(it->path().lexically_relative(m_root)));
  }
  // Directory iteration has no fixed order; sorting lets a test compare the whole list.
  std::sort(files.begin(), files.end());
  return files;
}

bool ScriptedFolderStore::Write(const Utf16String& controllerPath, const std::string& bytes) {
  fs::path stored;
  if (!Map(controllerPath, &stored)) return false;
  std::error_code error;
  fs::create_directories(stored.parent_path(), error);
  return ScriptedWriteFile(stored, bytes);
}

bool ScriptedFolderStore::Read(const Utf16String& controllerPath, std::string* bytes) const {
  fs::path stored;
  return Map(controllerPath, &stored) && ScriptedReadFile(stored, bytes);
}
