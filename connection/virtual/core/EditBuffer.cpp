// Edits of a module's text, and the edit buffer they copy to and paste from.
#include "connection/virtual/core/VirtualController.h"

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"
#include "base/wire/Formatter.h"

namespace fs = std::filesystem;

namespace vc {

namespace {

enum class InsertMode { Replace, Before, After };

struct EditArgs {
  InsertMode mode = InsertMode::Replace;
  Pos begin;
  Pos end;
  Text text;
};

constexpr const char* kEditGrammar = "-InsMode Replace|Before|After -BegPos line,col -EndPos line,col -QMode Try|Force";
constexpr const char* kEditTextGrammar =
    "-InsMode Replace|Before|After -BegPos line,col -EndPos line,col -QMode Try|Force -Text count text";

// The query mode changes nothing here: edits are not checked against the
// module language (a module that no longer reads is refused where it is
// read), so what Try would refuse for a syntax error never arises.
bool ReadEdit(ArgReader& in, bool withText, EditArgs* edit) {
  TextView mode;
  TextView query;
  in.SkipSpace();
  if (!in.Literal(u"-InsMode") || !in.Blank() || !in.Word(&mode)) return false;
  if (mode == u"Replace") {
    edit->mode = InsertMode::Replace;
  } else if (mode == u"Before") {
    edit->mode = InsertMode::Before;
  } else if (mode == u"After") {
    edit->mode = InsertMode::After;
  } else {
    return false;
  }
  if (!in.Blank() || !ReadRange(in, &edit->begin, &edit->end)) return false;
  if (!in.Blank() || !in.Literal(u"-QMode") || !in.Blank() || !in.Word(&query)) return false;
  if (query != u"Try" && query != u"Force") return false;
  if (!withText) return in.AtEnd();
  int32_t count = 0;
  if (!in.Blank() || !in.Literal(u"-Text") || !in.Blank() || !in.Int(&count) || count < 0) return false;
  // One blank ends the header; the text after it is taken as it stands.
  TextView rest = in.Rest();
  if (rest.empty() && count == 0) return true;
  if (rest.empty() || rest.front() != u' ') return false;
  rest.remove_prefix(1);
  if (rest.size() != static_cast<size_t>(count)) return false;
  edit->text = Text(rest);
  return true;
}

}  // namespace

Answer VirtualController::Edit(Module& module, const Request& request, bool withText) {
  ArgReader in(request.args);
  EditArgs edit;
  if (!ReadEdit(in, withText, &edit)) return Malformed(request, withText ? kEditTextGrammar : kEditGrammar);
  std::string bytes;
  if (withText) {
    size_t bad = 0;
    if (!WireToModule(edit.text, &bytes, &bad)) {
      return Fail(kNotLatin1, request.resource +
                                  WireFormat(u": character %u of the text (U+%04X) is not ", static_cast<uint32_t>(bad),
                                             edit.text[bad]) +
                                  Ascii(ModuleCharset()));
    }
  } else {
    Text message;
    const int32_t loaded = LoadBuffer(&bytes, &message);
    if (Failed(loaded)) return Fail(loaded, request.resource + u": " + message);
  }
  const ModuleText& text = module.text;
  size_t from = 0;
  size_t to = 0;
  if (!text.PointOffset(edit.begin, &from)) {
    return Fail(kOutOfRange, request.resource + u": the range begins at " + PosText(edit.begin) +
                                 u", outside the module; " + Describe(text));
  }
  // Text goes before a range's first character, so an insert before the
  // module's end point may name that point as the whole range: the end of
  // the module is where it goes.
  const bool beforeEnd = edit.mode == InsertMode::Before && edit.end == text.EndPoint() && from == text.Size();
  if (beforeEnd) {
    to = from;
  } else if (!text.EndOffset(edit.end, &to)) {
    const bool endPoint = edit.end == text.EndPoint();
    return Fail(kOutOfRange, request.resource + u": the range ends at " + PosText(edit.end) +
                                 (endPoint ? u", the module's end point, which is no character it can end at; "
                                           : u", outside the module; ") +
                                 Describe(text));
  } else if (to < from) {
    return Fail(kOutOfRange, request.resource + u": the range ends at " + PosText(edit.end) +
                                 u", before it begins at " + PosText(edit.begin));
  }
  // Nothing put in and nothing taken out is no edit: the count stays.
  if (bytes.empty() && (edit.mode != InsertMode::Replace || to == from)) {
    return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
  }
  Text answer = CountAnswerRoom();
  std::string changed(text.Bytes());
  switch (edit.mode) {
    case InsertMode::Replace:
      changed.replace(from, to - from, bytes);
      break;
    case InsertMode::Before:
      changed.insert(from, bytes);
      break;
    case InsertMode::After:
      changed.insert(to, bytes);
      break;
  }
  Text message;
  const int32_t result = Commit(module, std::move(changed), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  return CountAnswer(std::move(answer), module.state.changeCount);
}

Answer VirtualController::SetTextRange(Module& module, const Request& request) { return Edit(module, request, true); }

Answer VirtualController::PasteFromBuffer(Module& module, const Request& request) {
  return Edit(module, request, false);
}

Answer VirtualController::CopyToBuffer(Module& module, const Request& request) {
  ArgReader in(request.args);
  Pos begin;
  Pos end;
  if (!ReadRange(in, &begin, &end) || !in.AtEnd()) return Malformed(request, kRangeGrammar);
  size_t from = 0;
  size_t to = 0;
  if (!module.text.PointOffset(begin, &from) || !module.text.EndOffset(end, &to) || to < from) {
    return Fail(kOutOfRange, request.resource + u": the range " + PosText(begin) + u" to " + PosText(end) +
                                 u" is not inside the module; " + Describe(module.text));
  }
  Text message;
  const int32_t stored = StoreBuffer(std::string(module.text.Slice(from, to)), &message);
  if (Failed(stored)) return Fail(stored, request.resource + u": " + message);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

// The buffer outlives the process in the folder, as a controller's outlives
// its clients; a folder that keeps nothing keeps it in memory.
int32_t VirtualController::LoadBuffer(std::string* bytes, Text* message) {
  const EntryKind kind = m_options.persist && !m_readOnly ? KindOf(m_root, kBufferFile) : EntryKind::Missing;
  if (kind == EntryKind::Link) {
    *message = Ascii(kBufferFile) + Ascii(kLinkRule);
    return kBadRequest;
  }
  if (kind != EntryKind::Missing) {
    std::string why;
    if (!ReadFileBytes(m_root, kBufferFile, bytes, &why)) {
      *message = FromUtf8("cannot read the edit buffer: " + why);
      return kStoreFailed;
    }
    return kOk;
  }
  if (!m_hasBuffer) {
    *message = u"the edit buffer is empty; copy to it first";
    return kBufferEmpty;
  }
  *bytes = m_buffer;
  return kOk;
}

int32_t VirtualController::StoreBuffer(std::string bytes, Text* message) {
  if (m_options.persist && !m_readOnly) {
    int32_t result = Touch(message);
    if (Failed(result)) return result;
    std::string why;
    if (!ReplaceFileAtomically(m_root, kBufferFile, bytes, &why)) {
      *message = FromUtf8("cannot save the edit buffer: " + why);
      return kStoreFailed;
    }
    return kOk;
  }
  m_buffer = std::move(bytes);
  m_hasBuffer = true;
  return kOk;
}

Answer VirtualController::CopyFileToBuffer(Module& module, const Request& request) {
  // The argument string is the controller path alone.
  if (request.args.empty()) return Fail(kBadRequest, request.resource + u": no controller path given");
  std::string bytes;
  Text message;
  int32_t result = m_store.Read(request.args, &bytes, &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  result = StoreBuffer(std::move(bytes), &message);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  return Answer{kOk, WireFormat(u"-CC %lu", module.state.changeCount)};
}

}  // namespace vc
