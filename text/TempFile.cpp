/*
 * Makes temporary files and folders under random names and removes them again. In both classes
 * m_created tells Remove whether there is something to delete, and each Create first removes what
 * the object held before.
 */
#include "text/TempFile.h"

#include <objbase.h>

#include "base/wire/Formatter.h"

namespace {

// Names are 32 random bits, so a run of taken names means someone plants
// them; give up instead of trying forever.
constexpr int kNameAttempts = 64;

}  // namespace

bool NewTempName(local_file::Path* name) {
  GUID guid;
  if (FAILED(CoCreateGuid(&guid))) return false;
  *name = WireFormat(OLESTR("%08lX"), guid.Data1);
  return true;
}

CLocalTempFile::Outcome CLocalTempFile::Create(NameSource names) {
  local_file::Path dir;
  if (!local_file::TempDirectory(&dir)) {
    Remove();
    m_path.clear();
    return Outcome::NoDirectory;
  }
  return CreateIn(dir, names);
}

CLocalTempFile::Outcome CLocalTempFile::CreateIn(const local_file::Path& dir, NameSource names) {
  // Must come before the path is cleared, since Remove deletes the old file by that path.
  Remove();
  m_path.clear();
  local_file::Path name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!names(&name)) return Outcome::Failed;
    // The path is set before the attempt, so after a failure it still shows the name tried;
    // m_created stays false, so Remove will not delete a file that belongs to someone else.
    m_path = dir;
    m_path += name;
    switch (local_file::CreateExclusive(m_path, &m_handle)) {
      case local_file::Created::Ok:
        m_created = true;
        return Outcome::Created;
      case local_file::Created::NameTaken:
        continue;
      case local_file::Created::Failed:
        return Outcome::Failed;
    }
  }
  return Outcome::Failed;
}

void CLocalTempFile::Close() noexcept {
  local_file::Close(m_handle);
  m_handle = local_file::kNoHandle;
}

bool CLocalTempFile::OpenForReading() noexcept {
  // The writing handle has to go first: on Windows it was opened without sharing, and a second
  // open would be refused.
  Close();
  return m_created && local_file::OpenForReading(m_path, &m_handle);
}

void CLocalTempFile::Expect(const local_file::Path& path) {
  Remove();
  m_path = path;
  // Marks the file as ours to delete before it exists; Remove ignores the result, so a file that
  // never arrives does no harm.
  m_created = true;
}

CLocalTempFolder::Outcome CLocalTempFolder::Create(CLocalTempFile::NameSource names) {
  Remove();
  m_path.clear();
  local_file::Path dir;
  if (!local_file::TempDirectory(&dir)) return Outcome::NoDirectory;
  // Reused after the folder's name, so a file name can be appended to Path() directly.
  const OLECHAR separator = dir.back();
  local_file::Path name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    if (!names(&name)) return Outcome::Failed;
    m_path = dir;
    m_path += name;
    switch (local_file::CreatePrivateFolder(m_path)) {
      case local_file::Created::Ok:
        m_created = true;
        m_path.push_back(separator);
        return Outcome::Created;
      case local_file::Created::NameTaken:
        continue;
      case local_file::Created::Failed:
        return Outcome::Failed;
    }
  }
  return Outcome::Failed;
}

void CLocalTempFolder::Remove() noexcept {
  if (m_created) {
    // The name without its separator, in place: no allocation here.
    m_path.pop_back();
    local_file::RemoveFolder(m_path);
  }
  m_created = false;
}

void CLocalTempFile::Remove() noexcept {
  // Closing precedes deletion because Windows refuses to delete a file held open without delete
  // sharing.
  Close();
  if (m_created) local_file::Remove(m_path);
  m_created = false;
}
