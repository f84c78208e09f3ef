#include "tools/robkorvo/Commands.h"

#include <oleauto.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "base/com/Bstr.h"
#include "base/wire/Latin1.h"
#include "connection/common/Utf8.h"

namespace {

constexpr ULONG kNoChangeCount = 0xFFFFFFFF;

// A change count of "none" is shown as null.
nlohmann::ordered_json Count(ULONG cc) {
  return cc == kNoChangeCount ? nlohmann::ordered_json() : nlohmann::ordered_json(cc);
}

bool ToBstr(const Utf16String& text, CBstr& out) { return out.Assign(text.data(), static_cast<UINT>(text.size())); }

RobPosExt ToRange(const CRangeArg& range) {
  RobPosExt r{};
  r.startPos.line = static_cast<ULONG>(range.startLine);
  r.startPos.col = static_cast<ULONG>(range.startCol);
  r.endPos.line = static_cast<ULONG>(range.endLine);
  r.endPos.col = static_cast<ULONG>(range.endCol);
  return r;
}

nlohmann::ordered_json PosJson(const RobPos& p) { return {static_cast<LONG>(p.line), static_cast<LONG>(p.col)}; }

// File names come as UTF-8; on Windows a narrow path would be read in the
// ANSI code page.
std::filesystem::path LocalPath(const std::string& utf8) {
#ifdef _WIN32
  const Utf16String wide = FromUtf8(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

// Whether the ANSI code page takes one byte a character.
bool AnsiIsSingleByte() {
#ifdef _WIN32
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) != FALSE && info.MaxCharSize == 1;
#else
  return true;  // the Linux layer's ANSI code page is ISO 8859-1
#endif
}

// Module files move in pieces of this size.
constexpr size_t kPieceBytes = 64 * 1024;

// The characters of a module file, one a byte: allocated by the file's size
// and not filled first, each piece widened straight into it.
struct CModuleChars {
  std::unique_ptr<OLECHAR[]> chars;
  size_t size = 0;
};

bool ReadLatin1(const std::string& file, CModuleChars& text) {
  std::ifstream in(LocalPath(file), std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff length = in.tellg();
  in.seekg(0);
  if (length < 0 || !in) return false;
  size_t capacity = static_cast<size_t>(length);
  text.chars.reset(new OLECHAR[capacity > 0 ? capacity : 1]);
  text.size = 0;
  std::unique_ptr<char[]> piece(new char[kPieceBytes]);
  // A file that grew since its size was taken is read to its end.
  while (in.read(piece.get(), static_cast<std::streamsize>(kPieceBytes)), in.gcount() > 0) {
    const size_t got = static_cast<size_t>(in.gcount());
    if (text.size + got > capacity) {
      const size_t larger = std::max(capacity * 2, text.size + got);
      std::unique_ptr<OLECHAR[]> moved(new OLECHAR[larger]);
      std::copy(text.chars.get(), text.chars.get() + text.size, moved.get());
      text.chars = std::move(moved);
      capacity = larger;
    }
    WidenLatin1(piece.get(), got, text.chars.get() + text.size);
    text.size += got;
  }
  return !in.bad();
}

// The component reads a module file with the thread's ANSI code page, so the
// bytes go back through the same code page; on Linux that is ISO 8859-1, so
// both builds give back the bytes that were uploaded.
//
// The whole text is checked first (its size in bytes and whether a character
// is missing from the code page), so nothing is written when it cannot be.
// With a code page of one byte a character the bytes then go out a piece at
// a time; a multi-byte code page is converted whole, so no character is cut.
bool WriteModuleFile(const std::string& file, BSTR text, std::string& why) {
  const int length = static_cast<int>(SysStringLen(text));
  int size = 0;
  if (length > 0) {
    BOOL lossy = FALSE;
    size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, &lossy);
    if (size <= 0) {
      why = "the module text cannot be written in this machine's code page";
      return false;
    }
    if (lossy) {
      why = "the module holds characters outside this machine's code page";
      return false;
    }
  }
  const bool singleByte = AnsiIsSingleByte() && size == length;
  std::string whole;
  if (length > 0 && !singleByte) {
    whole.resize(static_cast<size_t>(size));
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, text, length, whole.data(), size, nullptr, &lossy) != size || lossy) {
      why = "the module text cannot be written in this machine's code page";
      return false;
    }
  }
  std::ofstream out(LocalPath(file), std::ios::binary | std::ios::trunc);
  if (singleByte) {
    char piece[kPieceBytes];
    for (int at = 0; out && at < length;) {
      const int n = std::min(length - at, static_cast<int>(kPieceBytes));
      if (WideCharToMultiByte(CP_ACP, 0, text + at, n, piece, n, nullptr, nullptr) != n) {
        why = "the module text cannot be written in this machine's code page";
        return false;
      }
      out.write(piece, n);
      at += n;
    }
  } else {
    out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  }
  out.close();
  if (!out) {
    why = "cannot write " + file;
    return false;
  }
  return true;
}

bool LocalFailure(CSession& session, const std::string& message, Report& report) {
  report["error"] = message;
  return false;
}

}  // namespace

bool ShowInfo(CSession& session, Report& report) {
  ULONG attributes = 0, lines = 0, columns = 0, cc = kNoChangeCount, count = kNoChangeCount;
  LONG sync = 0;
  IRobKorvoModule* module = session.Module();
  IRobKorvoText* text = session.Text();
  IRobKorvoText2* text2 = session.Text2();
  if (!session.Call(
          "GetModuleAttributes", [&](RobInParams* rip) { return module->GetModuleAttributes(rip, &attributes); },
          [&](VARIANT* answer) { return module->UnpackModuleAttributes(answer, &attributes); })) {
    return false;
  }
  if (!session.Call(
          "GetTextExt", [&](RobInParams* rip) { return text->GetTextExt(rip, &lines, &columns, &cc); },
          [&](VARIANT* answer) { return text->UnpackTextExt(answer, &lines, &columns, &cc); })) {
    return false;
  }
  if (!session.Call(
          "GetChangeCount", [&](RobInParams* rip) { return text->GetChangeCount(rip, &count); },
          [&](VARIANT* answer) { return text->UnpackChangeCount(answer, &count); })) {
    return false;
  }
  if (text2 != nullptr &&
      !session.Call(
          "GetSyncPersStatus", [&](RobInParams* rip) { return text2->GetSyncPersStatus(rip, &sync); },
          [&](VARIANT* answer) { return text2->UnpackSyncPersStatus(answer, &sync); })) {
    return false;
  }
  char bits[8];
  for (int i = 0; i < 6; ++i) bits[i] = (attributes >> i) & 1 ? '1' : '0';
  bits[6] = 0;
  report["attributes"] = attributes;
  report["attribute_bits"] = bits;
  report["lines"] = lines;
  report["columns"] = columns;
  report["change_count"] = Count(count);
  report["sync_status"] = text2 != nullptr ? nlohmann::ordered_json(sync) : nlohmann::ordered_json();
  return true;
}

// What to reserve for the text of lines lines of at most columns characters
// (each with a CR LF), as UTF-8 of one byte a character: a hint only, and
// capped, since the longest line says little of the others. Reserved memory
// the text does not fill is never touched.
size_t TextReserve(ULONG lines, ULONG columns) {
  constexpr uint64_t kCap = uint64_t(1) << 28;  // 256 MB
  const uint64_t bound = uint64_t(lines) * (uint64_t(columns) + 2);
  return static_cast<size_t>(bound < kCap ? bound : kCap);
}

bool PrintText(CSession& session, CRangeArg range, Report& report) {
  IRobKorvoText* text = session.Text();
  std::string utf8;
  if (range.endLine == 0) {
    ULONG lines = 0, columns = 0, cc = kNoChangeCount;
    if (!session.Call(
            "GetTextExt", [&](RobInParams* rip) { return text->GetTextExt(rip, &lines, &columns, &cc); },
            [&](VARIANT* answer) { return text->UnpackTextExt(answer, &lines, &columns, &cc); })) {
      return false;
    }
    range.endLine = static_cast<LONG>(lines);
    range.endCol = static_cast<LONG>(columns);
    try {
      utf8.reserve(TextReserve(lines, columns));
    } catch (const std::bad_alloc&) {
      // Only a hint: the text grows as it comes.
    }
  }
  RobPosExt next = ToRange(range);
  // Each page goes straight into the UTF-8 text: no copy of the pages in
  // UTF-16 is kept.
  CUtf8Appender append(utf8);
  size_t characters = 0;
  ULONG pages = 0, cc = kNoChangeCount;
  RobRetrievalStatus status = RobRetrievalStatus_OK;
  // What was read is what the answers' ranges say: from the first answer's
  // start to the last character of the last one that carried text.
  RobPos first{}, last{};
  bool anyText = false;
  // A full answer buffer means: ask again from where this page ended.
  for (;;) {
    RobPosExt page = next;
    CBstr part;
    if (!session.Call(
            "GetTextRange", [&](RobInParams* rip) { return text->GetTextRange(rip, &page, &status, part.Out(), &cc); },
            [&](VARIANT* answer) { return text->UnpackGetTextRange(answer, &page, &status, part.Out(), &cc); })) {
      return false;
    }
    ++pages;
    if (part.Length() > 0) {
      if (!anyText) first = page.startPos;
      last = page.endPos;
      anyText = true;
    }
    characters += part.Length();
    append.Append(part.Get(), part.Length());
    if (status != RobRetrievalStatus_BufferFull) break;
    if (part.Length() == 0) return LocalFailure(session, "the controller reported a full buffer without text", report);
    // A range names its last character: go on after it, on the next line
    // when the page ended with its line end.
    const bool lineEnd = part.Get()[part.Length() - 1] == OLESTR('\n');
    next.startPos.line = lineEnd ? page.endPos.line + 1 : page.endPos.line;
    next.startPos.col = lineEnd ? 0 : page.endPos.col + 1;
  }
  append.Finish();
  report["read"] = {{"first", anyText ? PosJson(first) : nlohmann::ordered_json()},
                    {"last", anyText ? PosJson(last) : nlohmann::ordered_json()},
                    {"characters", characters}};
  report["pages"] = pages;
  report["status"] = status == RobRetrievalStatus_EndOfFile ? "end of file" : "ok";
  report["change_count"] = Count(cc);
  report["text"] = std::move(utf8);
  return true;
}

bool Search(CSession& session, LONG line, LONG col, const std::string& needle, Report& report) {
  IRobKorvoText* text = session.Text();
  RobPos start{static_cast<ULONG>(line), static_cast<ULONG>(col)};
  RobPos found{};
  ULONG cc = kNoChangeCount;
  CBstr wide;
  if (!ToBstr(FromUtf8(needle), wide)) return LocalFailure(session, "out of memory", report);
  if (!session.Call(
          "SearchText", [&](RobInParams* rip) { return text->SearchText(rip, start, wide.Get(), &found, &cc); },
          [&](VARIANT* answer) { return text->UnpackSearchText(answer, &found, &cc); })) {
    return false;
  }
  report["searched_for"] = needle;
  report["found_at"] = PosJson(found);
  report["change_count"] = Count(cc);
  return true;
}

bool EditRange(CSession& session, RobReplaceMode mode, const CRangeArg& range, const std::string& newText, bool force,
               Report& report) {
  IRobKorvoText* text = session.Text();
  Utf16String wide = FromUtf8(newText);
  CBstr name;
  ULONG cc = kNoChangeCount;
  const RobQueryMode query = force ? RobQueryMode_Force : RobQueryMode_Try;
  auto* chars = reinterpret_cast<unsigned short*>(wide.data());
  if (!session.Call(
          "SetTextRange",
          [&](RobInParams* rip) {
            return text->SetTextRange(rip, mode, ToRange(range), static_cast<ULONG>(wide.size()), chars, query,
                                      name.Out(), &cc);
          },
          [&](VARIANT* answer) { return text->UnpackSetTextRange(answer, name.Out(), &cc); })) {
    return false;
  }
  report["new_module_name"] = name.IsNull() ? nlohmann::ordered_json() : nlohmann::ordered_json(ToUtf8(name.Get()));
  report["change_count"] = Count(cc);
  return true;
}

bool CopyRange(CSession& session, const CRangeArg& range, Report& report) {
  IRobKorvoText* text = session.Text();
  if (!session.Call(
          "CopyToBuffer", [&](RobInParams* rip) { return text->CopyToBuffer(rip, ToRange(range)); },
          [&](VARIANT*) { return S_OK; })) {
    return false;
  }
  return true;
}

bool PasteBuffer(CSession& session, RobReplaceMode mode, const CRangeArg& range, bool force, Report& report) {
  IRobKorvoText* text = session.Text();
  CBstr name;
  ULONG cc = kNoChangeCount;
  const RobQueryMode query = force ? RobQueryMode_Force : RobQueryMode_Try;
  if (!session.Call(
          "PasteFromBuffer",
          [&](RobInParams* rip) { return text->PasteFromBuffer(rip, mode, ToRange(range), query, name.Out(), &cc); },
          [&](VARIANT* answer) { return text->UnpackPasteFromBuffer(answer, name.Out(), &cc); })) {
    return false;
  }
  report["new_module_name"] = name.IsNull() ? nlohmann::ordered_json() : nlohmann::ordered_json(ToUtf8(name.Get()));
  report["change_count"] = Count(cc);
  return true;
}

bool CopyFileIntoBuffer(CSession& session, const std::string& file, Report& report) {
  IRobKorvoText* text = session.Text();
  CBstr wide;
  if (!ToBstr(FromUtf8(file), wide)) return LocalFailure(session, "out of memory", report);
  if (!session.CallSyncOnly("CopyFileToBuffer",
                            [&](RobInParams* rip) { return text->CopyFileToBuffer(rip, wide.Get()); })) {
    return false;
  }
  report["buffer_filled_from"] = file;
  return true;
}

bool Upload(CSession& session, const std::string& file, Report& report) {
  CModuleChars content;
  if (!ReadLatin1(file, content)) return LocalFailure(session, "cannot read " + file, report);
  IRobKorvoText* text = session.Text();
  CBstr name;
  ULONG cc = kNoChangeCount;
  auto* chars = reinterpret_cast<unsigned short*>(content.chars.get());
  if (!session.CallSyncOnly("SetText", [&](RobInParams* rip) {
        return text->SetText(rip, static_cast<ULONG>(content.size), chars, name.Out(), &cc);
      })) {
    return false;
  }
  content.chars.reset();  // the component is done with it
  report["uploaded"] = file;
  report["characters"] = content.size;
  report["new_module_name"] = name.IsNull() ? nlohmann::ordered_json() : nlohmann::ordered_json(ToUtf8(name.Get()));
  report["change_count"] = Count(cc);
  return true;
}

bool Download(CSession& session, const std::string& file, Report& report) {
  IRobKorvoText* text = session.Text();
  CBstr content;
  ULONG cc = kNoChangeCount;
  if (!session.CallSyncOnly("GetText", [&](RobInParams* rip) { return text->GetText(rip, content.Out(), &cc); })) {
    return false;
  }
  std::string why;
  if (!WriteModuleFile(file, content.Get(), why)) return LocalFailure(session, why, report);
  report["downloaded"] = file;
  report["characters"] = content.Length();
  report["change_count"] = Count(cc);
  return true;
}

bool Sync(CSession& session, Report& report) {
  IRobKorvoText* text = session.Text();
  ULONG cc = kNoChangeCount;
  if (!session.Call(
          "SyncPers", [&](RobInParams* rip) { return text->SyncPers(rip, &cc); },
          [&](VARIANT* answer) { return text->UnpackSyncPers(answer, &cc); })) {
    return false;
  }
  report["synchronised"] = true;
  report["change_count"] = Count(cc);
  return true;
}
