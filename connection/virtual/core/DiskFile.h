#pragma once
// The controller's own files on disk: reading them, and replacing them so that
// a crash leaves either the old or the new file, never a torn one. The writer
// fills a temporary file beside its target, flushes it to the disk and
// renames it over the target; the rename is atomic on both systems. One small
// seam with a POSIX and a Windows side.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vc {

// A path in a message (UTF-8), whatever characters it holds.
std::string PathForMessage(const std::filesystem::path& path);

// A fresh random value for temporary names; thread-safe.
uint32_t RandomUInt32();

// The whole file; false with a reason when it cannot be read.
bool ReadFileBytes(const std::filesystem::path& path, std::string* bytes, std::string* why);

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // an uncommitted temporary file is removed
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  bool Open(const std::filesystem::path& target, std::string* why);
  bool Write(const char* data, size_t size, std::string* why);
  // Flushes, closes and renames over the target.
  bool Commit(std::string* why);

 private:
  void Discard();

  std::filesystem::path m_target;
  std::filesystem::path m_temp;
  intptr_t m_handle = -1;
  bool m_open = false;
};

// Open, Write, Commit in one.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, std::string* why);

// The temporary files AtomicFileWriter makes begin with this, so that a
// folder listing can pass over one left by a crash.
constexpr const char* kTempPrefix = ".vc-";

}  // namespace vc
