// The requests answered from a module's text and state: information, extent,
// change count, sync status, reading a range and searching.
#include "connection/virtual/core/VirtualController.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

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

}  // namespace

Answer VirtualController::ModInfo(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  return Answer{kOk, Widen(module.attributes)};
}

Answer VirtualController::ModuleExtension(Module& module, const Request& request) {
  if (!IsEmptyArgs(request)) return NoArguments(request);
  // Counted from the index of the text read for it, which the pages asked
  // for next are read from: the file is read once.
  return Answer{kOk, WireFormat(u"%lu,%lu -CC %lu", module.text.LineCount(), module.text.LongestLine(),
                                module.state.changeCount)};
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

Answer VirtualController::GetTextRange(Module& module, const Request& request) {
  ArgReader in(request.args);
  Pos begin;
  Pos end;
  if (!ReadRange(in, &begin, &end) || !in.AtEnd()) return Malformed(request, kRangeGrammar);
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
  // The whole answer stays below the message size; what does not fit is left
  // for the next request, and the status says so.
  const size_t limit = MaxMessageSize() - 1;
  size_t taken = to - from;
  char16_t header[kHeadRoom];
  size_t headerSize = 0;
  for (;;) {
    // The whole rest ends near the module's end, a page near its start.
    const int32_t near = taken == to - from ? static_cast<int32_t>(text.LineCount()) : begin.line;
    const Pos last = taken > 0 ? text.PositionOf(from + taken - 1, near) : Pos{begin.line, begin.col - 1};
    const int32_t status = taken < to - from ? 1 : from + taken == text.Size() ? 2 : 0;
    headerSize = FormatHead(header, begin, last, status, module.state.changeCount);
    if (headerSize + taken <= limit || taken == 0) break;
    taken = headerSize >= limit ? 0 : std::min(taken - 1, limit - headerSize);
  }
  // One allocation for the answer, the text widened into it.
  Answer answer{kOk, Text()};
  answer.text.reserve(headerSize + taken);
  answer.text.append(header, headerSize);
  AppendModuleToWire(&answer.text, text.Slice(from, from + taken));
  return answer;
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
