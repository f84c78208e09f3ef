#pragma once
// The local temporary file that carries a module's text between the
// component and the connection.
#include <windows.h>

#include "text/LocalFile.h"

// Eight upper-case hexadecimal digits, the first group of a new GUID. False
// when no GUID could be made. May throw std::bad_alloc.
bool NewTempName(local_file::Path* name);

// Owns one local temporary file and always removes it: the destructor closes
// and deletes whatever was created. The file is made under a fresh name in
// the temporary folder, exclusively and for its owner only, so that nothing
// planted in a shared folder is followed or overwritten; a name that is
// taken is passed over for a new one. Only making the file can run out of
// memory; what comes after it, the clean-up above all, never throws.
class CLocalTempFile {
 public:
  using NameSource = bool (*)(local_file::Path* name);
  enum class Outcome { Created, NoDirectory, Failed };

  CLocalTempFile() = default;
  ~CLocalTempFile() noexcept { Remove(); }
  CLocalTempFile(const CLocalTempFile&) = delete;
  CLocalTempFile& operator=(const CLocalTempFile&) = delete;

  // In the temporary folder. May throw std::bad_alloc (nothing is left then).
  Outcome Create(NameSource names = NewTempName);
  // In dir, which ends with its separator. May throw std::bad_alloc too.
  Outcome CreateIn(const local_file::Path& dir, NameSource names);

  // The file's name; after a failed Create the last name tried, empty when
  // there was no folder.
  const local_file::Path& Path() const noexcept { return m_path; }
  const OLECHAR* PathText() const noexcept { return m_path.c_str(); }

  // After Create the file is open for writing.
  bool Write(const BYTE* data, ULONG size, ULONG* written) noexcept {
    return local_file::Write(m_handle, data, size, written);
  }
  void StartWriteback() noexcept { local_file::StartWriteback(m_handle); }
  void Close() noexcept;
  bool OpenForReading() noexcept;
  bool Size(ULONGLONG* size) noexcept { return local_file::Size(m_handle, size); }
  bool Read(BYTE* data, ULONG size, ULONG* read) noexcept { return local_file::Read(m_handle, data, size, read); }
  // Closes and deletes; nothing happens a second time.
  void Remove() noexcept;

  // A file someone else is to write at path (inside a CLocalTempFolder): it
  // is removed like one made here. May throw std::bad_alloc.
  void Expect(const local_file::Path& path);

 private:
  local_file::Path m_path;
  local_file::Handle m_handle = local_file::kNoHandle;
  bool m_created = false;
};

// Owns one private temporary folder, made for one download: fresh, for its
// owner only, so the connection writes its file into a place nobody else can
// reach, with no file made in advance that a fail-if-exists copy would refuse.
// The destructor removes the folder (its file goes first, through its own
// CLocalTempFile declared after this owner).
class CLocalTempFolder {
 public:
  using Outcome = CLocalTempFile::Outcome;

  CLocalTempFolder() = default;
  ~CLocalTempFolder() noexcept { Remove(); }
  CLocalTempFolder(const CLocalTempFolder&) = delete;
  CLocalTempFolder& operator=(const CLocalTempFolder&) = delete;

  // In the temporary folder. May throw std::bad_alloc (nothing is left then).
  Outcome Create(CLocalTempFile::NameSource names = NewTempName);
  // The folder's name with its separator; after a failed Create the last
  // name tried, empty when there was no temporary folder.
  const local_file::Path& Path() const noexcept { return m_path; }
  const OLECHAR* PathText() const noexcept { return m_path.c_str(); }
  // Deletes the (empty) folder; nothing happens a second time.
  void Remove() noexcept;

 private:
  local_file::Path m_path;
  bool m_created = false;
};
