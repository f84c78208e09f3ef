// The tuned-data store: commit, restore and the original value.
#include <string>

#include "tests/modpos/ModPosFixture.h"

namespace {

class TunedDataTest : public ModPosTest {};

// Runs commit, restore and original value once each and checks the request text each one sends.
// Only the last takes a value and a count out of its answer.
TEST_F(TunedDataTest, EachRequestSendsTheRange) {
  Bind();
  ctl.Answer(OLESTR("-CC 5"));
  EXPECT_EQ(S_OK, tuned->CommitToCurrent(nullptr, kRange));
  EXPECT_EQ("SET OtgtCommit -BegPos 7,4 -EndPos 7,30", OnlyRequest());

  // The restore's answer is not looked at: the count stays at its preset.
  ctl.Answer(OLESTR("-CC 6"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, tuned->RestoreToOriginal(nullptr, kRange, &cc));
  EXPECT_EQ("SET OtgtRestore -BegPos 7,4 -EndPos 7,30", OnlyRequest());
  EXPECT_EQ(kNoCC, cc);
  // An answer without any text is good enough for a restore as well.
  ctl.AnswerNoText(S_OK);
  EXPECT_EQ(S_OK, tuned->RestoreToOriginal(nullptr, kRange, &cc));
  // No OnlyRequest has picked up the restore just sent, so its record is removed before the next
  // request is checked.
  ctl.ClearRecords();

  ctl.Answer(OLESTR("[[500,0,400],[1,0,0,0]] -CC 31"));
  CBstr value;
  EXPECT_EQ(S_OK, tuned->GetOriginalValue(nullptr, kRange, value.Out(), &cc));
  EXPECT_EQ("GET OtgtValue -BegPos 7,4 -EndPos 7,30", OnlyRequest());
  // The space before "-CC" belongs to the separator, not to the value.
  EXPECT_EQ("[[500,0,400],[1,0,0,0]]", Text(value.Get()));
  EXPECT_EQ(31u, cc);
}

struct ValueCase {
  const char* answer;
  const char* value;
  ULONG cc;
};

// The first "-CC" decides where the value ends, and the character before it is dropped. Without
// the mark there is no value at all, yet the call still succeeds.
TEST_F(TunedDataTest, TheOriginalValueIsTheTextBeforeTheCount) {
  Bind();
  Utf16String afterNull = W("12.5");
  // Put in by hand, because a text made from a literal would end at its first null.
  afterNull.push_back(0);
  afterNull += W(" -CC 4");
  // " -CC 4" has an empty value, while "-CC 4" has none, as nothing stands before the mark. "12.5
  // -CCx" keeps its value though no number can be read. Quotes give no protection: the mark inside
  // "\"text -CC\"" ends the value at "\"text".
  const ValueCase cases[] = {
      {"12.5 -CC 4", "12.5", 4}, {"12.5", "<null>", kNoCC},   {"12.5 -CCx", "12.5", kNoCC},
      {" -CC 4", "", 4},         {"a -CC 1 b -CC 2", "a", 1}, {"\"text -CC\" -CC 8", "\"text", 8},
      {"-CC 4", "<null>", 4},    {"", "<null>", kNoCC},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.answer);
    CAnswerVariant answer(c.answer);
    CBstr value;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, tuned->UnpackOriginalValue(answer.Get(), value.Out(), &cc));
    EXPECT_EQ(c.value, Text(value.Get()));
    EXPECT_EQ(c.cc, cc);
  }
  // A null character ends the answer, as it ends every scan.
  CAnswerVariant answer(afterNull);
  CBstr value;
  ULONG cc = 0;
  // The mark lies behind the null and is not found, so the result is the same as for a bare
  // "12.5".
  EXPECT_EQ(S_OK, tuned->UnpackOriginalValue(answer.Get(), value.Out(), &cc));
  EXPECT_EQ("<null>", Text(value.Get()));
  EXPECT_EQ(kNoCC, cc);
}

// Null pointers are checked first, then the binding, then the answer. The outputs are preset
// between the first two steps, as the marker in value shows.
TEST_F(TunedDataTest, UnpackOriginalValueChecksInItsOrder) {
  CAnswerVariant answer("1 -CC 2");
  BSTR value = reinterpret_cast<BSTR>(8);
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, tuned->UnpackOriginalValue(answer.Get(), nullptr, &cc));
  EXPECT_EQ(E_POINTER, tuned->UnpackOriginalValue(answer.Get(), &value, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_ABORT, tuned->UnpackOriginalValue(answer.Get(), &value, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(nullptr, value);
  EXPECT_EQ(kNoCC, cc);
  Bind();
  CAnswerVariant number(nullptr);
  // A variant of the right type whose string pointer is null. It is refused, whereas an answer of
  // length zero is a success without a value.
  VARIANT nullText;
  V_VT(&nullText) = VT_BSTR;
  V_BSTR(&nullText) = nullptr;
  // No string in the variant, a null string and no variant at all end in the same error.
  for (VARIANT* bad : {number.Get(), &nullText, static_cast<VARIANT*>(nullptr)}) {
    // Set back on each round, so the preset has to be written again every time.
    cc = 0;
    EXPECT_EQ(E_FAIL, tuned->UnpackOriginalValue(bad, &value, &cc));
    EXPECT_EQ("UnpackOriginalValue. Empty variant:RobKorvoModuleImpl[#]; ", Error());
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(kNoCC, cc);
  }
}

// Only the pointer for the count and the binding can make this fail. The answer does not matter:
// even "-CC 12" leaves the count at its preset.
TEST_F(TunedDataTest, UnpackRestoreToOriginalAcceptsAnyAnswer) {
  CAnswerVariant number(nullptr);
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, tuned->UnpackRestoreToOriginal(number.Get(), nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_ABORT, tuned->UnpackRestoreToOriginal(number.Get(), &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(kNoCC, cc);
  Bind();
  CAnswerVariant text("-CC 12");
  for (VARIANT* any : {number.Get(), text.Get(), static_cast<VARIANT*>(nullptr)}) {
    cc = 0;
    EXPECT_EQ(S_OK, tuned->UnpackRestoreToOriginal(any, &cc));
    EXPECT_EQ(kNoCC, cc);
  }
}

// Nothing is bound here, so the E_POINTER results also show that null pointers are noticed before
// the missing binding.
TEST_F(TunedDataTest, EarlyFailuresReachTheCallback) {
  ULONG cc = 0;
  CBstr value;
  // Only the restore names itself in the error for a null pointer; the two calls after it give the
  // bare trace item.
  ExpectDelivered([&](RobInParams* r) { return tuned->RestoreToOriginal(r, kRange, nullptr); }, E_POINTER,
                  "RestoreToOriginal - NULL inparam:RobKorvoModuleImpl[#]; ");
  ExpectDelivered([&](RobInParams* r) { return tuned->GetOriginalValue(r, kRange, nullptr, &cc); }, E_POINTER,
                  ":RobKorvoModuleImpl[#]; ");
  ExpectDelivered([&](RobInParams* r) { return tuned->GetOriginalValue(r, kRange, value.Out(), nullptr); }, E_POINTER,
                  ":RobKorvoModuleImpl[#]; ");
  const std::string unbound = "Helper used before Initialized:RobKorvoModuleImpl[#]; ";
  ExpectDelivered([&](RobInParams* r) { return tuned->CommitToCurrent(r, kRange); }, E_ABORT, unbound);
  ExpectDelivered([&](RobInParams* r) { return tuned->RestoreToOriginal(r, kRange, &cc); }, E_ABORT, unbound);
  EXPECT_EQ(kNoCC, cc);
  cc = 0;
  ExpectDelivered([&](RobInParams* r) { return tuned->GetOriginalValue(r, kRange, value.Out(), &cc); }, E_ABORT,
                  unbound);
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(nullptr, value.Get());
}

// A failure code is passed on as it is and its answer is not unpacked. S_FALSE is a success code:
// it is passed on too, but its answer is read.
TEST_F(TunedDataTest, TheControllersVerdictIsTheResult) {
  Bind();
  const HRESULT refused = static_cast<HRESULT>(0xC0048403);
  ctl.Answer(OLESTR("Nothing tuned"), refused);
  EXPECT_EQ(refused, tuned->CommitToCurrent(nullptr, kRange));
  // The controller's text comes first and the trace item follows without a separator.
  EXPECT_EQ("Nothing tunedRobKorvoModuleImpl[#]; ", Error());
  ULONG cc = 0;
  ctl.Answer(OLESTR("No original"), refused);
  EXPECT_EQ(refused, tuned->RestoreToOriginal(nullptr, kRange, &cc));
  EXPECT_EQ(kNoCC, cc);
  // A refused value is not read.
  ctl.Answer(OLESTR("1 -CC 2"), refused);
  CBstr value;
  EXPECT_EQ(refused, tuned->GetOriginalValue(nullptr, kRange, value.Out(), &cc));
  EXPECT_EQ(nullptr, value.Get());
  EXPECT_EQ(kNoCC, cc);
  ctl.Answer(OLESTR("7 -CC 2"), S_FALSE);
  EXPECT_EQ(S_FALSE, tuned->GetOriginalValue(nullptr, kRange, value.Out(), &cc));
  EXPECT_EQ("7", Text(value.Get()));
  EXPECT_EQ(2u, cc);

  // From here the answer comes later: the call itself gives only presets, and the text received by
  // the callback is unpacked by hand.
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 6);
  ctl.Answer(OLESTR("[1,2] -CC 3"));
  CBstr none;
  EXPECT_EQ(S_OK, tuned->GetOriginalValue(&rip, kRange, none.Out(), &cc));
  EXPECT_EQ(nullptr, none.Get());
  EXPECT_EQ(kNoCC, cc);
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  CAnswerVariant received(Utf16String(callback.Answers()[0].raw.Get(), callback.Answers()[0].raw.Length()));
  EXPECT_EQ(S_OK, tuned->UnpackOriginalValue(received.Get(), none.Out(), &cc));
  EXPECT_EQ("[1,2]", Text(none.Get()));
  EXPECT_EQ(3u, cc);
}

}  // namespace
