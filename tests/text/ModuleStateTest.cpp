// Module attributes, text extent and persistent-data sync: what each request
// sends, what each unpack reads, and where they depart from the skeleton.
#include "tests/text/TextFixture.h"

namespace {

// Checks module operations, first their unpacks on given answers, then the requests that send text
// and unpack the reply. Small wrappers seed the out values with this pattern, make the call and
// render what is left as text whatever the result code, so a table can tell a value that was
// written from one left alone. Tests reach the wrappers through function pointers, partly with
// parallel arrays that share one index; those arrays must keep the same order.
constexpr ULONG kUntouched = 0xA5A5A5A5;

// Turns the two special values into words, so a row can name a value that was left alone or set to
// missing; anything else is printed as a decimal.
std::string Num(ULONG value) {
  if (value == kUntouched) return "untouched";
  if (value == kNoCC) return "none";
  return std::to_string(value);
}
// Compares as unsigned because the pattern is negative as a LONG. It has no word for missing: the
// status is preset to 0.
std::string SignedNum(LONG value) {
  return static_cast<ULONG>(value) == kUntouched ? "untouched" : std::to_string(value);
}

// Borrowed interface pointers, valid while the fixture holds its own references.
struct Ops {
  IRobKorvoModule* module;
  IRobKorvoText2* text;
};

// Each operation runs with out values that start untouched and shows them as text.
using RequestFn = HRESULT (*)(const Ops&, RobInParams*, std::string*);
using UnpackFn = HRESULT (*)(const Ops&, VARIANT*, std::string*);

// The text is written before the result code is looked at, so a failed call still shows its
// presets and partial values.
HRESULT GetAttributes(const Ops& o, RobInParams* rip, std::string* outs) {
  ULONG attributes = kUntouched;
  const HRESULT hr = o.module->GetModuleAttributes(rip, &attributes);
  *outs = Num(attributes);
  return hr;
}
HRESULT UnpackAttributes(const Ops& o, VARIANT* answer, std::string* outs) {
  ULONG attributes = kUntouched;
  const HRESULT hr = o.module->UnpackModuleAttributes(answer, &attributes);
  *outs = Num(attributes);
  return hr;
}
HRESULT GetExtent(const Ops& o, RobInParams* rip, std::string* outs) {
  ULONG lines = kUntouched, columns = kUntouched, cc = kUntouched;
  const HRESULT hr = o.text->GetTextExt(rip, &lines, &columns, &cc);
  *outs = Num(lines) + "," + Num(columns) + " cc " + Num(cc);
  return hr;
}
HRESULT UnpackExtent(const Ops& o, VARIANT* answer, std::string* outs) {
  ULONG lines = kUntouched, columns = kUntouched, cc = kUntouched;
  const HRESULT hr = o.text->UnpackTextExt(answer, &lines, &columns, &cc);
  *outs = Num(lines) + "," + Num(columns) + " cc " + Num(cc);
  return hr;
}
// The count alone has no request wrapper; it serves the keyword and null-character checks.
HRESULT UnpackCount(const Ops& o, VARIANT* answer, std::string* outs) {
  ULONG cc = kUntouched;
  const HRESULT hr = o.text->UnpackChangeCount(answer, &cc);
  *outs = Num(cc);
  return hr;
}
HRESULT Sync(const Ops& o, RobInParams* rip, std::string* outs) {
  ULONG cc = kUntouched;
  const HRESULT hr = o.text->SyncPers(rip, &cc);
  *outs = Num(cc);
  return hr;
}
HRESULT UnpackSync(const Ops& o, VARIANT* answer, std::string* outs) {
  ULONG cc = kUntouched;
  const HRESULT hr = o.text->UnpackSyncPers(answer, &cc);
  *outs = Num(cc);
  return hr;
}
HRESULT GetStatus(const Ops& o, RobInParams* rip, std::string* outs) {
  // The same bits as the unsigned pattern, which SignedNum casts back to compare.
  LONG status = static_cast<LONG>(kUntouched);
  const HRESULT hr = o.text->GetSyncPersStatus(rip, &status);
  *outs = SignedNum(status);
  return hr;
}
HRESULT UnpackStatus(const Ops& o, VARIANT* answer, std::string* outs) {
  LONG status = static_cast<LONG>(kUntouched);
  const HRESULT hr = o.text->UnpackSyncPersStatus(answer, &status);
  *outs = SignedNum(status);
  return hr;
}

class ModuleStateTest : public TextTest {
 protected:
  Ops ops() { return Ops{module.Get(), text.Get()}; }
};

struct UnpackCase {
  UnpackFn unpack;
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* outs;
  const char* error;
};

// The flags add up by position: 101001 is 1 + 4 + 32 = 37. An extent may have blanks before its
// numbers but not before the comma, and its count is optional, while the sync unpack fails without
// one. A keyword must stand as its own word, so -Status2 is not found; -Status x is found but has
// no number, which gives another error text. Of two -Status words the first is taken.
TEST_F(ModuleStateTest, UnpacksReadTheirAnswers) {
  Bind();
  const UnpackCase cases[] = {
      // Six flags, first character bit 0; what follows the sixth is not looked at.
      {UnpackAttributes, "101001", S_OK, "37", "<null>"},
      {UnpackAttributes, "000000", S_OK, "0", "<null>"},
      {UnpackAttributes, "111111", S_OK, "63", "<null>"},
      {UnpackAttributes, "1111110", S_OK, "63", "<null>"},
      {UnpackAttributes, "100001x", S_OK, "33", "<null>"},
      // The flags before a bad character stay.
      {UnpackAttributes, "11", E_FAIL, "3", "UnpackModuleAttributes. Bad data: 11:RobKorvoModuleImpl[#]; "},
      {UnpackAttributes, "x00000", E_FAIL, "0", "UnpackModuleAttributes. Bad data: x00000:RobKorvoModuleImpl[#]; "},
      {UnpackAttributes, "10 101", E_FAIL, "1", "UnpackModuleAttributes. Bad data: 10 101:RobKorvoModuleImpl[#]; "},
      {UnpackAttributes, "", E_FAIL, "0", "UnpackModuleAttributes. Bad data: :RobKorvoModuleImpl[#]; "},
      {UnpackAttributes, nullptr, E_FAIL, "0", "UnpackModuleAttributes. Invalid variant:RobKorvoModuleImpl[#]; "},

      {UnpackExtent, "120,80 -CC 7", S_OK, "120,80 cc 7", "<null>"},
      {UnpackExtent, " 120, 80", S_OK, "120,80 cc none", "<null>"},
      {UnpackExtent, "120", E_FAIL, "untouched,untouched cc none",
       "UnpackTextExt. Invalid data: 120:RobKorvoModuleImpl[#]; "},
      {UnpackExtent, "-CC 7", E_FAIL, "untouched,untouched cc none",
       "UnpackTextExt. Invalid data: -CC 7:RobKorvoModuleImpl[#]; "},
      {UnpackExtent, "120 ,80", E_FAIL, "untouched,untouched cc none",
       "UnpackTextExt. Invalid data: 120 ,80:RobKorvoModuleImpl[#]; "},
      {UnpackExtent, nullptr, E_FAIL, "untouched,untouched cc none",
       "UnpackTextExt. Empty VARIANT:RobKorvoModuleImpl[#]; "},

      // The value of the missing-count mark is itself missing.
      {UnpackCount, "-CC 4294967295", E_FAIL, "none", "UnpackChangeCount: No CC in answer:RobKorvoModuleImpl[#]; "},
      {UnpackCount, "-CC5", E_FAIL, "none", "UnpackChangeCount: No CC in answer:RobKorvoModuleImpl[#]; "},

      {UnpackSync, "-X 1 -CC 12", S_OK, "12", "<null>"},
      {UnpackSync, "-CC 4294967295", E_FAIL, "none", "UnpackSyncPers: No CC in answer:RobKorvoModuleImpl[#]; "},
      {UnpackSync, "", E_FAIL, "none", "UnpackSyncPers: No CC in answer:RobKorvoModuleImpl[#]; "},
      {UnpackSync, nullptr, E_FAIL, "none", "Bad VARIANT:RobKorvoModuleImpl[#]; "},

      {UnpackStatus, "-Status 2", S_OK, "2", "<null>"},
      {UnpackStatus, "-CC 3 -Status -4 -Status 9", S_OK, "-4", "<null>"},
      {UnpackStatus, "-Status x", E_FAIL, "0", "Bad VARIANT:RobKorvoModuleImpl[#]; "},
      {UnpackStatus, "Status 2", E_FAIL, "0", "Bad VARIANT, No Status in answer:RobKorvoModuleImpl[#]; "},
      {UnpackStatus, "-Status2", E_FAIL, "0", "Bad VARIANT, No Status in answer:RobKorvoModuleImpl[#]; "},
      {UnpackStatus, nullptr, E_FAIL, "0", "Bad VARIANT:RobKorvoModuleImpl[#]; "},
  };
  for (const UnpackCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    std::string outs;
    EXPECT_EQ(c.hr, c.unpack(ops(), answer.Get(), &outs));
    EXPECT_EQ(c.outs, outs);
    EXPECT_EQ(c.error, Error());
  }
}

// A null character ends an answer for the keyword searches as it does for
// every scan: what follows it is not looked at.
TEST_F(ModuleStateTest, ANullCharacterEndsTheAnswer) {
  Bind();
  // Joins two texts around a null character. The string keeps its full length, so the part after
  // the null is present in the answer and has to be ignored by the unpack.
  const auto withNull = [](const char* before, const char* after) {
    Utf16String text = W(before);
    text.push_back(0);
    return text + W(after);
  };
  {
    CAnswerVariant answer(withNull("-X 1", "-CC 5"));
    std::string outs;
    EXPECT_EQ(E_FAIL, UnpackCount(ops(), answer.Get(), &outs));
    EXPECT_EQ("none", outs);
  }
  {
    // Succeeds because both numbers stand before the null; the cut-off count is optional and comes
    // back missing.
    CAnswerVariant answer(withNull("120,80", " -CC 7"));
    std::string outs;
    EXPECT_EQ(S_OK, UnpackExtent(ops(), answer.Get(), &outs));
    EXPECT_EQ("120,80 cc none", outs);
  }
  {
    CAnswerVariant answer(withNull("-CC 3", "-Status 2"));
    std::string outs;
    EXPECT_EQ(E_FAIL, UnpackStatus(ops(), answer.Get(), &outs));
    EXPECT_EQ("Bad VARIANT, No Status in answer:RobKorvoModuleImpl[#]; ", Error());
  }
  {
    // The count before the null is read and the name after it is not, which is a success with a
    // null name.
    CAnswerVariant answer(withNull("-CC 3", "-NewModuleName Mod2"));
    CBstr name;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, text->UnpackSetText(answer.Get(), name.Out(), &cc));
    EXPECT_TRUE(name.IsNull());
    EXPECT_EQ(3u, cc);
  }
}

// Before Bind, E_ABORT comes with the presets already in place: 0 for attributes and status, the
// missing mark for counts, and nothing for lines and columns. After it, null out pointers give
// E_POINTER.
TEST_F(ModuleStateTest, UnpacksRefuseNullPointersAndAnUnboundHelper) {
  CAnswerVariant answer("-CC 1 -Status 1");
  const UnpackFn unpacks[] = {UnpackAttributes, UnpackExtent, UnpackSync, UnpackStatus};
  const char* presets[] = {"0", "untouched,untouched cc none", "none", "0"};
  for (size_t i = 0; i < 4; ++i) {
    std::string outs;
    EXPECT_EQ(E_ABORT, unpacks[i](ops(), answer.Get(), &outs));
    EXPECT_EQ(presets[i], outs);
    EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  }
  Bind();
  ULONG value = 0;
  LONG status = 0;
  EXPECT_EQ(E_POINTER, module->UnpackModuleAttributes(answer.Get(), nullptr));
  EXPECT_EQ(E_POINTER, text->UnpackTextExt(answer.Get(), &value, nullptr, &value));
  EXPECT_EQ(E_POINTER, text->UnpackSyncPers(answer.Get(), nullptr));
  EXPECT_EQ(E_POINTER, text->UnpackSyncPersStatus(answer.Get(), nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  // A null answer is not a pointer error: with a valid out pointer it fails like an answer that
  // holds no text.
  EXPECT_EQ(E_FAIL, text->UnpackSyncPersStatus(nullptr, &status));
  EXPECT_EQ("Bad VARIANT:RobKorvoModuleImpl[#]; ", Error());
}

struct RequestCase {
  RequestFn request;
  const char* answer;
  const char* sent;
  HRESULT hr;
  const char* outs;
  const char* error;
};

// The null call parameters make the request synchronous, so the reply is unpacked before the call
// returns. The command and its trailing blank are all that is sent. On a failed unpack the trace
// text stands twice, added by the unpack and again by the request.
TEST_F(ModuleStateTest, RequestsSendNoArgumentsAndUnpackSynchronously) {
  Bind();
  const RequestCase cases[] = {
      {GetAttributes, "101001", "Get ModInfo ", S_OK, "37", "<null>"},
      {GetAttributes, "1x", "Get ModInfo ", E_FAIL, "1",
       "UnpackModuleAttributes. Bad data: 1x:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {GetExtent, "120,80 -CC 7", "Get ModuleExtension ", S_OK, "120,80 cc 7", "<null>"},
      {GetExtent, "-CC 7", "Get ModuleExtension ", E_FAIL, "untouched,untouched cc none",
       "UnpackTextExt. Invalid data: -CC 7:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {Sync, "-CC 12", "Set SyncPers ", S_OK, "12", "<null>"},
      {Sync, "done", "Set SyncPers ", E_FAIL, "none",
       "UnpackSyncPers: No CC in answer:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
      {GetStatus, "-Status 2", "Get SyncPersStatus ", S_OK, "2", "<null>"},
      {GetStatus, "-Status", "Get SyncPersStatus ", E_FAIL, "0",
       "Bad VARIANT, No Status in answer:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; "},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.sent + std::string(" answered ") + c.answer);
    ClearError();
    ctl.Answer(W(c.answer));
    std::string outs;
    EXPECT_EQ(c.hr, c.request(ops(), nullptr, &outs));
    EXPECT_EQ(c.outs, outs);
    EXPECT_EQ(c.error, Error());
    EXPECT_EQ(c.sent, OnlyRequest());
  }
}

// A success code other than S_OK is returned as it came, and with a failure code the answer
// becomes the error text in front of the trace.
TEST_F(ModuleStateTest, ControllerVerdictsPassThrough) {
  Bind();
  const RequestFn requests[] = {GetAttributes, GetExtent, Sync, GetStatus};
  for (RequestFn request : requests) {
    // One answer that suits all four unpacks: 111111 as flags, 111111,1 as the extent, 4 as the
    // count and 1 as the status. So S_FALSE is not hidden by an unpack failure.
    ctl.Answer(OLESTR("111111,1 -CC 4 -Status 1"), S_FALSE);
    std::string outs;
    EXPECT_EQ(S_FALSE, request(ops(), nullptr, &outs));
    ctl.Answer(OLESTR("Module locked"), static_cast<HRESULT>(0xC0048402));
    EXPECT_EQ(static_cast<HRESULT>(0xC0048402), request(ops(), nullptr, &outs));
    EXPECT_EQ("Module lockedRobKorvoModuleImpl[#]; ", Error());
  }
}

// The order of checks differs by operation. Unbound, the attributes request with a null pointer
// gives E_ABORT, while the extent request with one gives E_POINTER; once bound, the attributes
// request gives E_POINTER as well.
TEST_F(ModuleStateTest, AttributesCheckTheBindingBeforeTheOutPointer) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 31);
  // Unbound: the attributes' null pointer is not looked at, the extent's is.
  EXPECT_EQ(E_ABORT, module->GetModuleAttributes(&rip, nullptr));
  EXPECT_EQ("GetModuleAttributes(). Helper used before initialized.:RobKorvoModuleImpl[#]; ", Error());
  ULONG value = kUntouched;
  EXPECT_EQ(E_POINTER, text->GetTextExt(&rip, &value, nullptr, &value));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());

  const char* unbound[] = {"GetModuleAttributes(). Helper used before initialized.",
                           "GetTextExt(). Helper used before initialized.", "Helper used before Initialized",
                           "Helper used before Initialized"};
  // The attributes request leaves its value alone when unbound, whereas the unpack sets it to 0 in
  // the same state.
  const char* presets[] = {"untouched", "untouched,untouched cc none", "none", "0"};
  const RequestFn requests[] = {GetAttributes, GetExtent, Sync, GetStatus};
  for (size_t i = 0; i < 4; ++i) {
    std::string outs;
    EXPECT_EQ(E_ABORT, requests[i](ops(), &rip, &outs));
    EXPECT_EQ(presets[i], outs);
    EXPECT_EQ(std::string(unbound[i]) + ":RobKorvoModuleImpl[#]; ", Error());
  }
  // Every failure above reached the callback.
  EXPECT_EQ(6u, callback.Answers().size());
  EXPECT_TRUE(ctl.Requests().empty());

  Bind();
  EXPECT_EQ(E_POINTER, module->GetModuleAttributes(&rip, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  // Six failures came before Bind; the null pointer's refusal reaches the callback as well.
  EXPECT_EQ(7u, callback.Answers().size());
}

// An asynchronous request returns S_OK without unpacking, so the wrappers show just what the call
// itself had set.
TEST_F(ModuleStateTest, AsynchronousRequestsLeaveOnlyThePresets) {
  Bind();
  ctl.SetAsync(true);
  const RequestFn requests[] = {GetAttributes, GetExtent, Sync, GetStatus};
  // No preset for the attributes and the extent; the counts and the status have one.
  const char* presets[] = {"untouched", "untouched,untouched cc none", "none", "0"};
  const char* answers[] = {"101001", "120,80 -CC 7", "-CC 12", "-Status 2"};
  for (size_t i = 0; i < 4; ++i) {
    // The loop index travels as the user value, which ties an answer to its operation further
    // down.
    RobInParams rip = callback.InParams(RobCallType_Async, static_cast<ULONG>(i));
    ctl.Answer(W(answers[i]));
    std::string outs;
    EXPECT_EQ(S_OK, requests[i](ops(), &rip, &outs));
    EXPECT_EQ(presets[i], outs);
  }
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(4));
  // The caller unpacks what its callback received.
  const UnpackFn unpacks[] = {UnpackAttributes, UnpackExtent, UnpackSync, UnpackStatus};
  const char* unpacked[] = {"37", "120,80 cc 7", "12", "2"};
  for (size_t i = 0; i < 4; ++i) {
    const auto& answer = callback.Answers()[i];
    // Stops the test if the answers are out of step with the requests, as the wrong unpack would
    // then be run on them.
    ASSERT_EQ(static_cast<ULONG>(i), answer.userDef);
    CAnswerVariant received(Utf16String(answer.raw.Get(), answer.raw.Length()));
    std::string outs;
    EXPECT_EQ(S_OK, unpacks[i](ops(), received.Get(), &outs));
    EXPECT_EQ(unpacked[i], outs);
  }
}

}  // namespace
