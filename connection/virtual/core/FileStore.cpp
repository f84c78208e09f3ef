/*
 * Turns controller paths into files below one of two folders, and reads, stores, removes and
 * transfers those files. Operations given a controller path pass it through Map first, which
 * refuses malformed paths and links, and then report a result code with a message. Put and Get
 * share one piecewise copy loop that also drives the progress calls. Put holds the caller's guard
 * while it makes its temporary file and again while it commits and claims the result; SweepTemp
 * relies on those claims to tell live transfer files from leftovers.
 */
#include "connection/virtual/core/FileStore.h"

#include <cstdio>
#include <fstream>
#include <vector>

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

enum class CopyEnd { Done, ReadFailed, WriteFailed };

// Copies in pieces, reporting progress after each; write returns false when
// the destination fails.
template <class Write>
CopyEnd CopyInPieces(std::istream& in, uint64_t total, const Progress& progress, Write&& write) {
  std::vector<char> piece(kPiece);
  uint64_t done = 0;
  if (progress) progress(0, total);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    // The last read usually falls short and puts the stream in a failed state, yet gcount still
    // tells what arrived. A file of 150000 bytes comes as 65536, 65536 and 18928; one of exactly
    // 131072 ends on a read of nothing.
    const size_t got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    if (!write(piece.data(), got)) return CopyEnd::WriteFailed;
    done += got;
    if (progress) progress(done, total);
  }
  // failbit is set at a normal end of file too, so bad is what tells a real read error.
  return in.bad() ? CopyEnd::ReadFailed : CopyEnd::Done;
}

}  // namespace

bool FileStore::Map(TextView controllerPath, fs::path* out, Text* message) const {
  auto refuse = [&] {
    *message = Ascii("bad controller path ") + Quoted(controllerPath);
    return false;
  };
  if (controllerPath.size() > kMaxPathLength) return refuse();
  fs::path root;
  fs::path relative;
  if (IsTempPath(controllerPath)) {
    const TextView name = controllerPath.substr(kTempPrefix.size());
    if (!IsSafeFileSegment(name)) return refuse();
    root = m_temp;
    relative = PathOf(name);
  } else {
    TextView rest = controllerPath;
    if (!rest.empty() && rest.front() == u'/') rest.remove_prefix(1);
    if (rest.empty()) return refuse();
    root = m_files;
    // For "/a/b.txt" the first round takes "a" and leaves "b.txt"; the second finds no slash,
    // takes the rest and ends with a/b.txt. Checking before appending keeps an unsafe segment out
    // of the path.
    for (;;) {
      const size_t slash = rest.find(u'/');
      const TextView segment = rest.substr(0, slash);
      if (!IsSafeFileSegment(segment)) return refuse();
      relative /= PathOf(segment);
      if (slash == TextView::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  // A link anywhere on the way would lead out of the folder.
  const fs::path link = IsLink(root) ? root : FirstLinkBelow(root, relative);
  if (!link.empty()) {
    *message = Ascii("controller path ") + Quoted(controllerPath) + Ascii(" leads through a link, " +
                                                                          PathForMessage(link) +
                                                                          ", and the controller follows no links");
    return false;
  }
  *out = root / relative;
  return true;
}

void FileStore::SweepTemp() const {
  std::error_code error;
  if (IsLink(m_temp) || !fs::is_directory(m_temp, error)) return;
  // Names are gathered first because removing files during an iteration leaves it open what the
  // iterator still shows. After a listing error the files found so far are still swept.
  std::vector<fs::path> found;
  for (fs::directory_iterator entry(m_temp, error), end; !error && entry != end; entry.increment(error)) {
    found.push_back(entry->path());
  }
  for (const fs::path& file : found) {
    if (!IsLink(file) && fs::is_regular_file(file, error)) RemoveIfUnclaimed(file);
  }
}

Text FileStore::NewTempPath() const {
  for (;;) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(RandomUInt32()));
    std::error_code error;
    // The name is not reserved, merely free at this moment. A test that fails with an error counts
    // as free, so an unreadable folder cannot keep the loop going.
    if (!fs::exists(m_temp / name, error)) return Text(kTempPrefix) + Ascii(name);
  }
}

int32_t FileStore::Read(TextView controllerPath, std::string* bytes, Text* message) const {
  fs::path stored;
  if (!Map(controllerPath, &stored, message)) return kBadRequest;
  std::string why;
  if (!ReadFileBytes(stored, bytes, &why)) {
    *message = Because("no controller file ", controllerPath, std::string());
    return kNoFile;
  }
  return kOk;
}

int32_t FileStore::Locate(TextView controllerPath, fs::path* stored, Text* message) const {
  if (!Map(controllerPath, stored, message)) return kBadRequest;
  std::error_code error;
  bool readable = fs::is_regular_file(*stored, error);
  if (readable) {
    // A regular file may still deny reading, and opening it shows that. *stored is set even when
    // the answer is kNoFile.
    std::ifstream in(*stored, std::ios::binary);
    readable = static_cast<bool>(in);
  }
  if (!readable) {
    *message = Because("no controller file ", controllerPath, std::string());
    return kNoFile;
  }
  return kOk;
}

int32_t FileStore::WriteFrom(TextView controllerPath, const fs::path& source, bool* sourceFailed,
                             std::string* sourceWhy, Text* message) const {
  *sourceFailed = false;
  fs::path stored;
  if (!Map(controllerPath, &stored, message)) return kBadRequest;
  std::error_code error;
  fs::create_directories(stored.parent_path(), error);
  std::string why;
  if (!CopyFileAtomically(source, stored, sourceFailed, &why)) {
    // Both failures return kStoreFailed, so the caller has to look at *sourceFailed to know
    // whether *sourceWhy or *message holds the reason.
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
  fs::path stored;
  if (!Map(controllerPath, &stored, message)) return kBadRequest;
  std::error_code error;
  fs::create_directories(stored.parent_path(), error);
  std::string why;
  if (!ReplaceFileAtomically(stored, bytes, &why)) {
    *message = Because("cannot store ", controllerPath, why);
    return kStoreFailed;
  }
  return kOk;
}

int32_t FileStore::Remove(TextView controllerPath, Text* message) const {
  fs::path stored;
  if (!Map(controllerPath, &stored, message)) return kBadRequest;
  std::error_code error;
  // fs::remove would delete an empty folder too, so the kind is tested first.
  if (!fs::is_regular_file(stored, error) || !fs::remove(stored, error)) {
    *message = Because("no controller file ", controllerPath, std::string());
    return kNoFile;
  }
  return kOk;
}

TransferOutcome FileStore::Put(const fs::path& local, TextView controllerPath, const Progress& progress,
                               const TransferGuard& guard, FileClaim* claim) const {
  TransferOutcome outcome;
  fs::path stored;
  if (!Map(controllerPath, &stored, &outcome.message)) {
    outcome.result = kBadRequest;
    return outcome;
  }
  std::error_code error;
  const bool regular = fs::is_regular_file(local, error);
  const uint64_t total = regular ? fs::file_size(local, error) : 0;
  std::ifstream in;
  if (regular && !error) in.open(local, std::ios::binary);
  if (!regular || error || !in) {
    outcome.localFailure = true;
    outcome.result = kNoFile;
    outcome.message = Ascii("cannot read local file ") + Quoted(local.u16string());
    return outcome;
  }
  // The guard is left on every way out, an exception's too.
  struct Held {
    const TransferGuard& guard;
    bool held = false;
    // A guard without an enter function counts as granted. held records the grant, so Leave runs
    // the caller's leave once per successful Enter and not at all after a refusal.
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
  // Declared after held and so destroyed before it: when Commit fails, the temporary file is
  // removed while the guard is still held.
  AtomicFileWriter writer;
  std::string why;
  if (!held.Enter(&outcome.message)) {
    outcome.result = kBusy;
    return outcome;
  }
  fs::create_directories(stored.parent_path(), error);
  const bool opened = writer.Open(stored, &why);
  // The guard is given up during the copy, so a long transfer does not keep others waiting; the
  // open temporary file has its own lock or share mode against a sweep.
  held.Leave();
  if (!opened) {
    outcome.result = kStoreFailed;
    outcome.message = Because("cannot store ", controllerPath, why);
    return outcome;
  }
  const CopyEnd end =
      CopyInPieces(in, total, progress, [&](const char* data, size_t size) { return writer.Write(data, size, &why); });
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
  // The rename needs the guard again. If it is refused, the writer throws the finished copy away
  // and the stored file stays as it was.
  if (!held.Enter(&outcome.message)) {
    outcome.result = kBusy;
    return outcome;
  }
  if (!writer.Commit(&why)) {
    outcome.result = kStoreFailed;
    outcome.message = Because("cannot store ", controllerPath, why);
  } else if (claim != nullptr) {
    // Claimed before held leaves the guard, so a sweep that takes the same lock finds the file
    // already claimed. A failed claim does not undo the transfer or change its result.
    claim->Take(stored);
  }
  return outcome;
}

TransferOutcome FileStore::Get(TextView controllerPath, const fs::path& local, const Progress& progress) const {
  TransferOutcome outcome;
  fs::path stored;
  if (!Map(controllerPath, &stored, &outcome.message)) {
    outcome.result = kBadRequest;
    return outcome;
  }
  std::error_code error;
  const bool regular = fs::is_regular_file(stored, error);
  const uint64_t total = regular ? fs::file_size(stored, error) : 0;
  std::ifstream in;
  if (regular && !error) in.open(stored, std::ios::binary);
  if (!regular || error || !in) {
    outcome.result = kNoFile;
    outcome.message = Because("no controller file ", controllerPath, std::string());
    return outcome;
  }
  // Opened after the controller file, so a missing one leaves the local file untouched; trunc
  // empties it.
  std::ofstream out(local, std::ios::binary | std::ios::trunc);
  auto localFailed = [&] {
    outcome.localFailure = true;
    outcome.result = kStoreFailed;
    outcome.message = Ascii("cannot write local file ") + Quoted(local.u16string());
    return outcome;
  };
  if (!out) return localFailed();
  const CopyEnd end = CopyInPieces(in, total, progress, [&](const char* data, size_t size) {
    out.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  });
  if (end == CopyEnd::WriteFailed) return localFailed();
  if (end == CopyEnd::ReadFailed) {
    outcome.result = kNoFile;
    outcome.message = Because("cannot read controller file ", controllerPath, std::string());
    return outcome;
  }
  // Bytes may still sit in the stream's buffer, and a full disk can show first when close writes
  // them, so the state is checked once more.
  out.close();
  if (!out) return localFailed();
  return outcome;
}

}  // namespace vc
