// Windows side of the disk seam.
#include <windows.h>

#include <cstdio>

#include "connection/virtual/core/DiskFile.h"

namespace vc {

namespace {

std::string Reason(const char* step) {
  char code[32];
  std::snprintf(code, sizeof code, " (error %u)", static_cast<unsigned>(GetLastError()));
  return std::string(step) + code;
}

std::filesystem::path TempBeside(const std::filesystem::path& target) {
  char tag[16];
  std::snprintf(tag, sizeof tag, "%08X", static_cast<unsigned>(RandomUInt32()));
  return target.parent_path() / (std::string(kTempPrefix) + tag + ".tmp");
}

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

void AtomicFileWriter::Discard() {
  if (!m_open) return;
  CloseHandle(AsHandle(m_handle));
  DeleteFileW(m_temp.c_str());
  m_open = false;
}

bool AtomicFileWriter::Open(const std::filesystem::path& target, std::string* why) {
  Discard();
  m_target = target;
  for (int attempt = 0; attempt < 16; ++attempt) {
    m_temp = TempBeside(target);
    const HANDLE file =
        CreateFileW(m_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      m_handle = reinterpret_cast<intptr_t>(file);
      m_open = true;
      return true;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  *why = Reason("cannot create a temporary file");
  return false;
}

bool AtomicFileWriter::Write(const char* data, size_t size, std::string* why) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(m_handle), data, chunk, &written, nullptr) || written == 0) {
      *why = Reason("cannot write");
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool AtomicFileWriter::Commit(std::string* why) {
  if (!FlushFileBuffers(AsHandle(m_handle))) {
    *why = Reason("cannot flush");
    return false;
  }
  m_open = false;
  CloseHandle(AsHandle(m_handle));
  if (!MoveFileExW(m_temp.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *why = Reason("cannot rename into place");
    DeleteFileW(m_temp.c_str());
    return false;
  }
  return true;
}

}  // namespace vc
