/*
 * Reads whole files, hands them out in pieces, and replaces or copies them by way of a temporary
 * file, using InFile and AtomicFileWriter for the system calls. The reading functions open an
 * InFile and loop until a read returns 0. The replacing functions must run Open, Write or a copy,
 * then Commit; returning early leaves the target alone, because the writer's destructor removes
 * its temporary file. Failures come back as false with a reason in *why.
 */
#include "connection/virtual/core/DiskFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "connection/virtual/core/VcText.h"

namespace vc {

uint32_t RandomUInt32() {
  // The engine is seeded once per process and shared by all threads; a draw changes its state, so
  // the lock must cover it.
  static std::mutex lock;
  static std::mt19937 engine{std::random_device{}()};
  std::lock_guard<std::mutex> hold(lock);
  return static_cast<uint32_t>(engine());
}

std::string PathForMessage(const std::filesystem::path& path) {
  try {
    // The conversion throws on names it cannot convert; caught here, so that reporting one error
    // does not raise another.
    return ToUtf8(path.u16string());
  } catch (const std::exception&) {
    return "(a path that has no text form)";
  }
}

namespace {

// What a writer added after the size was taken.
constexpr size_t kGrowthPiece = 64 * 1024;

}  // namespace

bool ReadFileBytes(const Dir& dir, const std::filesystem::path& name, std::string* bytes, std::string* why) {
  FileBytes read;
  size_t size = 0;
  // *bytes is touched only after the whole read succeeded.
  if (!ReadFileUncleared(dir, name, &read, &size, why)) return false;
  bytes->assign(read.get(), size);
  return true;
}

bool ReadFileUncleared(const Dir& dir, const std::filesystem::path& name, FileBytes* bytes, size_t* size,
                       std::string* why) {
  InFile in;
  if (!in.Open(dir, name, why)) return false;
  // By its size in one read, into memory the read fills first; what a writer
  // added meanwhile is read after it, the memory grown by doubling.
  size_t capacity = static_cast<size_t>(in.Size()) + 1;  // the one more byte sees the end
  FileBytes held = AllocateFileBytes(capacity);
  size_t filled = 0;
  for (;;) {
    // Growing comes before reading, since a read into no room returns 0 and would pass for the
    // end. A 100-byte file gets 101 bytes: one read fills 100, the next returns 0. Were all 101
    // filled, capacity would become 101 + 65536 = 65637.
    if (filled == capacity) {
      const size_t grown = capacity + std::max(capacity, kGrowthPiece);
      FileBytes moved = AllocateFileBytes(grown);
      std::memcpy(moved.get(), held.get(), filled);
      held = std::move(moved);
      capacity = grown;
    }
    size_t got = 0;
    if (!in.Read(held.get() + filled, capacity - filled, &got)) {
      *why = "cannot read the file";
      return false;
    }
    if (got == 0) break;
    filled += got;
  }
  *bytes = std::move(held);
  *size = filled;
  return true;
}

bool ReadFileInPieces(const Dir& dir, const std::filesystem::path& name,
                      const std::function<void(const char*, size_t)>& take, std::string* why, size_t pieceSize) {
  return ReadFileInPiecesWhile(
      dir, name,
      [&take](const char* bytes, size_t size) {
        take(bytes, size);
        return true;
      },
      why, pieceSize);
}

bool ReadFileInPiecesWhile(const Dir& dir, const std::filesystem::path& name,
                           const std::function<bool(const char*, size_t)>& take, std::string* why, size_t pieceSize) {
  InFile in;
  if (!in.Open(dir, name, why)) return false;
  std::unique_ptr<char[]> piece(new char[pieceSize]);
  for (;;) {
    size_t got = 0;
    if (!in.Read(piece.get(), pieceSize, &got)) {
      *why = "cannot read the file";
      return false;
    }
    // Stopping early is also true; a caller that needs to know must note it in take.
    if (got == 0 || !take(piece.get(), got)) return true;
  }
}

bool CopyFileAtomically(const Dir& sourceDir, const std::filesystem::path& source, const Dir& targetDir,
                        const std::filesystem::path& target, bool* sourceFailed, std::string* why, bool durable) {
  *sourceFailed = false;
  InFile in;
  if (!in.Open(sourceDir, source, why)) {
    *sourceFailed = true;
    return false;
  }
  AtomicFileWriter writer;
  if (!writer.Open(targetDir, target, why)) return false;
  // This call goes by name and leaves in at its start, so the copy below begins at byte 0 when it
  // falls through.
  switch (writer.CopyWholeFile(sourceDir, source, why)) {
    case KernelCopy::kDone:
      return writer.Commit(why, durable);
    case KernelCopy::kWriteFailed:
      return false;
    case KernelCopy::kReadFailed:
    case KernelCopy::kUnsupported:
      break;
  }
  // In the kernel while the system can; one that ends before the file's size
  // (some file systems copy nothing that way) is taken on through memory.
  uint64_t copied = 0;
  for (bool kernel = true; kernel;) {
    size_t got = 0;
    switch (writer.CopyFrom(in, size_t(1) << 30, &got, why)) {
      case KernelCopy::kDone:
        // Zero bytes count as the end only once the size seen at opening is reached. An empty file
        // commits at once; a 5000-byte file that yields 0 straight away goes on through memory.
        if (got == 0 && copied >= in.Size()) return writer.Commit(why, durable);
        if (got == 0) kernel = false;
        copied += got;
        break;
      case KernelCopy::kReadFailed:
        *sourceFailed = true;
        return false;
      case KernelCopy::kWriteFailed:
        return false;
      case KernelCopy::kUnsupported:
        kernel = false;
        break;
    }
  }
  constexpr size_t kPiece = 64 * 1024;
  std::unique_ptr<char[]> piece(new char[kPiece]);
  for (;;) {
    size_t got = 0;
    // Reading resumes where the kernel copy left both files' positions, so nothing is copied
    // twice.
    if (!in.Read(piece.get(), kPiece, &got)) {
      *sourceFailed = true;
      *why = "cannot read the file";
      return false;
    }
    if (got == 0) break;
    if (!writer.Write(piece.get(), got, why)) return false;
  }
  return writer.Commit(why, durable);
}

bool ReplaceFileAtomically(const Dir& dir, const std::filesystem::path& name, std::string_view bytes, std::string* why,
                           bool durable) {
  AtomicFileWriter writer;
  return writer.Open(dir, name, why) && writer.Write(bytes.data(), bytes.size(), why) && writer.Commit(why, durable);
}

Dir& Dir::operator=(Dir&& other) noexcept {
  // Moving onto itself would close the very handle it is about to take.
  if (this != &other) {
    Close();
    m_handle = std::exchange(other.m_handle, -1);
    m_path = std::move(other.m_path);
    m_held = std::move(other.m_held);
  }
  return *this;
}

}  // namespace vc
