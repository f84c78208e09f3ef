// The requests answered from a module's text and state: information, extent,
// change count, sync status, reading a range and searching.
#include "connection/virtual/core/VirtualController.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string_view>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"
#include "base/wire/Formatter.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

// Room for "-Head l,c;l,c;status;cc;" with every number at its longest.
constexpr size_t kHeadRoom = 96;

// A number as "%d" (or "%lu" for an unsigned 32-bit one) writes it.
char16_t* PutNumber(char16_t* out, int64_t value) {
  char16_t digits[24];
  size_t n = 0;
  uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  do {
    digits[n++] = char16_t(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *out++ = u'-';
  while (n > 0) *out++ = digits[--n];
  return out;
}

// The header of a "TextRange" answer, as
// WireFormat(u"-Head %d,%d;%d,%d;%d;%lu;", ...) writes it, without parsing a
// format for each page of a long read; its length.
size_t FormatHead(char16_t (&out)[kHeadRoom], Pos begin, Pos last, int32_t status, uint32_t changeCount) {
  static constexpr char16_t kHead[] = u"-Head ";
  char16_t* o = out;
  for (const char16_t* c = kHead; *c != 0; ++c) *o++ = *c;
  o = PutNumber(o, begin.line);
  *o++ = u',';
  o = PutNumber(o, begin.col);
  *o++ = u';';
  o = PutNumber(o, last.line);
  *o++ = u',';
  o = PutNumber(o, last.col);
  *o++ = u';';
  o = PutNumber(o, status);
  *o++ = u';';
  o = PutNumber(o, changeCount);
  *o++ = u';';
  return static_cast<size_t>(o - out);
}

bool RangeArguments(const Request& request, Pos* begin, Pos* end) {
  ArgReader in(request.args);
  return ReadRange(in, begin, end) && in.AtEnd();
}

// A page of a range: from its first character (at from) to one past its last
// (to), bytes from the first character on (at least as many as the page can
// take), and what the page took of them.
struct Page {
  Pos begin;
  size_t from;
  size_t to;
  size_t size;  // of the whole text
  std::string_view bytes;
  uint32_t changeCount;
  size_t taken = 0;
};

// The answer to a page: the whole of it stays below the message size (limit
// characters); what does not fit is left for the next request, and the
// status says so. Where the cut falls depends on the range's first limit
// characters only, so a text read by pages from its file and one held cut
// alike.
template <class PositionAt>
Answer PageAnswer(Page& page, size_t limit, const PositionAt& positionAt) {
  const size_t range = page.to - page.from;
  size_t taken = std::min(range, limit);
  char16_t header[kHeadRoom];
  size_t headerSize = 0;
  for (;;) {
    const Pos last = taken > 0 ? positionAt(page.from + taken - 1) : Pos{page.begin.line, page.begin.col - 1};
    const int32_t status = taken < range ? 1 : page.from + taken == page.size ? 2 : 0;
    headerSize = FormatHead(header, page.begin, last, status, page.changeCount);
    if (headerSize + taken <= limit || taken == 0) break;
    taken = headerSize >= limit ? 0 : std::min(taken - 1, limit - headerSize);
  }
  page.taken = taken;
  // One allocation for the answer, the text widened into it.
  Answer answer{kOk, Text()};
  answer.text.reserve(headerSize + taken);
  answer.text.append(header, headerSize);
  AppendModuleToWire(&answer.text, page.bytes.substr(0, taken));
  return answer;
}

}  // namespace

Answer VirtualController::ModInfo(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, Widen(module.attributes)};
}

Answer VirtualController::ModuleExtension(Module& module, const Request& request) {
  Answer answer;
  if (ReadPaged(module, request, &VirtualController::PagedExtension, &answer)) return answer;
  if (!IsEmptyArgs(request)) return NoArguments(request);
  // Counted from the index of the text held, made in the pass that read it.
  return Answer{kOk, WireFormat(u"%lu,%lu -CC %lu", module.text.LineCount(), module.text.LongestLine(),
                                module.state.changeCount)};
}

PagedText::Read VirtualController::PagedExtension(Module& module, const Request& request, Answer* answer) {
  if (!IsEmptyArgs(request)) {
    *answer = NoArguments(request);
    return PagedText::Read::kDone;
  }
  // Counted in one pass through the file, which keeps the line starts that
  // pages asked for next are found from.
  uint32_t lines = 0;
  uint32_t longest = 0;
  const PagedText::Read read = module.paged->Extent(&lines, &longest);
  if (read == PagedText::Read::kDone) {
    *answer = Answer{kOk, WireFormat(u"%lu,%lu -CC %lu", lines, longest, module.state.changeCount)};
  }
  return read;
}

Answer VirtualController::ChangeCount(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

Answer VirtualController::SyncPers(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  // The persistent data has no values apart from the text here, so
  // synchronising changes no text and no count; it only clears the status.
  ModuleState next = module.state;
  next.syncStatus = 0;
  Text message;
  const int32_t result = SaveState(StatesWith(module, next), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  module.state = next;
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

Answer VirtualController::SyncPersStatus(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, WireFormat(u"-Status %d", module.state.syncStatus)};
}

bool VirtualController::ReadPaged(Module& module, const Request& request, PagedHandler paged, Answer* answer) {
  if (module.loaded) return false;
  // Where a file open here could not be replaced by another's rename
  // (Windows), no module file is held open: the text is held, as for every
  // other request.
  for (int attempt = 0; kOpenFilesCanBeReplaced && attempt < 2; ++attempt) {
    if (!module.paged) {
      auto opened = std::make_unique<PagedText>();
      Dir folder;
      Text message;
      const int32_t result = OpenModuleFile(module, &folder, &opened->File(), &message);
      if (Failed(result)) {
        *answer = Fail(result, request.resource + u": " + message);
        return true;
      }
      if (!opened->Start()) break;
      MakeRoomForPaged();
      module.paged = std::move(opened);
    }
    module.pagedUse = ++m_pagedUses;
    const PagedText::Read read = (this->*paged)(module, request, answer);
    if (read == PagedText::Read::kDone) return true;
    if (read == PagedText::Read::kHeld) break;
    // The file changed under the one held open: start over from the file as
    // it is now, never a page of two texts.
    module.paged.reset();
  }
  Text message;
  const int32_t loaded = LoadText(module, &message);
  if (Failed(loaded)) {
    *answer = Fail(loaded, request.resource + u": " + message);
    return true;
  }
  return false;
}

void VirtualController::MakeRoomForPaged() {
  size_t open = 0;
  Module* oldest = nullptr;
  for (auto& entry : m_modules) {
    Module& m = entry.second;
    if (!m.paged) continue;
    ++open;
    if (oldest == nullptr || m.pagedUse < oldest->pagedUse) oldest = &m;
  }
  if (open >= kMostPaged) oldest->paged.reset();
}

Answer VirtualController::GetTextRange(Module& module, const Request& request) {
  Answer answer;
  if (ReadPaged(module, request, &VirtualController::PagedTextRange, &answer)) return answer;
  Pos begin;
  Pos end;
  if (!RangeArguments(request, &begin, &end)) return Malformed(request, kRangeGrammar);
  const ModuleText& text = module.text;
  size_t from = 0;
  size_t to = 0;
  if (!text.PointOffset(begin, &from)) {
    return Fail(kOutOfRange, request.resource + u": the range begins at " + PosText(begin) + u", outside the module; " +
                                 Describe(text));
  }
  // An end past the module or past its line reads to the end of either. The
  // empty module has no line: an end on line 0 (its extent's last line) reads
  // its nothing.
  if (text.Size() == 0 && end.line == 0) {
    to = 0;
  } else if (end.line >= 1 && static_cast<uint32_t>(end.line) > text.LineCount()) {
    to = text.Size();
  } else if (end.line >= 1 && end.col >= 0 && !text.CharOffset(end, &to)) {
    to = text.LineEnd(end.line);
  } else if (!text.EndOffset(end, &to)) {
    return Fail(kOutOfRange,
                request.resource + u": the range ends at " + PosText(end) + u", outside the module; " + Describe(text));
  }
  if (to < from) {
    return Fail(kOutOfRange,
                request.resource + u": the range ends at " + PosText(end) + u", before it begins at " + PosText(begin));
  }
  Page page{begin, from, to, text.Size(), text.Slice(from, to), module.state.changeCount};
  return PageAnswer(page, MaxMessageSize() - 1, [&](size_t offset) { return text.PositionOf(offset, begin.line); });
}

PagedText::Read VirtualController::PagedTextRange(Module& module, const Request& request, Answer* answer) {
  Pos begin;
  Pos end;
  if (!RangeArguments(request, &begin, &end)) {
    *answer = Malformed(request, kRangeGrammar);
    return PagedText::Read::kDone;
  }
  PagedText& paged = *module.paged;
  PagedText::Window window;
  const PagedText::Read read = paged.Page(begin, end, MaxMessageSize() - 1, &window);
  if (read != PagedText::Read::kDone) return read;
  Page page{begin, window.from, window.to, window.size, window.bytes, module.state.changeCount};
  *answer = PageAnswer(page, MaxMessageSize() - 1, [&](size_t offset) { return paged.PositionAt(offset); });
  if (page.taken > 0) {
    // The next page of a sequential read begins after the last character.
    const Pos last = paged.PositionAt(page.from + page.taken - 1);
    const bool lineEnd = page.bytes[page.taken - 1] == '\n';
    paged.Resume(page.from + page.taken, lineEnd ? Pos{last.line + 1, 0} : Pos{last.line, last.col + 1});
  }
  return PagedText::Read::kDone;
}

Answer VirtualController::SearchText(Module& module, const Request& request) {
  // A text not read yet is searched in its file, a piece at a time: it is
  // neither held nor indexed for this. As for every request that needs the
  // text, a file that cannot be read is refused before the arguments are
  // looked at.
  if (!module.loaded) {
    Dir folder;
    InFile file;
    Text message;
    const int32_t opened = OpenModuleFile(module, &folder, &file, &message);
    if (Failed(opened)) return Fail(opened, request.resource + u": " + message);
  }
  ArgReader in(request.args);
  Pos begin;
  in.SkipSpace();
  // The search text runs from the opening quote to the last character, which
  // must be the closing one; quotes inside it stand as they are.
  if (!in.Literal(u"-BegPos") || !in.Blank() || !in.Position(&begin) || !in.Blank() || !in.Literal(u"-Text") ||
      !in.Blank() || !in.Char(u'"') || in.Rest().empty() || in.Rest().back() != u'"') {
    return Malformed(request, "-BegPos line,col -Text \"text\"");
  }
  const TextView needle = in.Rest().substr(0, in.Rest().size() - 1);
  if (needle.empty()) return Fail(kBadRequest, request.resource + u": the search text is empty");
  if (!module.loaded) return SearchFile(module, request, begin, needle);
  size_t from = 0;
  if (!module.text.PointOffset(begin, &from)) {
    return Fail(kOutOfRange, request.resource + u": the search begins at " + PosText(begin) +
                                 u", outside the module; " + Describe(module.text));
  }
  std::string bytes;
  const size_t at = WireToModule(needle, &bytes) ? module.text.Bytes().find(bytes, from) : std::string::npos;
  if (at == std::string::npos) {
    return Fail(kNotFound,
                request.resource + u": " + Quoted(needle) + u" does not occur from " + PosText(begin) + u" on");
  }
  const Pos found = module.text.PositionOf(at);
  return Answer{kOk, WireFormat(u"%d,%d -CC %lu", found.line, found.col, module.state.changeCount)};
}

Answer VirtualController::SearchFile(Module& module, const Request& request, Pos begin, TextView needle) {
  std::string bytes;
  const bool matchable = WireToModule(needle, &bytes);
  StreamSearch search(begin, matchable ? std::move(bytes) : std::string(1, '\0'), matchable);
  std::string why;
  Dir folder;
  Text message;
  const int32_t opened = OpenTask(module, &folder, &message);
  if (Failed(opened)) return Fail(opened, request.resource + u": " + message);
  if (!ReadFileInPiecesWhile(
          folder, module.file, [&search](const char* piece, size_t size) { return search.Add(piece, size); }, &why)) {
    return Fail(kStoreFailed,
                request.resource + u": cannot read module " + module.task + u"/" + module.name + u": " + FromUtf8(why));
  }
  const StreamSearch::Result result = search.Finish();
  if (result.outcome == StreamSearch::Outcome::kOutOfRange) {
    return Fail(kOutOfRange, request.resource + u": the search begins at " + PosText(begin) +
                                 u", outside the module; " + Describe(result.lines, result.endPoint));
  }
  if (result.outcome == StreamSearch::Outcome::kNotFound) {
    return Fail(kNotFound,
                request.resource + u": " + Quoted(needle) + u" does not occur from " + PosText(begin) + u" on");
  }
  return Answer{kOk, WireFormat(u"%d,%d -CC %lu", result.found.line, result.found.col, module.state.changeCount)};
}

}  // namespace vc
