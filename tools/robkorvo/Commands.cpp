#include "tools/robkorvo/Commands.h"

#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/com/Bstr.h"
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

// Module files are one byte per character.
bool ReadLatin1(const std::string& file, Utf16String& text) {
  std::ifstream in(LocalPath(file), std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.resize(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<OLECHAR>(static_cast<unsigned char>(bytes[i]));
  return true;
}

// The component reads a module file with the thread's ANSI code page, so the
// bytes go back through the same code page; on Linux that is ISO 8859-1, so
// both builds give back the bytes that were uploaded.
bool WriteModuleFile(const std::string& file, BSTR text, std::string& why) {
  const int length = static_cast<int>(SysStringLen(text));
  std::string bytes;
  if (length > 0) {
    BOOL lossy = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, &lossy);
    bytes.resize(static_cast<size_t>(size));
    if (size <= 0 || WideCharToMultiByte(CP_ACP, 0, text, length, bytes.data(), size, nullptr, &lossy) != size) {
      why = "the module text cannot be written in this machine's code page";
      return false;
    }
    if (lossy) {
      why = "the module holds characters outside this machine's code page";
      return false;
    }
  }
  std::ofstream out(LocalPath(file), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

bool PrintText(CSession& session, CRangeArg range, Report& report) {
  IRobKorvoText* text = session.Text();
  if (range.endLine == 0) {
    ULONG lines = 0, columns = 0, cc = kNoChangeCount;
    if (!session.Call(
            "GetTextExt", [&](RobInParams* rip) { return text->GetTextExt(rip, &lines, &columns, &cc); },
            [&](VARIANT* answer) { return text->UnpackTextExt(answer, &lines, &columns, &cc); })) {
      return false;
    }
    range.endLine = static_cast<LONG>(lines);
    range.endCol = static_cast<LONG>(columns);
  }
  RobPosExt next = ToRange(range);
  Utf16String all;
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
    all.append(part.Get() == nullptr ? Utf16String() : Utf16String(part.Get(), part.Length()));
    if (status != RobRetrievalStatus_BufferFull) break;
    if (part.Length() == 0) return LocalFailure(session, "the controller reported a full buffer without text", report);
    // A range names its last character: go on after it, on the next line
    // when the page ended with its line end.
    const bool lineEnd = part.Get()[part.Length() - 1] == OLESTR('\n');
    next.startPos.line = lineEnd ? page.endPos.line + 1 : page.endPos.line;
    next.startPos.col = lineEnd ? 0 : page.endPos.col + 1;
  }
  report["read"] = {{"first", anyText ? PosJson(first) : nlohmann::ordered_json()},
                    {"last", anyText ? PosJson(last) : nlohmann::ordered_json()},
                    {"characters", all.size()}};
  report["pages"] = pages;
  report["status"] = status == RobRetrievalStatus_EndOfFile ? "end of file" : "ok";
  report["change_count"] = Count(cc);
  report["text"] = ToUtf8(all);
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
  Utf16String content;
  if (!ReadLatin1(file, content)) return LocalFailure(session, "cannot read " + file, report);
  IRobKorvoText* text = session.Text();
  CBstr name;
  ULONG cc = kNoChangeCount;
  auto* chars = reinterpret_cast<unsigned short*>(content.data());
  if (!session.CallSyncOnly("SetText", [&](RobInParams* rip) {
        return text->SetText(rip, static_cast<ULONG>(content.size()), chars, name.Out(), &cc);
      })) {
    return false;
  }
  report["uploaded"] = file;
  report["characters"] = content.size();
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
