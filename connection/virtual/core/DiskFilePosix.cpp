// POSIX side of the disk seam.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "connection/virtual/core/DiskFile.h"

namespace vc {

namespace {

std::string Reason(const char* step) { return std::string(step) + ": " + strerror(errno); }

std::filesystem::path TempBeside(const std::filesystem::path& target) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
  return target.parent_path() / (std::string(kTempPrefix) + tag + ".tmp");
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (!m_open) return;
  ::close(static_cast<int>(m_handle));
  ::unlink(m_temp.c_str());
  m_open = false;
}

bool AtomicFileWriter::Open(const std::filesystem::path& target, std::string* why) {
  Discard();
  m_target = target;
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = TempBeside(target);
    const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      m_handle = fd;
      m_open = true;
      return true;
    }
    if (errno != EEXIST) break;
  }
  *why = Reason("cannot create a temporary file");
  return false;
}

bool AtomicFileWriter::Write(const char* data, size_t size, std::string* why) {
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(m_handle), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      *why = Reason("cannot write");
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* why) {
  const int fd = static_cast<int>(m_handle);
  if (::fsync(fd) != 0) {
    *why = Reason("cannot flush");
    return false;
  }
  m_open = false;
  if (::close(fd) != 0) {
    *why = Reason("cannot close");
    ::unlink(m_temp.c_str());
    return false;
  }
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    *why = Reason("cannot rename into place");
    ::unlink(m_temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace vc
