#pragma once
// The operating system's side of the module text files: the temporary folder
// and plain byte files. One Windows and one POSIX implementation stand behind
// these few calls (LocalFileWin.cpp, LocalFilePosix.cpp); nothing else in the
// component touches files.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

namespace local_file {

using Path = std::basic_string<OLECHAR>;
using Handle = std::intptr_t;
constexpr Handle kNoHandle = -1;

// The folder for temporary files, ending with its separator. False when there
// is none. May throw std::bad_alloc; everything below allocates nothing and
// never throws, so that clean-up can always run.
bool TempDirectory(Path* dir);

enum class Created { Ok, NameTaken, Failed };
// A new, empty file for writing that only the current user can open. Never
// opens an existing file or follows a link: a taken name gives NameTaken.
Created CreateExclusive(const Path& path, Handle* handle) noexcept;
// An existing file for reading, not shared with other openers where the
// system can refuse them.
bool OpenForReading(const Path& path, Handle* handle) noexcept;

// Byte for byte, no translation. *done counts what was transferred even when
// the call fails.
bool Write(Handle handle, const BYTE* data, ULONG size, ULONG* done) noexcept;
bool Read(Handle handle, BYTE* data, ULONG size, ULONG* done) noexcept;
bool Size(Handle handle, ULONGLONG* size) noexcept;
// Asks the system to start writing what was written so far to the disk,
// without waiting for it (POSIX on Linux; elsewhere nothing): a file that
// will be flushed soon after (a module's text taking its place on the
// controller) then finds most of it written already.
void StartWriteback(Handle handle) noexcept;
void Close(Handle handle) noexcept;
bool Remove(const Path& path) noexcept;

// A new folder that only the current user can enter. Never follows a link:
// a taken name gives NameTaken.
Created CreatePrivateFolder(const Path& path) noexcept;
// An empty folder.
bool RemoveFolder(const Path& path) noexcept;

}  // namespace local_file
