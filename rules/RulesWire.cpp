// The editing rules on the wire.
#include "rules/RulesWire.h"

#include <cstdint>

#include "base/wire/Formatter.h"
#include "core/wire/Positions.h"

namespace {

// Characters a field's fallback step moves on.
constexpr size_t kNumberFallback = 4;  // " #{{%d}" and " {%d}}"
// These steps are also the least a field can take, so CheckRulesArgsCount builds its minimum from
// them.
constexpr size_t kTextFallback = 3;    // " {}"
constexpr size_t kDimFallback = 3;     // " {%d}"

CStatus Truncated() { return Fault(E_FAIL, OLESTR("UnpackRulesArgs. Invalid data")); }

size_t Left(const WireCursor<OLECHAR>& c) { return size_t(c.End() - c.Here()); }

// A failed read moves the fixed step on, unless that would pass the end.
bool Fallback(WireCursor<OLECHAR>& c, size_t step) {
  if (step > Left(c)) return false;
  c.Advance(step);
  return true;
}

// " #{{%d}"
bool ReadArgNo(WireCursor<OLECHAR>& c, ULONG& value) {
  WireCursor<OLECHAR> t = c;
  t.SkipSpace();
  uint32_t read = 0;
  if (!t.Literal(Utf16View(OLESTR("#{{"))) || !t.ReadUInt32(read) || !t.Literal(OLECHAR('}'))) return false;
  value = read;
  c = t;
  return true;
}

// " {%[^}]}"
bool ReadBracedText(WireCursor<OLECHAR>& c, Utf16View& text) {
  WireCursor<OLECHAR> t = c;
  t.SkipSpace();
  if (!t.Literal(OLECHAR('{')) || !t.ReadUntil(text, OLECHAR('}')) || !t.Literal(OLECHAR('}'))) return false;
  c = t;
  return true;
}

// " {%d}" and, closing the element, " {%d}}"
bool ReadBracedNumber(WireCursor<OLECHAR>& c, ULONG& value, bool closing) {
  WireCursor<OLECHAR> t = c;
  t.SkipSpace();
  uint32_t read = 0;
  if (!t.Literal(OLECHAR('{')) || !t.ReadUInt32(read) || !t.Literal(OLECHAR('}'))) return false;
  if (closing && !t.Literal(OLECHAR('}'))) return false;
  value = read;
  c = t;
  return true;
}

bool ReadTextField(WireCursor<OLECHAR>& c, Utf16View& text) {
  if (ReadBracedText(c, text)) return true;
  text = Utf16View();
  return Fallback(c, kTextFallback);
}

// Only the text FALSE gives 0. TRUE gives 1, and so does an unread field, in line with the
// defaults in CRulesArgText.
LONG Flag(Utf16View text) { return text == Utf16View(OLESTR("FALSE")) ? 0 : 1; }

}  // namespace

CStatus WriteTemplateArgs(const CTemplateRequest& in, Utf16String& args) {
  if (in.noOfElts != -1) {
    return Fault(E_INVALIDARG, OLESTR("GenerateTemplate. Only retrieval mode RetrieveOptimal supported (%d)"),
                 in.noOfElts);
  }
  if (in.mark != 0) {
    return Fault(E_INVALIDARG, OLESTR("GenerateTemplate. RobRetrievalParams::mark != 0 not supported: %d"),
                 WireNumber(in.mark));
  }
  const Utf16View name = UpToNull(in.name);
  if (name.empty()) return Fault(E_INVALIDARG, OLESTR("GenerateTemplate. No instruction given"));
  args = WireFormat(OLESTR("-Name %s -Line %d -Col %d"), name, WireNumber(in.pos.line), WireNumber(in.pos.col));
  if (in.dataType) {
    args += OLESTR(" -DataType");
  } else if (in.parNum != 0 && in.altNum != 0) {
    // Needs both overrides: parNum 2 with altNum 0 sends neither, and a data type never gets here.
    args += WireFormat(OLESTR(" -ParNum %d -AltNum %d"), in.parNum, in.altNum);
  }
  return Ok();
}

CStatus ParseRulesArgsHeader(WireCursor<OLECHAR>& cursor, CRulesArgsHeader& header) {
  CRulesArgsHeader got;
  if (cursor.Peek() == OLECHAR('[')) {
    WireCursor<OLECHAR> t = cursor;
    int32_t version = 0;
    if (t.Literal(OLECHAR('[')) && t.ReadInt32(version) && t.Literal(OLECHAR(']'))) {
      got.version = version;
      cursor = t;
    }
  }
  if (got.version != 0 && got.version != 1 && got.version != 2) {
    return Fault(E_INVALIDARG, OLESTR("CRobKorvoModuleImpl::UnpackRulesArgs. Invalid Version"));
  }
  int32_t select = 0;
  if (got.version != 0 && cursor.ReadInt32(select)) {
    got.select = select;
    cursor.SkipSpace();
  }
  // "{%d} {%d} {%d}": read whole or not at all.
  WireCursor<OLECHAR> t = cursor;
  int32_t v[3];
  bool whole = true;
  for (int i = 0; i < 3 && whole; ++i) {
    if (i > 0) t.SkipSpace();
    whole = t.Literal(OLECHAR('{')) && t.ReadInt32(v[i]) && t.Literal(OLECHAR('}'));
  }
  if (whole) {
    got.count = v[0];
    got.mark = v[1];
    got.last = v[2];
    cursor = t;
  }
  header = got;
  return Ok();
}

CStatus CheckRulesArgsCount(const WireCursor<OLECHAR>& cursor, const CRulesArgsHeader& header) {
  if (header.count <= 0) return Ok();
  const size_t minChars = 2 * kNumberFallback + 7 * kTextFallback + (header.version == 2 ? kDimFallback : 0);
  if (!AnnouncedCountFits(static_cast<ULONG>(header.count), minChars, Left(cursor))) return Truncated();
  return Ok();
}

CStatus ParseRulesArg(WireCursor<OLECHAR>& cursor, LONG version, CRulesArgText& element) {
  CRulesArgText e;
  Utf16View required, declare;
  if (!ReadArgNo(cursor, e.argno)) {
    e.argno = 0;
    if (!Fallback(cursor, kNumberFallback)) return Truncated();
  }
  if (!ReadTextField(cursor, required) || !ReadTextField(cursor, e.argname) || !ReadTextField(cursor, declare) ||
      !ReadTextField(cursor, e.argsym) || !ReadTextField(cursor, e.datvalue) || !ReadTextField(cursor, e.dattype) ||
      !ReadTextField(cursor, e.objtype)) {
    return Truncated();
  }
  e.required = Flag(required);
  e.declare = Flag(declare);
  if (version == 2 && !ReadBracedNumber(cursor, e.ndim, false)) {
    e.ndim = 0;
    if (!Fallback(cursor, kDimFallback)) return Truncated();
  }
  ULONG closing = 0;
  if (!ReadBracedNumber(cursor, closing, true) && !Fallback(cursor, kNumberFallback)) return Truncated();
  element = e;
  return Ok();
}

CStatus WriteValidateDataArgs(Utf16View dattyp, Utf16View value, Utf16String& args) {
  const Utf16View type = UpToNull(dattyp);
  // Cut before the test, so a value that starts with a null character counts as missing.
  const Utf16View text = UpToNull(value);
  if (type.empty()) return Fault(E_INVALIDARG, OLESTR("ValidateData(). No datatype given"));
  if (text.empty()) return Fault(E_INVALIDARG, OLESTR("ValidateData(). No value given"));
  args = WireFormat(OLESTR("%s %s"), type, text);
  return Ok();
}

CStatus WritePreferableDataTypesArgs(const RobRetrievalParams& retrieval, Utf16View instruction, Utf16View parameter,
                                     Utf16String& args) {
  args = WireFormat(OLESTR("-mark %d -noelts %d -instr %s -param %s"), WireNumber(retrieval.mark), retrieval.noOfElts,
                    UpToNull(instruction), UpToNull(parameter));
  return Ok();
}

CStatus ReadPreferableDataTypesHeader(Utf16View answer, CListHeader& header, size_t* pos) {
  return ReadSeparatedListHeader(answer, header, pos, OLESTR("UnpackPreferableDataTypes. Invalid data header"));
}

CStatus CheckPreferableDataTypesCount(Utf16View answer, ULONG count, size_t pos) {
  return CheckAnnouncedCount(answer, count, pos, kMinPreferableTypeChars,
                             OLESTR("UnpackPreferableDataTypes. Invalid data"));
}

CStatus ReadPreferableDataType(Utf16View answer, size_t* pos, CPreferableTypeText& element) {
  WireCursor<OLECHAR> c(answer);
  c.Seek(*pos);
  CPreferableTypeText e;
  if (!c.Literal(Utf16View(OLESTR("-name"))) || !c.ReadWord(e.name, 32)) {
    return Fault(E_FAIL, OLESTR("UnpackPreferableDataTypes. Invalid data"));
  }
  c.SkipSpace();
  if (!c.Literal(Utf16View(OLESTR("-type"))) || !c.ReadWord(e.type, 32)) {
    return Fault(E_FAIL, OLESTR("UnpackPreferableDataTypes. Invalid data"));
  }
  c.SkipSpace();
  *pos = c.Position();
  element = e;
  return Ok();
}
