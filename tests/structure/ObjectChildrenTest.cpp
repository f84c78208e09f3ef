// The parts of an object: the tagged record filled by the type's table row,
// partial reads that stay, and the unpack that adds no trace item inside the
// request and never writes the change count.
#include <cstring>
#include <string>

#include "tests/structure/StructureFixture.h"

namespace {

// Ranges {i,i,i,i} for i = 1 .. count.
std::string Ranges(int count) {
  // The blank before each range lets the result follow a type number directly: "[1] 21" +
  // Ranges(2) is "[1] 21 {1,1,1,1} {2,2,2,2}". A count of 0 gives an empty text.
  std::string out;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    out += " {" + n + "," + n + "," + n + "," + n + "}";
  }
  return out;
}

// A record whose every word is 0x7F7F7F7F, so that what was written shows.
RobObjectChildrenEx Marked() {
  // The marker covers the type word too, so a reader that refuses the answer before the type
  // leaves 0x7F7F7F7F there.
  RobObjectChildrenEx c;
  std::memset(&c, 0x7F, sizeof(c));
  return c;
}

// How many leading ranges of the union were written (1, 2, 3 ... in order);
// -1 when what was written is not that.
int RangesWritten(const RobObjectChildrenEx& c) {
  // Views the union as a plain row of ranges. This holds as long as the records lay their ranges
  // side by side from the union's start, and nine is the most a type has here.
  const RobPosExt* ranges = reinterpret_cast<const RobPosExt*>(&c.children);
  int n = 0;
  while (n < 9 && ranges[n].startPos.line == ULONG(n + 1)) {
    // The start line matched, so the other three numbers must match as well. A half-written range
    // gives -1 instead of being counted.
    if (ranges[n].startPos.col != ULONG(n + 1) || ranges[n].endPos.line != ULONG(n + 1) ||
        ranges[n].endPos.col != ULONG(n + 1)) {
      return -1;
    }
    ++n;
  }
  for (int i = n; i < 9; ++i) {
    if (ranges[i].startPos.line != 0x7F7F7F7Fu) return -1;
  }
  return n;
}

class ObjectChildrenTest : public StructureTest {};

TEST_F(ObjectChildrenTest, EveryObjectTypeReadsTheRangesOfItsRecord) {
  Bind();
  // The parts per type, in value order, as the records declare them.
  const int kParts[46] = {0, 0, 0, 9, 5, 5, 5, 9, 9, 7, 6, 1, 6, 1, 1, 1, 0, 0, 2, 0, 1, 2, 5,
                          2, 3, 6, 4, 2, 2, 2, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 4, 2};
  // Type numbers 0 to 45 index kParts directly, so a new object type needs a new entry at its own
  // place in the table.
  for (int type = 0; type < 46; ++type) {
    SCOPED_TRACE(type);
    // Nine ranges are sent: those past the type's last field are ignored.
    CAnswerVariant answer(("[1] " + std::to_string(type) + Ranges(9)).c_str());
    // A fresh record for each type, because ranges left from the type before would be counted as
    // written.
    RobObjectChildrenEx c = Marked();
    ULONG cc = 5;
    EXPECT_EQ(S_OK, object->UnpackObjectChildren(answer.Get(), &c, &cc));
    EXPECT_EQ(type, int(Raw(c.type)));
    EXPECT_EQ(kParts[type], RangesWritten(c));
    EXPECT_EQ(5u, cc);
    // Exactly its ranges are needed: one fewer is refused.
    if (kParts[type] > 0) {
      CAnswerVariant shorter(("[1] " + std::to_string(type) + Ranges(kParts[type] - 1)).c_str());
      EXPECT_EQ(E_FAIL, object->UnpackObjectChildren(shorter.Get(), &c, &cc));
    }
  }
}

TEST_F(ObjectChildrenTest, TheMembersAreFilledByName) {
  Bind();
  CAnswerVariant module(("[1] 3" + Ranges(9)).c_str());
  RobObjectChildrenEx c = Marked();
  ULONG cc = 0;
  ASSERT_EQ(S_OK, object->UnpackObjectChildren(module.Get(), &c, &cc));
  EXPECT_EQ("{1,1-1,1} {9,9-9,9}", Show(c.children.Module.nam) + " " + Show(c.children.Module.End));
  CAnswerVariant record(("[1] 44" + Ranges(4)).c_str());
  ASSERT_EQ(S_OK, object->UnpackObjectChildren(record.Get(), &c, &cc));
  EXPECT_EQ("{3,3-3,3} {4,4-4,4}",
            Show(c.children.RecordDeclaration.rcps) + " " + Show(c.children.RecordDeclaration.End));
  c = Marked();
  CAnswerVariant optional("[1] 11 {2,10,2,40}");
  ASSERT_EQ(S_OK, object->UnpackObjectChildren(optional.Get(), &c, &cc));
  EXPECT_EQ("{2,10-2,40}", Show(c.children.OptionalParameter.pdns));
  EXPECT_EQ(0x7F7F7F7Fu, c.children.RequiredParameter.pers.startPos.line);
  CAnswerVariant zeros("[1] 21 {0,0,0,0}{ 0 , 0,0,0}");
  EXPECT_EQ(E_FAIL, object->UnpackObjectChildren(zeros.Get(), &c, &cc));
  CAnswerVariant assignment("[1] 21 {0,0,0,0}\n{-1,2,3,4294967295} trailing");
  ASSERT_EQ(S_OK, object->UnpackObjectChildren(assignment.Get(), &c, &cc));
  EXPECT_EQ("{0,0-0,0} {-1,2-3,-1}",
            Show(c.children.AssignmentStatement.vrf) + " " + Show(c.children.AssignmentStatement.ref));
}

// One answer and the state it leaves behind. The error text has no field because it follows from
// hr.
struct ChildrenCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  int type;     // what `type` holds afterwards (0x7F7F7F7F: untouched)
  int written;  // leading ranges written
};

TEST_F(ObjectChildrenTest, RefusedAnswersKeepWhatWasRead) {
  Bind();
  constexpr int kUntouched = 0x7F7F7F7F;
  // Kept in a variable of its own, since the table stores only the character pointer and a
  // temporary string would be gone before the loop reads it.
  const std::string eight = "[1] 3" + Ranges(8);
  // The tag "[1]" must start at the first character, or not even the type is written. The type is
  // stored before it is checked, so 46 and -1 stay in the record. A range that was read stays when
  // the next one fails.
  const ChildrenCase cases[] = {
      {"[1] 16", S_OK, 16, 0},
      {"[1] 16 {1,1,1,1}", S_OK, 16, 0},
      {eight.c_str(), E_FAIL, 3, 8},
      {"[2] 21 {1,1,1,1} {2,2,2,2}", E_FAIL, kUntouched, 0},
      {"21 {1,1,1,1} {2,2,2,2}", E_FAIL, kUntouched, 0},
      {" [1] 21 {1,1,1,1} {2,2,2,2}", E_FAIL, kUntouched, 0},
      {"[1 21 {1,1,1,1} {2,2,2,2}", E_FAIL, kUntouched, 0},
      {"[x] 21", E_FAIL, kUntouched, 0},
      {"[1]", E_FAIL, kUntouched, 0},
      {"[1] x", E_FAIL, kUntouched, 0},
      {"[1] 46", E_FAIL, 46, 0},
      {"[1] -1", E_FAIL, -1, 0},
      {"[1] 21 {1,1,1,1} {2,2,2}", E_FAIL, 21, 1},
      {"", E_FAIL, kUntouched, 0},
  };
  for (const ChildrenCase& c : cases) {
    SCOPED_TRACE(c.answer);
    // Without this a text left by an earlier case would still be there when a successful case
    // expects "<null>".
    ClearError();
    CAnswerVariant answer(c.answer);
    RobObjectChildrenEx got = Marked();
    ULONG cc = 5;
    EXPECT_EQ(c.hr, object->UnpackObjectChildren(answer.Get(), &got, &cc));
    EXPECT_EQ(c.type, int(Raw(got.type)));
    EXPECT_EQ(c.written, RangesWritten(got));
    EXPECT_EQ(c.hr == S_OK ? "<null>" : "UnpackObjectChildren. Bad data:RobKorvoModuleImpl[#]; ", Error());
    EXPECT_EQ(5u, cc);
  }
  // An answer that is no text gets the "Empty variant" message, not the "Bad data" one that the
  // loop expects for every failure.
  CAnswerVariant notText(nullptr);
  RobObjectChildrenEx got = Marked();
  ULONG cc = 5;
  EXPECT_EQ(E_FAIL, object->UnpackObjectChildren(notText.Get(), &got, &cc));
  EXPECT_EQ("UnpackObjectChildren. Empty variant:RobKorvoModuleImpl[#]; ", Error());
}

TEST_F(ObjectChildrenTest, TheRequestSendsTheRangeAndAddsNoTraceItem) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 6);
  RobObjectChildrenEx c = Marked();
  ULONG cc = 5;
  // Null pointers reach the callback here.
  EXPECT_EQ(E_POINTER, object->GetObjectChildren(&rip, RobPosExt{{10, 0}, {14, 8}}, nullptr, &cc));
  EXPECT_EQ(E_ABORT, object->GetObjectChildren(&rip, RobPosExt{{10, 0}, {14, 8}}, &c, &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("80004003,80004004", Heard());
  CAnswerVariant answer("[1] 16");
  EXPECT_EQ(E_POINTER, object->UnpackObjectChildren(answer.Get(), &c, nullptr));
  EXPECT_EQ(E_ABORT, object->UnpackObjectChildren(answer.Get(), &c, &cc));
  EXPECT_EQ("", Heard());
  Bind();
  ctl.Answer(OLESTR("[1] 21 {3,4,3,5} {3,8,3,12}"));
  cc = 5;
  EXPECT_EQ(S_OK, object->GetObjectChildren(nullptr, RobPosExt{{10, 0}, {14, 8}}, &c, &cc));
  EXPECT_EQ("Get ObjectChilds {10,0,14,8}", OnlyRequest());
  EXPECT_EQ("{3,4-3,5} {3,8-3,12}",
            Show(c.children.AssignmentStatement.vrf) + " " + Show(c.children.AssignmentStatement.ref));
  EXPECT_EQ(kNoCC, cc);
  ctl.Answer(OLESTR("[1] 21 {3,4,3,5}"));
  EXPECT_EQ(E_FAIL, object->GetObjectChildren(nullptr, RobPosExt{{0, 0}, {0xFFFFFFFFu, 0}}, &c, &cc));
  EXPECT_EQ("Get ObjectChilds {0,0,-1,0}", OnlyRequest());
  EXPECT_EQ("UnpackObjectChildren. Bad data:RobKorvoModuleImpl[#]; ", Error());
  ctl.Answer(OLESTR("refused"), E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, object->GetObjectChildren(nullptr, RobPosExt{{1, 0}, {1, 0}}, &c, &cc));
  EXPECT_EQ("refusedRobKorvoModuleImpl[#]; ", Error());
}

}  // namespace
