// The object at a position: the request of each version, the one record
// reader in its three versions, and the E_POINTER failures that are only
// returned.
#include <string>

#include "base/records/RecordOwners.h"
#include "tests/structure/StructureFixture.h"

namespace {

// Gives for example "{4,1-4,18} t33 'num' 2/5": range, type, data type, then lstnum/lstlen. A null
// data type shows as '<null>' and an empty one as '', which the tests tell apart.
std::string ShowObject(const RobObject& o) {
  return Show(o.range) + " t" + std::to_string(Raw(o.type)) + " '" + Narrow(o.dattyp) + "' " +
         std::to_string(o.lstnum) + "/" + std::to_string(o.lstlen);
}
// Copies the shared fields into a RobObject so that both records print alike, then adds expType.
// The data type pointer is only borrowed: the string still belongs to the record passed in and
// must not be freed here.
std::string ShowObject(const RobObject3& o) {
  RobObject first{};
  first.range = o.range;
  SetRaw(first.type, Raw(o.type));
  first.dattyp = o.dattyp;
  first.lstnum = o.lstnum;
  first.lstlen = o.lstlen;
  return ShowObject(first) + " e" + std::to_string(Raw(o.expType));
}

// A record the caller marked, so that untouched fields show.
template <class Record>
Record Marked() {
  // Zeroing first makes dattyp null, so it prints as '<null>' and SysFreeString may be called on a
  // record that was never filled. expType stays 0 here, and a test that watches it must mark it
  // itself.
  Record r{};
  r.range = kMarked;
  SetRaw(r.type, 99);
  r.lstnum = 99;
  r.lstlen = 99;
  return r;
}

class ObjectLookupTest : public StructureTest {};

// The destination is a plain LONG because the versions take different enumerations. It is cast to
// the right one at the call.
struct SentCase {
  int version;  // 1, 2 or 3: GetObject, GetObject2, GetObject3
  RobPos pos;
  LONG dest;
  const char* sent;
};

TEST_F(ObjectLookupTest, EachVersionSendsThePositionAndTheDestinationKeyword) {
  Bind();
  const SentCase cases[] = {
      {1, {0, 0}, 0, "Get Object -Pos 0,0 -Dest Inner"},
      {1, {12, 5}, 1, "Get Object -Pos 12,5 -Dest Outer"},
      {1, {3, 4}, 2, "Get Object -Pos 3,4 -Dest Outer2"},
      {1, {3, 4}, 3, "Get Object -Pos 3,4 -Dest Before"},
      {1, {3, 4}, 4, "Get Object -Pos 3,4 -Dest After"},
      {1, {0xFFFFFFFFu, 0x80000000u}, 5, "Get Object -Pos -1,-2147483648 -Dest Statement"},
      {2, {7, 1}, 0, "Get Object -Pos 7,1 -Dest Inner"},
      {2, {7, 1}, 6, "Get Object -Pos 7,1 -Dest InnerStatement"},
      {3, {7, 1}, 5, "Get Object -Pos 7,1 -Dest Statement"},
      {3, {7, 1}, 6, "Get Object -Pos 7,1 -Dest InnerStatement"},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.sent);
    ctl.Answer(OLESTR("4 1 4 18 33 2 5 num 7"));
    RobObject o = Marked<RobObject>();
    RobObject3 o3 = Marked<RobObject3>();
    ULONG cc = 0;
    HRESULT hr = E_UNEXPECTED;
    std::string got;
    if (c.version == 1) {
      hr = object->GetObject(nullptr, c.pos, static_cast<RobObjectDestination>(c.dest), &o, &cc);
      got = ShowObject(o);
    } else if (c.version == 2) {
      hr = object->GetObject2(nullptr, c.pos, static_cast<RobObjectDestination2>(c.dest), &o, &cc);
      got = ShowObject(o);
    } else {
      hr = object->GetObject3(nullptr, c.pos, static_cast<RobObjectDestination2>(c.dest), &o3, &cc);
      got = ShowObject(o3);
    }
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(c.sent, OnlyRequest());
    EXPECT_EQ(c.version == 3 ? "{4,1-4,18} t33 'num' 2/5 e7" : "{4,1-4,18} t33 'num' 2/5", got);
    // The object answer carries no change count.
    EXPECT_EQ(kNoCC, cc);
    CRecordTraits<RobObject>::Free(o);
    CRecordTraits<RobObject3>::Free(o3);
  }
}

TEST_F(ObjectLookupTest, ADestinationOutsideTheTableIsRefusedAndDelivered) {
  Bind();
  struct Case {
    int version;
    LONG dest;
    const char* error;
  } cases[] = {
      {1, 6, "CRobKorvoModuleImpl::GetObject() - Invalid destination 6:RobKorvoModuleImpl[#]; "},
      {1, -1, "CRobKorvoModuleImpl::GetObject() - Invalid destination -1:RobKorvoModuleImpl[#]; "},
      {2, 7, "CRobKorvoModuleImpl::GetObject2() - Invalid destination 7:RobKorvoModuleImpl[#]; "},
      {3, 7, "CRobKorvoModuleImpl::GetObject2() - Invalid destination 7:RobKorvoModuleImpl[#]; "},
      {3, -2147483647 - 1,
       "CRobKorvoModuleImpl::GetObject2() - Invalid destination -2147483648:RobKorvoModuleImpl[#]; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    RobInParams rip = callback.InParams(RobCallType_Sync, 4);
    RobObject o = Marked<RobObject>();
    RobObject3 o3 = Marked<RobObject3>();
    ULONG cc = 0;
    const HRESULT hr =
        c.version == 1   ? object->GetObject(&rip, RobPos{1, 1}, static_cast<RobObjectDestination>(c.dest), &o, &cc)
        : c.version == 2 ? object->GetObject2(&rip, RobPos{1, 1}, static_cast<RobObjectDestination2>(c.dest), &o, &cc)
                         : object->GetObject3(&rip, RobPos{1, 1}, static_cast<RobObjectDestination2>(c.dest), &o3, &cc);
    EXPECT_EQ(E_INVALIDARG, hr);
    EXPECT_EQ(c.error, Error());
    EXPECT_EQ("80070057", Heard());
    EXPECT_EQ("", OnlyRequest());
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ("{9,9-9,9} t99 '<null>' 99/99", ShowObject(o));
  }
}

TEST_F(ObjectLookupTest, NullOutPointersAreReturnedWithoutReachingTheCallback) {
  // The object stays unbound through the whole test, so whatever is not E_ABORT was decided before
  // the binding was looked at.
  RobInParams rip = callback.InParams(RobCallType_Sync, 4);
  RobObject o{};
  RobObject3 o3{};
  ULONG cc = 7;
  EXPECT_EQ(E_POINTER, object->GetObject(&rip, RobPos{1, 1}, RobObjectDestination_Inner, nullptr, &cc));
  // A pointer failure has no message of its own: the text is just the colon and the trace item.
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_POINTER, object->GetObject(&rip, RobPos{1, 1}, RobObjectDestination_Inner, &o, nullptr));
  EXPECT_EQ(E_POINTER, object->GetObject2(&rip, RobPos{1, 1}, RobObjectDestination2_Inner, &o, nullptr));
  EXPECT_EQ(E_POINTER, object->GetObject3(&rip, RobPos{1, 1}, RobObjectDestination2_Inner, nullptr, &cc));
  EXPECT_EQ(E_POINTER, object->GetObject3(&rip, RobPos{1, 1}, RobObjectDestination2_Inner, &o3, nullptr));
  // The pointers are checked before the count is preset, so the 7 survives every call above.
  EXPECT_EQ(7u, cc);
  EXPECT_EQ("", Heard());
  // GetObject2 checks its record before the callback's identity.
  rip.riid = &IID_IUnknown;
  EXPECT_EQ(E_POINTER, object->GetObject2(&rip, RobPos{1, 1}, RobObjectDestination2_Inner, nullptr, &cc));
  // With the record given, the wrong interface identity is what remains to be refused. GetObject,
  // called next with a null record, answers E_INVALIDARG as well, because it looks at the identity
  // before the record.
  EXPECT_EQ(E_INVALIDARG, object->GetObject2(&rip, RobPos{1, 1}, RobObjectDestination2_Inner, &o, &cc));
  EXPECT_EQ(E_INVALIDARG, object->GetObject(&rip, RobPos{1, 1}, RobObjectDestination_Inner, nullptr, &cc));
  EXPECT_EQ("", Heard());
  // Not bound: refused after the count was preset, and delivered.
  rip.riid = &IID__IRobCallback;
  EXPECT_EQ(E_ABORT, object->GetObject3(&rip, RobPos{1, 1}, RobObjectDestination2_Inner, &o3, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("80004004", Heard());
  EXPECT_EQ("", OnlyRequest());
}

// One answer, the method that reads it, and what the caller then finds in the record and in the
// error text. The record text ends with the expType only for version 3.
struct ReadCase {
  const char* answer;  // nullptr: not a BSTR
  int version;         // 1: UnpackObject, 3: UnpackObject3
  HRESULT hr;
  const char* record;
  const char* error;
};

TEST_F(ObjectLookupTest, OneReaderServesTheThreeVersions) {
  Bind();
  const char* const kInvalid = "UnpackObject. Invalid data:RobKorvoModuleImpl[#]; ";
  const ReadCase cases[] = {
      {"1 0 1 10 21 0 0 <NONE>", 1, S_OK, "{1,0-1,10} t21 '' 0/0", "<null>"},
      {"4 1 4 18 33 2 5 num 7", 1, S_OK, "{4,1-4,18} t33 'num' 2/5", "<null>"},
      {"4 1 4 18 33 2 5 num 7", 3, S_OK, "{4,1-4,18} t33 'num' 2/5 e7", "<null>"},
      // Seven numbers: enough for versions 1 and 2, not for 3.
      {"4 1 4 18 33 2 5", 1, S_OK, "{4,1-4,18} t33 '' 2/5", "<null>"},
      {"4 1 4 18 33 2 5", 3, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99 e99", kInvalid},
      {"4 1 4 18 33 2 5 num", 3, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99 e99", kInvalid},
      {"4 1 4 18 33 2", 1, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99", kInvalid},
      {"", 1, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99", kInvalid},
      // "<NONE>" counts by its first six characters; versions 1 and 2 cut at
      // the first blank only, version 3 reads a word.
      {"1 2 3 4 5 6 7 <NONE>x 3", 3, S_OK, "{1,2-3,4} t5 '' 6/7 e3", "<null>"},
      {"1 2 3 4 5 6 7 <NONE>x 3", 1, S_OK, "{1,2-3,4} t5 '' 6/7", "<null>"},
      {"1 2 3 4 5 6 7   num\tx y", 1, S_OK, "{1,2-3,4} t5 'num\tx' 6/7", "<null>"},
      {"1 2 3 4 5 6 7 num\tx 8", 3, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99 e99", kInvalid},
      // Numbers as received: no shift, no range check, 32 bits wrapping.
      {"0 0 0 0 46 -1 4294967296 robtarget -5", 3, S_OK, "{0,0-0,0} t46 'robtarget' 4294967295/0 e-5", "<null>"},
      {nullptr, 1, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99", "UnpackObject. Empty variant:RobKorvoModuleImpl[#]; "},
      {nullptr, 3, E_FAIL, "{9,9-9,9} t99 '<null>' 99/99 e99", "UnpackObject. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(std::string(c.answer != nullptr ? c.answer : "(not a BSTR)") + " v" + std::to_string(c.version));
    ClearError();
    CAnswerVariant answer(c.answer);
    ULONG cc = 5;
    std::string got;
    HRESULT hr;
    if (c.version == 1) {
      RobObject o = Marked<RobObject>();
      hr = object->UnpackObject(answer.Get(), &o, &cc);
      got = ShowObject(o);
      CRecordTraits<decltype(o)>::Free(o);
    } else {
      RobObject3 o = Marked<RobObject3>();
      SetRaw(o.expType, 99);
      hr = object->UnpackObject3(answer.Get(), &o, &cc);
      got = ShowObject(o);
      CRecordTraits<decltype(o)>::Free(o);
    }
    EXPECT_EQ(c.hr, hr);
    EXPECT_EQ(c.record, got);
    EXPECT_EQ(c.error, Error());
    // Preset once the answer is a text; left as it was otherwise.
    EXPECT_EQ(c.answer == nullptr ? 5u : kNoCC, cc);
  }
}

TEST_F(ObjectLookupTest, UnpackChecksItsPointersAndTheBinding) {
  CAnswerVariant answer("1 2 3 4 5 6 7 num 1");
  RobObject o{};
  RobObject3 o3{};
  ULONG cc = 5;
  // The pointers are checked first and the binding after them. Neither failure touches the count,
  // so it is still 5 further down.
  EXPECT_EQ(E_POINTER, object->UnpackObject(answer.Get(), nullptr, &cc));
  EXPECT_EQ(E_POINTER, object->UnpackObject3(answer.Get(), &o3, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_ABORT, object->UnpackObject(answer.Get(), &o, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(5u, cc);
  Bind();
  // A BSTR variant whose pointer is null counts as no text at all, unlike an empty string, which
  // is read and refused as invalid data.
  VARIANT nullText = NullBstrAnswer();
  EXPECT_EQ(E_FAIL, object->UnpackObject3(&nullText, &o3, &cc));
  EXPECT_EQ("UnpackObject. Empty variant:RobKorvoModuleImpl[#]; ", Error());
  // A null VARIANT pointer is accepted as an argument and fails like an answer without text.
  EXPECT_EQ(E_FAIL, object->UnpackObject(nullptr, &o, &cc));
}

TEST_F(ObjectLookupTest, ASynchronousReadingFailureGetsTheRequestsTraceItem) {
  Bind();
  RobObject o = Marked<RobObject>();
  RobObject3 o3 = Marked<RobObject3>();
  ULONG cc = 0;
  ctl.Answer(OLESTR("1 2 3"));
  EXPECT_EQ(E_FAIL, object->GetObject(nullptr, RobPos{1, 1}, RobObjectDestination_Inner, &o, &cc));
  EXPECT_EQ("UnpackObject. Invalid data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  ctl.Answer(OLESTR("1 2 3 4 5 6 7"));
  EXPECT_EQ(E_FAIL, object->GetObject3(nullptr, RobPos{1, 1}, RobObjectDestination2_Inner, &o3, &cc));
  EXPECT_EQ("UnpackObject. Invalid data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  // GetObject2 leaves the caller's record as it was.
  ctl.Answer(OLESTR("1 2"));
  EXPECT_EQ(E_FAIL, object->GetObject2(nullptr, RobPos{1, 1}, RobObjectDestination2_Inner, &o, &cc));
  EXPECT_EQ("{9,9-9,9} t99 '<null>' 99/99", ShowObject(o));
  // A controller failure is the controller's, with its text.
  ctl.Answer(OLESTR("no object here"), E_UNEXPECTED);
  EXPECT_EQ(E_UNEXPECTED, object->GetObject2(nullptr, RobPos{1, 1}, RobObjectDestination2_Inner, &o, &cc));
  EXPECT_EQ("no object hereRobKorvoModuleImpl[#]; ", Error());
  // A success code of the controller reaches the caller with the record read.
  ctl.Answer(OLESTR("1 2 3 4 5 6 7 bool"), S_FALSE);
  EXPECT_EQ(S_FALSE, object->GetObject2(nullptr, RobPos{1, 1}, RobObjectDestination2_Inner, &o, &cc));
  EXPECT_EQ("{1,2-3,4} t5 'bool' 6/7", ShowObject(o));
  EXPECT_EQ(kNoCC, cc);
  CRecordTraits<RobObject>::Free(o);
}

TEST_F(ObjectLookupTest, AnAsynchronousLookupLeavesTheRecordForTheUnpack) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 8);
  ctl.Answer(OLESTR("2 0 2 9 21 0 0 num 8"));
  RobObject o = Marked<RobObject>();
  ULONG cc = 0;
  EXPECT_EQ(S_OK, object->GetObject2(&rip, RobPos{2, 0}, RobObjectDestination2_Outer, &o, &cc));
  EXPECT_EQ("{9,9-9,9} t99 '<null>' 99/99", ShowObject(o));
  EXPECT_EQ(kNoCC, cc);
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  const auto& heard = callback.Answers()[0];
  EXPECT_EQ(8u, heard.userDef);
  CAnswerVariant received(Utf16String(heard.raw.Get(), heard.raw.Length()));
  // GetObject2 has no unpack of its own: UnpackObject reads its answer.
  cc = 3;
  EXPECT_EQ(S_OK, object->UnpackObject(received.Get(), &o, &cc));
  EXPECT_EQ("{2,0-2,9} t21 'num' 0/0", ShowObject(o));
  EXPECT_EQ(kNoCC, cc);
  CRecordTraits<decltype(o)>::Free(o);
  RobObject3 o3{};
  EXPECT_EQ(S_OK, object->UnpackObject3(received.Get(), &o3, &cc));
  EXPECT_EQ("{2,0-2,9} t21 'num' 0/0 e8", ShowObject(o3));
  CRecordTraits<RobObject3>::Free(o3);
}

}  // namespace
