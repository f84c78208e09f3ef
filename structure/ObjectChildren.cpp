// The parts of one program object, by its type.
#include "structure/ObjectChildren.h"

#include <cstring>
#include <type_traits>

#include "base/wire/Formatter.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "core/wire/Positions.h"
#include "structure/ObjectService.h"

namespace {

// The unpack adds no trace item of the request to its own failure.
constexpr CRequestForm kObjectChilds = CRequestForm(OLESTR("Get"), OLESTR("ObjectChilds")).DecodeAddsNoTrace();
constexpr CUnpackForm kObjectChildsAnswer(OLESTR("UnpackObjectChildren. Empty variant"));

// Every member record is its ranges, one after the other from the start of
// the union; the empty record has none.
template <class Member>
constexpr unsigned PartsOf() {
  // No C++ object type has size 0, so a record without ranges cannot be told by its size and is
  // picked out by its type.
  if constexpr (std::is_same_v<Member, RobObjectChildren_None>) {
    return 0;
  } else {
    // ApplyObjectChildren copies the ranges over a member as raw bytes, which is right only for a
    // record made of nothing but ranges. The division then gives their number: a record of three
    // ranges yields 3.
    static_assert(sizeof(Member) % sizeof(RobPosExt) == 0 && alignof(Member) == alignof(RobPosExt),
                  "a member record is a row of ranges");
    return unsigned(sizeof(Member) / sizeof(RobPosExt));
  }
}

// The lookups index the table by type and read only parts; type is there for the compile-time
// order check.
struct CObjectLayout {
  RobObjectType type;
  unsigned parts;
};

// One name is pasted into both the enumerator and the union member, so a row cannot pair a type
// with the record of another.
#define ROB_OBJECT_PARTS(member) \
  { RobObjectType_##member, PartsOf<decltype(RobObjectChildren::member)>() }

// One row per object type, in value order: the union member of the same name
// says how many ranges follow the type in the answer.
constexpr CObjectLayout kObjectChildren[] = {
    ROB_OBJECT_PARTS(NoObject),
    ROB_OBJECT_PARTS(PlaceHolder),
    ROB_OBJECT_PARTS(End),
    ROB_OBJECT_PARTS(Module),
    ROB_OBJECT_PARTS(ConstantDeclaration),
    ROB_OBJECT_PARTS(VariableDeclaration),
    ROB_OBJECT_PARTS(PersistentDeclaration),
    ROB_OBJECT_PARTS(FunctionDeclaration),
    ROB_OBJECT_PARTS(ProcedureDeclaration),
    ROB_OBJECT_PARTS(TrapDeclaration),
    ROB_OBJECT_PARTS(RequiredParameter),
    ROB_OBJECT_PARTS(OptionalParameter),
    ROB_OBJECT_PARTS(AlternativeParameter),
    ROB_OBJECT_PARTS(LabelStatement),
    ROB_OBJECT_PARTS(ReturnStatement),
    ROB_OBJECT_PARTS(RaiseStatement),
    ROB_OBJECT_PARTS(RetryStatement),
    ROB_OBJECT_PARTS(TrynextStatement),
    ROB_OBJECT_PARTS(ConnectStatement),
    ROB_OBJECT_PARTS(ExitStatement),
    ROB_OBJECT_PARTS(GotoStatement),
    ROB_OBJECT_PARTS(AssignmentStatement),
    ROB_OBJECT_PARTS(IfStatement),
    ROB_OBJECT_PARTS(CompactIfStatement),
    ROB_OBJECT_PARTS(WhileStatement),
    ROB_OBJECT_PARTS(ForStatement),
    ROB_OBJECT_PARTS(TestStatement),
    ROB_OBJECT_PARTS(ProcedureCallStatement),
    ROB_OBJECT_PARTS(ElseifStatementPart),
    ROB_OBJECT_PARTS(CaseStatementPart),
    ROB_OBJECT_PARTS(RequiredArgument),
    ROB_OBJECT_PARTS(OptionalArgument),
    ROB_OBJECT_PARTS(ConstantExpression),
    ROB_OBJECT_PARTS(Expression),
    ROB_OBJECT_PARTS(LiteralExpression),
    ROB_OBJECT_PARTS(DataObjectReference),
    ROB_OBJECT_PARTS(ObjectName),
    ROB_OBJECT_PARTS(ObjectNameReference),
    ROB_OBJECT_PARTS(ValueType),
    ROB_OBJECT_PARTS(DataType),
    ROB_OBJECT_PARTS(ArrayDimmensions),
    ROB_OBJECT_PARTS(Comment),
    ROB_OBJECT_PARTS(ProcedureEvaluateAndCall),
    ROB_OBJECT_PARTS(AliasTypeDeclaration),
    ROB_OBJECT_PARTS(RecordDeclaration),
    ROB_OBJECT_PARTS(RecordComponentDeclaration),
};

#undef ROB_OBJECT_PARTS

constexpr LONG kObjectTypes = LONG(sizeof(kObjectChildren) / sizeof(kObjectChildren[0]));

// The type received is used directly as the index, so a row in the wrong place would give a type
// the part count of another. The bound on parts keeps the reading loop inside
// CObjectChildren::parts.
constexpr bool RowsInValueOrder() {
  for (LONG i = 0; i < kObjectTypes; ++i) {
    if (LONG(kObjectChildren[i].type) != i || kObjectChildren[i].parts > kMostObjectParts) return false;
  }
  return true;
}
// The order check alone would not notice a row missing at the end of the table; the count does.
static_assert(kObjectTypes == 46, "one row per object type");
static_assert(RowsInValueOrder(), "row i is the object type of value i");
// The copy into the union may write kMostObjectParts ranges, so the union must have room for
// exactly that many.
static_assert(sizeof(RobObjectChildren) == kMostObjectParts * sizeof(RobPosExt), "the largest record has nine ranges");

}  // namespace

Utf16String WriteObjectChildrenArgs(const RobPosExt& ext) {
  return WireFormat(OLESTR("{%d,%d,%d,%d}"), WireNumber(ext.startPos.line), WireNumber(ext.startPos.col),
                    WireNumber(ext.endPos.line), WireNumber(ext.endPos.col));
}

unsigned ObjectPartCount(LONG type) { return type >= 0 && type < kObjectTypes ? kObjectChildren[type].parts : 0; }

// Stops at the first thing that does not fit and leaves in read what came before it, with typeRead
// and partsRead telling how far it got.
CStatus ReadObjectChildren(Utf16View answer, CObjectChildren& read) {
  // Partial results are used by the caller, so nothing of an earlier answer may remain.
  read = CObjectChildren();
  WireCursor<OLECHAR> cursor(answer);
  LONG tag = 0;
  // The scan counts the number even when the closing bracket is missing, but then the cursor does
  // not move. "[1 5" therefore gives a count of 1 with the position still 0, and is refused.
  if (cursor.Peek() != OLECHAR('[') || WireScan(cursor, WIRE_SCAN_FORMAT("[%d] "), &tag) != 1 ||
      cursor.Position() == 0 || tag != 1) {
    return Fault(E_FAIL, OLESTR("UnpackObjectChildren. Bad data"));
  }
  if (WireScan(cursor, WIRE_SCAN_FORMAT("%d "), &read.type) != 1) {
    return Fault(E_FAIL, OLESTR("UnpackObjectChildren. Bad data"));
  }
  // Set before the range check, so a type such as 46 still reaches the caller's record although
  // the answer is refused.
  read.typeRead = true;
  if (read.type < 0 || read.type >= kObjectTypes) return Fault(E_FAIL, OLESTR("UnpackObjectChildren. Bad data"));
  const unsigned parts = kObjectChildren[read.type].parts;
  size_t pos = cursor.Position();
  // partsRead rises only after a whole range. If a type has three parts and the answer holds two,
  // the read fails with partsRead at 2. Text after the last part is not looked at.
  while (read.partsRead < parts) {
    if (!ReadPositionRange(answer, &pos, &read.parts[read.partsRead])) {
      return Fault(E_FAIL, OLESTR("UnpackObjectChildren. Bad data"));
    }
    ++read.partsRead;
  }
  return Ok();
}

void ApplyObjectChildren(const CObjectChildren& read, RobObjectChildrenEx* pChildren) {
  if (!read.typeRead) return;
  static_assert(sizeof(pChildren->type) == sizeof(read.type), "the type is 32 bits");
  // The bits are copied instead of cast, so a value outside the enumeration arrives unchanged.
  std::memcpy(&pChildren->type, &read.type, sizeof(read.type));
  // Every member starts at the union's start; its fields are its ranges.
  const unsigned parts = read.partsRead < kMostObjectParts ? read.partsRead : kMostObjectParts;
  std::memcpy(&pChildren->children, read.parts, parts * sizeof(RobPosExt));
}

HRESULT STDMETHODCALLTYPE CRobObjectService::GetObjectChildren(RobInParams* pRip, RobPosExt ext,
                                                               RobObjectChildrenEx* pChildren, ULONG* pCC) {
  // The record is not preset; the unpack never writes the change count.
  return Request(
      pRip, kObjectChilds, Outs(Checked(pChildren), Preset(pCC, kNoChangeCount)),
      [&](CRequest&, Utf16String& args) {
        args = WriteObjectChildrenArgs(ext);
        return Ok();
      },
      [&](VARIANT* answer) { return UnpackObjectChildren(answer, pChildren, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobObjectService::UnpackObjectChildren(VARIANT* var, RobObjectChildrenEx* pChildren,
                                                                  ULONG* pCC) {
  // The answer carries no change count, and *pCC is left as the caller set it.
  return Unpack(var, kObjectChildsAnswer, Outs(Checked(pCC), Checked(pChildren)), [&](Utf16View answer) {
    CObjectChildren got;
    const CStatus read = ReadObjectChildren(answer, got);
    // Runs before the status is returned, and on failure too: the caller gets the type and the
    // parts that were read together with the error.
    ApplyObjectChildren(got, pChildren);
    return read;
  });
}
