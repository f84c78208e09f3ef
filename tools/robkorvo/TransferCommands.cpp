// The whole module to and from a local file, and the edit buffer from a
// file (IRobKorvoText). These run synchronously only.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include "base/memory/LargePages.h"
#include "base/wire/Latin1.h"
#include "connection/common/Utf8.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"
#include "tools/client/CodePage.h"
#include "tools/client/LocalFile.h"

namespace {

// Standard input for upload, standard output for download.
const char kStandardStream[] = "-";
// Module files move in pieces of this size.
constexpr size_t kPieceBytes = 64 * 1024;
// A module holds fewer characters than a 32-bit count can name.
constexpr uint64_t kMostModuleChars = 0xFFFFFFFEull;

IRobKorvoText* TextOf(const CRun& run) { return static_cast<IRobKorvoText*>(run.face); }

// The characters of a module file, one a byte, each piece widened straight
// into them.
struct CModuleChars {
  std::unique_ptr<OLECHAR[]> chars;
  size_t size = 0;
  size_t capacity = 0;

  void Reserve(size_t wanted) {
    if (wanted <= capacity) return;
    std::unique_ptr<OLECHAR[]> moved(new OLECHAR[wanted]);
    rob_memory::PreferLargePages(moved.get(), wanted * sizeof(OLECHAR));
    std::copy(chars.get(), chars.get() + size, moved.get());
    chars = std::move(moved);
    capacity = wanted;
  }
};

// A regular file (allocated by its size first), or standard input, read to
// its end; at most what a module holds.
bool ReadLatin1(const std::string& file, CModuleChars& text, std::string& why) {
  const bool standardInput = file == kStandardStream;
  std::ifstream opened;
  if (!standardInput) {
    const std::filesystem::path path = LocalPath(file);
    // The form without an error code: that one ends the program when
    // memory runs out.
    std::filesystem::file_status status;
    try {
      status = std::filesystem::status(path);
    } catch (const std::filesystem::filesystem_error&) {
    }
    if (!std::filesystem::exists(status)) {
      why = "cannot read " + file + ": no such file";
      return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
      why = "cannot read " + file + ": not a regular file (give a file, or - for standard input)";
      return false;
    }
    opened.open(path, std::ios::binary | std::ios::ate);
    if (!opened) {
      why = "cannot read " + file;
      return false;
    }
    const std::streamoff length = opened.tellg();
    opened.seekg(0);
    if (length < 0 || !opened) {
      why = "cannot read " + file;
      return false;
    }
    if (static_cast<uint64_t>(length) > kMostModuleChars) {
      why = file + " is larger than a module can be (4294967294 characters)";
      return false;
    }
    text.Reserve(std::max<size_t>(static_cast<size_t>(length), 1));
  }
  std::istream& in = standardInput ? std::cin : opened;
  std::unique_ptr<char[]> piece(new char[kPieceBytes]);
  // A file that grew since its size was taken is read to its end.
  while (in.read(piece.get(), static_cast<std::streamsize>(kPieceBytes)), in.gcount() > 0) {
    const size_t got = static_cast<size_t>(in.gcount());
    if (text.size + got > kMostModuleChars) {
      why = file + " is larger than a module can be (4294967294 characters)";
      return false;
    }
    if (text.size + got > text.capacity) text.Reserve(std::max(text.capacity * 2, text.size + got));
    WidenLatin1(piece.get(), got, text.chars.get() + text.size);
    text.size += got;
  }
  if (in.bad()) {
    why = "cannot read " + file;
    return false;
  }
  return true;
}

// Where the module's bytes go: standard output, or a file replaced only
// once they are all written.
class CModuleOutput {
 public:
  bool Open(const std::string& file, std::string& why) {
    m_file = file;
    m_standard = file == kStandardStream;
    return m_standard || m_replacing.Open(LocalPath(file), why);
  }
  bool Write(const char* data, size_t size) {
    if (!m_standard) return m_replacing.Write(data, size);
    return std::fwrite(data, 1, size, stdout) == size;
  }
  bool Finish(std::string& why) {
    // A downloaded file is a copy of the module, which stays on the
    // controller: it is flushed only when it replaces a file.
    if (!m_standard) return m_replacing.Commit(why, CReplacingFile::Flush::WhenReplacing);
    if (std::fflush(stdout) == 0) return true;
    why = "cannot write the module to standard output";
    return false;
  }

 private:
  std::string m_file;
  bool m_standard = false;
  CReplacingFile m_replacing;
};

// The component reads a module file with the thread's ANSI code page, so the
// bytes go back through the same code page; on Linux that is ISO 8859-1, so
// both builds give back the bytes that were uploaded.
//
// Nothing is written when the text cannot be: into a file, with a code page
// of one byte a character, each 64 KB piece is converted, checked and written
// in one pass, since a file is replaced only once it is whole; standard
// output, and a multi-byte code page, have the whole text checked first (its
// size in bytes and whether a character is missing from the code page).
bool WriteModuleFile(const std::string& file, BSTR text, std::string& why) {
  const int length = static_cast<int>(SysStringLen(text));
  const char* const unwritable = "the module text cannot be written in this machine's code page";
  const char* const outside = "the module holds characters outside this machine's code page";
  const bool checkedAsWritten = AnsiIsSingleByte() && file != kStandardStream;
  int size = length;
  if (length > 0 && !checkedAsWritten) {
    bool lossy = false;
    size = AnsiSize(text, length, &lossy);
    if (size <= 0) {
      why = unwritable;
      return false;
    }
    if (lossy) {
      why = outside;
      return false;
    }
  }
  const bool singleByte = AnsiIsSingleByte() && size == length;
  std::string whole;
  if (length > 0 && !singleByte) {
    whole.resize(static_cast<size_t>(size));
    bool lossy = false;
    if (AnsiConvert(text, length, whole.data(), size, &lossy) != size || lossy) {
      why = unwritable;
      return false;
    }
  }
  CModuleOutput out;
  if (!out.Open(file, why)) return false;
  bool written = true;
  if (singleByte) {
    char piece[kPieceBytes];
    for (int at = 0; written && at < length;) {
      const int n = std::min(length - at, static_cast<int>(kPieceBytes));
      bool lossy = false;
      if (AnsiConvert(text + at, n, piece, n, &lossy) != n) {
        why = unwritable;
        return false;
      }
      if (lossy) {
        why = outside;
        return false;
      }
      written = out.Write(piece, static_cast<size_t>(n));
      at += n;
    }
  } else {
    written = out.Write(whole.data(), whole.size());
  }
  if (!written) {
    why = "cannot write " + file + " (a full disk, a quota or a file-size limit); it is as it was";
    return false;
  }
  return out.Finish(why);
}

}  // namespace

void FileArgument(CLI::App& sub, CArgs& args) {
  sub.add_option("file", args.file, "file, or ctrl:PATH for a controller file")->required()->check(NonEmpty());
}

void UploadArgument(CLI::App& sub, CArgs& args) {
  sub.add_option("file", args.file, "file, or - for standard input")->required()->check(NonEmpty());
}

void DownloadArgument(CLI::App& sub, CArgs& args) {
  sub.add_option("file", args.file, "file, or - for standard output")->required()->check(NonEmpty());
}

bool PrepareFile(const CLI::App&, CArgs&, Report&, std::string&) { return true; }

bool RunCopyFile(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  CBstr wide;
  if (!ToBstr(run.args.file, wide)) return OutOfMemory(run.report);
  if (!run.session.CallSyncOnly("CopyFileToBuffer",
                                [&](RobInParams* rip) { return text->CopyFileToBuffer(rip, wide.Get()); })) {
    return false;
  }
  run.report["buffer_filled_from"] = run.args.file;
  return true;
}

bool RunUpload(CRun& run) {
  CModuleChars content;
  std::string why;
  if (!ReadLatin1(run.args.file, content, why)) return LocalFailure(run.report, why);
  IRobKorvoText* text = TextOf(run);
  CBstr name;
  ULONG cc = kNoChangeCount;
  auto* chars = reinterpret_cast<unsigned short*>(content.chars.get());
  if (!run.session.CallSyncOnly("SetText", [&](RobInParams* rip) {
        return text->SetText(rip, static_cast<ULONG>(content.size), chars, name.Out(), &cc);
      })) {
    return false;
  }
  content.chars.reset();  // the component is done with it
  run.report["uploaded"] = run.args.file;
  run.report["characters"] = content.size;
  run.report["new_module_name"] = NewNameJson(name);
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunDownload(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  CBstr content;
  ULONG cc = kNoChangeCount;
  if (!run.session.CallSyncOnly("GetText", [&](RobInParams* rip) { return text->GetText(rip, content.Out(), &cc); })) {
    return false;
  }
  std::string why;
  if (!WriteModuleFile(run.args.file, content.Get(), why)) return LocalFailure(run.report, why);
  run.report["downloaded"] = run.args.file;
  run.report["characters"] = content.Length();
  run.report["change_count"] = CountJson(cc);
  return true;
}
