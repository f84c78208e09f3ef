#include "connection/virtual/core/FileStore.h"

#include <cstdio>
#include <vector>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

constexpr size_t kPiece = 64 * 1024;
constexpr size_t kMaxPathLength = 260;

Text Quoted(TextView text) {
  Text out(u"\"");
  out += text;
  out += u'"';
  return out;
}

Text Because(const char* what, TextView path, const std::string& why) {
  Text text = Ascii(what) + Quoted(path);
  if (!why.empty()) text += Ascii(": " + why);
  return text;
}

fs::path PathOf(TextView text) { return fs::path(Text(text)); }

// A file of the store that could not be opened: a link is refused as a
// path that leads outside, anything else is no file.
int32_t Unopened(TextView controllerPath, const std::string& why, Text* message) {
  if (why == kLinkReason) {
    *message = Because("controller path ", controllerPath, why);
    return kBadRequest;
  }
  *message = Because("no controller file ", controllerPath, why == "no such file" ? std::string() : why);
  return kNoFile;
}

enum class CopyEnd { Done, ReadFailed, WriteFailed };

// Moves a file in pieces, reporting progress after each: step moves the
// next piece (*got its size, 0 at the end) or says which side failed.
template <class Step>
CopyEnd CopyInPieces(uint64_t total, const Progress& progress, Step&& step) {
  uint64_t done = 0;
  if (progress) progress(0, total);
  for (;;) {
    size_t got = 0;
    const CopyEnd end = step(&got);
    if (end != CopyEnd::Done) return end;
    if (got == 0) return CopyEnd::Done;
    done += got;
    if (progress) progress(done, total);
  }
}

// The progress of a file moved at once, as CopyInPieces reports it.
void WholeAtOnce(uint64_t total, const Progress& progress) {
  if (!progress) return;
  progress(0, total);
  if (total > 0) progress(total, total);
}

// A step from in to writer: in the kernel while the system can, else
// through memory; the pieces, and so the progress, the same either way. A
// kernel copy that ends before the file's size (some file systems copy
// nothing that way) is taken on through memory, which finds the real end.
template <class Writer>
auto KernelOrMemory(InFile& in, Writer& writer, std::string* why) {
  return [&in, &writer, why, kernel = true, copied = uint64_t(0), piece = std::vector<char>()](size_t* got) mutable {
    if (kernel) {
      switch (writer.CopyFrom(in, kPiece, got, why)) {
        case KernelCopy::kDone:
          if (*got == 0 && copied < in.Size()) {
            kernel = false;
            break;
          }
          copied += *got;
          return CopyEnd::Done;
        case KernelCopy::kReadFailed:
          return CopyEnd::ReadFailed;
        case KernelCopy::kWriteFailed:
          return CopyEnd::WriteFailed;
        case KernelCopy::kUnsupported:
          kernel = false;
          break;
      }
      piece.resize(kPiece);
    }
    if (!in.Read(piece.data(), piece.size(), got)) return CopyEnd::ReadFailed;
    if (*got > 0 && !writer.Write(piece.data(), *got, why)) return CopyEnd::WriteFailed;
    return CopyEnd::Done;
  };
}

}  // namespace

bool FileStore::Open(const Dir& controllerFolder) {
  m_filesName = kFilesFolder;
  m_tempName = kTempFolder;
  return m_filesBase.CopyOf(controllerFolder) && m_tempBase.CopyOf(controllerFolder);
}

bool FileStore::SetTempRoot(const Dir& tempRoot) {
  m_tempName.clear();
  return m_tempBase.CopyOf(tempRoot);
}

int32_t FileStore::Map(TextView controllerPath, bool create, StoredFile* out, Text* message) const {
  auto refuse = [&] {
    *message = Ascii("bad controller path ") + Quoted(controllerPath);
    return kBadRequest;
  };
  if (controllerPath.size() > kMaxPathLength) return refuse();
  const bool temp = IsTempPath(controllerPath);
  fs::path relative = temp ? m_tempName : m_filesName;
  if (temp) {
    const TextView name = controllerPath.substr(kTempPrefix.size());
    if (!IsSafeFileSegment(name)) return refuse();
    out->name = PathOf(name);
  } else {
    TextView rest = controllerPath;
    if (!rest.empty() && rest.front() == u'/') rest.remove_prefix(1);
    if (rest.empty()) return refuse();
    for (;;) {
      const size_t slash = rest.find(u'/');
      const TextView segment = rest.substr(0, slash);
      if (!IsSafeFileSegment(segment)) return refuse();
      if (slash == TextView::npos) {
        out->name = PathOf(segment);
        break;
      }
      relative /= PathOf(segment);
      rest.remove_prefix(slash + 1);
    }
  }
  // Each folder on the way opened through the one before it, none a link:
  // a link put there meanwhile leads nowhere.
  const Dir& base = temp ? m_tempBase : m_filesBase;
  fs::path at;
  std::string why;
  const EntryKind reached = out->folder.OpenBelow(base, relative, create, &at, &why);
  if (reached == EntryKind::Folder) return kOk;
  if (reached == EntryKind::Link) {
    *message =
        Ascii("controller path ") + Quoted(controllerPath) +
        Ascii(" leads through a link, " + PathForMessage(base.Path() / at) + ", and the controller follows no links");
    return kBadRequest;
  }
  if (create && reached == EntryKind::Unreadable) {
    *message = Because("cannot store ", controllerPath, why);
    return kStoreFailed;
  }
  *message = Because("no controller file ", controllerPath, reached == EntryKind::Missing ? std::string() : why);
  return kNoFile;
}

void FileStore::SweepTemp() const {
  Dir temp;
  fs::path at;
  std::string why;
  if (temp.OpenBelow(m_tempBase, m_tempName, false, &at, &why) != EntryKind::Folder) return;
  std::vector<DirEntry> found;
  if (!ListFolder(temp, &found, &why)) return;
  for (const DirEntry& entry : found) {
    if (entry.kind == EntryKind::File) RemoveIfUnclaimed(temp, entry.name);
  }
}

Text FileStore::NewTempPath() const {
  Dir temp;
  fs::path at;
  std::string why;
  const bool exists = temp.OpenBelow(m_tempBase, m_tempName, false, &at, &why) == EntryKind::Folder;
  for (;;) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(RandomUInt32()));
    if (!exists || KindOf(temp, name) == EntryKind::Missing) return Text(kTempPrefix) + Ascii(name);
  }
}

int32_t FileStore::Read(TextView controllerPath, std::string* bytes, Text* message) const {
  StoredFile stored;
  const int32_t mapped = Map(controllerPath, false, &stored, message);
  if (mapped != kOk) return mapped;
  std::string why;
  if (!ReadFileBytes(stored.folder, stored.name, bytes, &why)) return Unopened(controllerPath, why, message);
  return kOk;
}

int32_t FileStore::Locate(TextView controllerPath, StoredFile* stored, Text* message) const {
  const int32_t mapped = Map(controllerPath, false, stored, message);
  if (mapped != kOk) return mapped;
  InFile in;
  std::string why;
  if (!in.Open(stored->folder, stored->name, &why)) return Unopened(controllerPath, why, message);
  return kOk;
}

int32_t FileStore::WriteFrom(TextView controllerPath, const Dir& sourceFolder, const fs::path& source,
                             bool* sourceFailed, std::string* sourceWhy, Text* message) const {
  *sourceFailed = false;
  StoredFile stored;
  const int32_t mapped = Map(controllerPath, true, &stored, message);
  if (mapped != kOk) return mapped;
  const bool transfer = IsTempPath(controllerPath);
  std::string why;
  if (!CopyFileAtomically(sourceFolder, source, stored.folder, stored.name, sourceFailed, &why, !transfer)) {
    if (*sourceFailed) {
      *sourceWhy = why;
    } else {
      *message = Because("cannot store ", controllerPath, why);
    }
    return kStoreFailed;
  }
  return kOk;
}

int32_t FileStore::Write(TextView controllerPath, std::string_view bytes, Text* message) const {
  StoredFile stored;
  const int32_t mapped = Map(controllerPath, true, &stored, message);
  if (mapped != kOk) return mapped;
  std::string why;
  if (!ReplaceFileAtomically(stored.folder, stored.name, bytes, &why, !IsTempPath(controllerPath))) {
    if (why == kLinkReason) return Unopened(controllerPath, why, message);
    *message = Because("cannot store ", controllerPath, why);
    return kStoreFailed;
  }
  return kOk;
}

int32_t FileStore::Remove(TextView controllerPath, Text* message) const {
  StoredFile stored;
  const int32_t mapped = Map(controllerPath, false, &stored, message);
  if (mapped != kOk) return mapped;
  std::string why;
  if (KindOf(stored.folder, stored.name) == EntryKind::Link) return Unopened(controllerPath, kLinkReason, message);
  if (!RemoveFileAt(stored.folder, stored.name, &why)) return Unopened(controllerPath, why, message);
  return kOk;
}

TransferOutcome FileStore::Put(const fs::path& local, TextView controllerPath, const Progress& progress,
                               const TransferGuard& guard, FileClaim* claim) const {
  TransferOutcome outcome;
  StoredFile stored;
  // A path that is refused is refused before the local file is looked at.
  outcome.result = Map(controllerPath, false, &stored, &outcome.message);
  if (outcome.result == kBadRequest) return outcome;
  outcome = TransferOutcome();
  InFile in;
  std::string why;
  if (!in.OpenLocal(local, &why)) {
    outcome.localFailure = true;
    outcome.result = kNoFile;
    outcome.message = Ascii("cannot read local file ") + Quoted(local.u16string());
    return outcome;
  }
  // The guard is left on every way out, an exception's too.
  struct Held {
    const TransferGuard& guard;
    bool held = false;
    bool Enter(Text* message) {
      held = !guard.enter || guard.enter(message);
      return held;
    }
    void Leave() {
      if (held && guard.leave) guard.leave();
      held = false;
    }
    ~Held() { Leave(); }
  } held{guard};
  AtomicFileWriter writer;
  if (!held.Enter(&outcome.message)) {
    outcome.result = kBusy;
    return outcome;
  }
  outcome.result = Map(controllerPath, true, &stored, &outcome.message);
  if (outcome.result != kOk) return outcome;
  // A transfer file is only read, renamed and removed, and a client's file
  // sent up is not written again (the component's is removed after this):
  // a second name for the file moves no byte. A taken name, or a file on
  // another file system, is copied instead.
  if (IsTempPath(controllerPath) && in.LinkAs(stored.folder, stored.name)) {
    if (claim != nullptr) claim->Take(stored.folder, stored.name);
    held.Leave();
    WholeAtOnce(in.Size(), progress);
    return outcome;
  }
  const bool opened = writer.Open(stored.folder, stored.name, &why);
  held.Leave();
  if (!opened) {
    outcome.result = why == kLinkReason ? kBadRequest : kStoreFailed;
    outcome.message = Because("cannot store ", controllerPath, why);
    return outcome;
  }
  const CopyEnd end = CopyInPieces(in.Size(), progress, KernelOrMemory(in, writer, &why));
  if (end == CopyEnd::WriteFailed) {
    outcome.result = kStoreFailed;
    outcome.message = Because("cannot store ", controllerPath, why);
    return outcome;
  }
  if (end == CopyEnd::ReadFailed) {
    outcome.localFailure = true;
    outcome.result = kNoFile;
    outcome.message = Ascii("cannot read local file ") + Quoted(local.u16string());
    return outcome;
  }
  if (!held.Enter(&outcome.message)) {
    outcome.result = kBusy;
    return outcome;
  }
  // A transfer file is not flushed: a crash's sweep removes it, and what
  // takes a module's name from it is flushed then.
  if (!writer.Commit(&why, !IsTempPath(controllerPath))) {
    outcome.result = kStoreFailed;
    outcome.message = Because("cannot store ", controllerPath, why);
  } else if (claim != nullptr) {
    claim->Take(stored.folder, stored.name);
  }
  return outcome;
}

TransferOutcome FileStore::Get(TextView controllerPath, const fs::path& local, const Progress& progress) const {
  TransferOutcome outcome;
  StoredFile stored;
  outcome.result = Map(controllerPath, false, &stored, &outcome.message);
  if (outcome.result != kOk) return outcome;
  InFile in;
  std::string why;
  if (!in.Open(stored.folder, stored.name, &why)) {
    outcome.result = Unopened(controllerPath, why, &outcome.message);
    return outcome;
  }
  // A transfer file is never written again, and the client's new file is
  // its own to read and remove: a second name for it moves no byte. An
  // existing local file keeps its own (it is emptied and written), and a
  // store file of (FILES)/ is copied, so a later write of either name
  // changes only that one.
  if (FileStore::IsTempPath(controllerPath) && in.LinkAsLocal(local)) {
    WholeAtOnce(in.Size(), progress);
    return outcome;
  }
  LocalFileWriter out;
  auto localFailed = [&] {
    outcome.localFailure = true;
    outcome.result = kStoreFailed;
    outcome.message = Ascii("cannot write local file ") + Quoted(local.u16string());
    return outcome;
  };
  if (!out.Open(local, &why)) return localFailed();
  const CopyEnd end = CopyInPieces(in.Size(), progress, KernelOrMemory(in, out, &why));
  if (end == CopyEnd::WriteFailed) return localFailed();
  if (end == CopyEnd::ReadFailed) {
    outcome.result = kNoFile;
    outcome.message = Because("cannot read controller file ", controllerPath, std::string());
    return outcome;
  }
  if (!out.Close(&why)) return localFailed();
  return outcome;
}

}  // namespace vc
