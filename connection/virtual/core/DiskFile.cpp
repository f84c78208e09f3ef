/*
 * Reads whole files or streams them in pieces, looks for links along a path, and replaces files
 * through AtomicFileWriter. Results come back as a bool with a reason text. The writing functions
 * share one order, Open, Write, Commit, and leaving before Commit makes the writer's destructor
 * discard the temporary file.
 */
#include "connection/virtual/core/DiskFile.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <random>

#include "connection/virtual/core/VcText.h"

namespace vc {

uint32_t RandomUInt32() {
  static std::mutex lock;
  static std::mt19937 engine{std::random_device{}()};
  // The engine changes its state with each draw and is not thread-safe itself, so the lock is held
  // across the call.
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<uint32_t>(engine());
}

std::string PathForMessage(const std::filesystem::path& path) {
  try {
    return ToUtf8(path.u16string());
  } catch (const std::exception&) {
    return "(a path that has no text form)";
  }
}

bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* why) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    *why = "no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *why = "cannot open the file";
    return false;
  }
  // By its size in one read; what a writer added meanwhile is read after it.
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size < 0 || !in) {
    *why = "cannot read the file";
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  if (size > 0) in.read(&(*bytes)[0], size);
  // Cuts the buffer to what arrived, in case the file shrank after its size was taken.
  bytes->resize(static_cast<size_t>(in.gcount()));
  // A read that got all its bytes has not met the end yet, so the file may have grown; a short one
  // has set eof and needs no second look.
  if (!in.eof() && !in.bad()) {
    char more[4096];
    while (in.read(more, sizeof more), in.gcount() > 0) bytes->append(more, static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) {
    *why = "cannot read the file";
    return false;
  }
  return true;
}

bool ReadFileInPieces(const std::filesystem::path& path, const std::function<void(const char*, size_t)>& take,
                      std::string* why, size_t pieceSize) {
  return ReadFileInPiecesWhile(
      path,
      [&take](const char* bytes, size_t size) {
        take(bytes, size);
        return true;
      },
      why, pieceSize);
}

bool ReadFileInPiecesWhile(const std::filesystem::path& path, const std::function<bool(const char*, size_t)>& take,
                           std::string* why, size_t pieceSize) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    *why = "no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot open the file";
    return false;
  }
  std::unique_ptr<char[]> piece(new char[pieceSize]);
  // The last piece is usually short and puts the stream in a failed state, so the byte count
  // decides, not the stream. A file of 100000 bytes comes as 65536 and then 34464 at the default
  // size.
  while (in.read(piece.get(), static_cast<std::streamsize>(pieceSize)), in.gcount() > 0) {
    // Stopping early is no failure; a caller that must know about it has to record it in take.
    if (!take(piece.get(), static_cast<size_t>(in.gcount()))) return true;
  }
  if (in.bad()) {
    *why = "cannot read the file";
    return false;
  }
  return true;
}

std::filesystem::path FirstLinkBelow(const std::filesystem::path& root, const std::filesystem::path& relative) {
  std::filesystem::path at = root;
  for (const std::filesystem::path& part : relative) {
    // Root separators are skipped because appending an absolute part would replace the path built
    // so far and leave root.
    if (part.empty() || part == "/" || part == "\\") continue;
    at /= part;
    std::error_code error;
    // Must precede the exists test, which follows links and would take a dangling one for a
    // missing part.
    if (IsLink(at)) return at;
    if (!std::filesystem::exists(at, error)) break;
  }
  return std::filesystem::path();
}

bool CopyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target, bool* sourceFailed,
                        std::string* why) {
  *sourceFailed = false;
  auto fromSource = [&](const char* reason) {
    *sourceFailed = true;
    *why = reason;
    return false;
  };
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) return fromSource("no such file");
  std::ifstream in(source, std::ios::binary);
  if (!in) return fromSource("cannot open the file");
  // Opened only after the source, so an unreadable source never touches the target's folder.
  AtomicFileWriter writer;
  if (!writer.Open(target, why)) return false;
  constexpr size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> piece(new char[kPiece]);
  while (in.read(piece.get(), static_cast<std::streamsize>(kPiece)), in.gcount() > 0) {
    if (!writer.Write(piece.get(), static_cast<size_t>(in.gcount()), why)) return false;
  }
  // The loop ends alike at the end of the file and on a read error; without this test a cut-off
  // copy would be committed.
  if (in.bad()) return fromSource("cannot read the file");
  return writer.Commit(why);
}

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* why) {
  AtomicFileWriter writer;
  return writer.Open(target, why) && writer.Write(bytes.data(), bytes.size(), why) && writer.Commit(why);
}

}  // namespace vc
