#include "connection/virtual/core/Answers.h"

#include "base/wire/Formatter.h"
#include "connection/virtual/core/Results.h"

namespace vc {

namespace {

constexpr size_t kCountAnswerSize = 14;  // "-CC 4294967295"

}  // namespace

Text CountAnswerRoom() {
  Text room;
  room.reserve(kCountAnswerSize);
  return room;
}

Answer CountAnswer(Text room, uint32_t changeCount) {
  room.clear();
  WireAppendFormat(room, u"-CC %lu", changeCount);  // within the room: allocates nothing
  return Answer{kOk, std::move(room)};
}

Text Quoted(TextView text) {
  Text out(u"\"");
  out += text;
  out += u'"';
  return out;
}

Text PosText(Pos pos) { return WireFormat(u"%d,%d", pos.line, pos.col); }

Answer Malformed(const Request& request, const char* grammar) {
  return Fail(kBadRequest, request.resource + u": malformed argument string " + Quoted(request.args) + u", expected " +
                               Ascii(grammar));
}

Answer NoArguments(const Request& request) {
  return Fail(kBadRequest, request.resource + u": takes no arguments, got " + Quoted(request.args));
}

bool IsEmptyArgs(const Request& request) { return ArgReader(request.args).AtEnd(); }

Text Describe(uint32_t lines, Pos endPoint) {
  return WireFormat(u"the module has %u lines and ends at %s", lines, PosText(endPoint));
}

Text Describe(const ModuleText& text) { return Describe(text.LineCount(), text.EndPoint()); }

bool ReadRange(ArgReader& in, Pos* begin, Pos* end) {
  in.SkipSpace();
  return in.Literal(u"-BegPos") && in.Blank() && in.Position(begin) && in.Blank() && in.Literal(u"-EndPos") &&
         in.Blank() && in.Position(end);
}

}  // namespace vc
