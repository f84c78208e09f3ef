// The request and unpack skeletons, seen through GetChangeCount and
// UnpackChangeCount: checks, presets, sending, completion and the trace.
#include <cstring>

#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"

namespace {

// Queues scripted answers on ctl, calls GetChangeCount or UnpackChangeCount through text, then
// compares the HRESULT, the out value, the error text and the recorded requests. SetUp fetches
// text but leaves Bind to each test, because two tests check what an unbound helper returns. An
// answer has to be queued before the call that consumes it. What a request reports to its callback
// is collected in callback, which the asynchronous test reads only after waiting for delivery.
class DispatchTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    text = As<IRobKorvoText>(module.Get(), IID_IRobKorvoText);
  }
  ComPtr<IRobKorvoText> text;
  RecordingCallback callback;
};

TEST_F(DispatchTest, SynchronousRequestSendsTheEnvelopeAndUnpacks) {
  Bind();
  ctl.Answer(OLESTR("-CC 17"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->GetChangeCount(nullptr, &cc));
  EXPECT_EQ(17u, cc);
  const auto requests = ctl.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("Get", Narrow(requests[0].verb));
  EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", Narrow(requests[0].url));
  EXPECT_EQ("ChangeCount", Narrow(requests[0].resource));
  EXPECT_EQ("", Narrow(requests[0].args));
  EXPECT_FALSE(requests[0].hadInParams);
}

TEST_F(DispatchTest, ControllerSuccessCodesPassThroughAfterTheOutValues) {
  Bind();
  // S_FALSE is still a success code, so the answer is unpacked as usual (cc becomes 5) and the
  // code is returned in place of S_OK.
  ctl.Answer(OLESTR("-CC 5"), S_FALSE);
  ULONG cc = 0;
  EXPECT_EQ(S_FALSE, text->GetChangeCount(nullptr, &cc));
  EXPECT_EQ(5u, cc);
}

TEST_F(DispatchTest, ControllerFailuresCarryTheAnswerText) {
  Bind();
  const HRESULT code = static_cast<HRESULT>(0xC0048401);
  ctl.Answer(OLESTR("Module not loaded"), code);
  ULONG cc = 0;
  EXPECT_EQ(code, text->GetChangeCount(nullptr, &cc));
  // cc went in as 0, so finding kNoCC shows that a failing call writes its preset into the out
  // value.
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("Module not loadedRobKorvoModuleImpl[#]; ", Error());

  // With no text in the answer, a fixed sentence takes its place in front of the trace item.
  ctl.AnswerNoText(code);
  EXPECT_EQ(code, text->GetChangeCount(nullptr, &cc));
  EXPECT_EQ("Controller error, no errinfo available; RobKorvoModuleImpl[#]; ", Error());
}

TEST_F(DispatchTest, UnpackFailureInsideARequestLeavesTwoTraceItems) {
  Bind();
  // The request itself succeeds and only the unpacking fails, as there is no -CC. The nested
  // unpack adds the first trace item with its message, the request adds the second.
  ctl.Answer(OLESTR("-X 1"));
  ULONG cc = 0;
  EXPECT_EQ(E_FAIL, text->GetChangeCount(nullptr, &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("UnpackChangeCount: No CC in answer:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
}

TEST_F(DispatchTest, WrongCallbackIdentityIsRefusedWithoutDelivery) {
  Bind();
  RobInParams rip = callback.InParams(RobCallType_Sync, 7);
  // With a callback set, a null riid is refused just like a wrong one.
  const IID* wrong[] = {&IID_IUnknown, nullptr};
  for (const IID* riid : wrong) {
    rip.riid = riid;
    ULONG cc = 0;
    EXPECT_EQ(E_INVALIDARG, text->GetChangeCount(&rip, &cc));
    EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  }
  // Unlike the failures in the next test, this one is not reported to the callback, and nothing is
  // sent.
  EXPECT_TRUE(callback.Answers().empty());
  EXPECT_TRUE(ctl.Requests().empty());

  // Without a callback riid is not looked at.
  rip.pCallback = nullptr;
  rip.riid = &IID_IUnknown;
  ctl.Answer(OLESTR("-CC 2"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->GetChangeCount(&rip, &cc));
  EXPECT_EQ(2u, cc);
}

TEST_F(DispatchTest, EarlyFailuresReachTheCallbackWithUserDefAndText) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 4242);
  // The helper is still unbound here, yet the result is E_POINTER and not E_ABORT: the out pointer
  // is checked before the binding.
  EXPECT_EQ(E_POINTER, text->GetChangeCount(&rip, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());

  ULONG cc = 0;
  EXPECT_EQ(E_ABORT, text->GetChangeCount(&rip, &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());

  Bind();
  ctl.FailSend(E_UNEXPECTED, OLESTR("link down"));
  EXPECT_EQ(E_UNEXPECTED, text->GetChangeCount(&rip, &cc));
  EXPECT_EQ("link downRobKorvoModuleImpl[#]; ", Error());

  // The call type is synchronous, so all three deliveries have happened by now and no wait is
  // needed.
  auto& answers = callback.Answers();
  ASSERT_EQ(3u, answers.size());
  const HRESULT codes[] = {E_POINTER, E_ABORT, E_UNEXPECTED};
  const char* texts[] = {":RobKorvoModuleImpl[#]; ", "Helper used before Initialized:RobKorvoModuleImpl[#]; ",
                         "link downRobKorvoModuleImpl[#]; "};
  // Each delivery carries the same code and text that the caller got, the text as a BSTR, along
  // with the caller's own userDef.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(codes[i], answers[i].result);
    EXPECT_EQ(4242u, answers[i].userDef);
    EXPECT_EQ(VT_BSTR, answers[i].vt);
    EXPECT_EQ(texts[i], answers[i].text);
  }
}

TEST_F(DispatchTest, AConnectionWithoutErrorTextLeavesTheTraceItemAlone) {
  ScriptedOptions options;
  options.withErrorText = false;
  ctl.SetOptions(options);
  Bind();
  // The text given here must not show up: only the bare trace item remains, without even a colon.
  ctl.FailSend(E_UNEXPECTED, OLESTR("unseen"));
  ULONG cc = 0;
  EXPECT_EQ(E_UNEXPECTED, text->GetChangeCount(nullptr, &cc));
  EXPECT_EQ("RobKorvoModuleImpl[#]; ", Error());
}

TEST_F(DispatchTest, AsynchronousCallsReturnAtOnceWithPresets) {
  Bind();
  ctl.SetAsync(true);
  // A caller may pass any 32-bit call type; set as the integer it is.
  const LONG types[] = {RobCallType_Async, 2};
  ULONG userDef = 100;
  for (LONG type : types) {
    // The increment comes first, so the two requests carry 101 and 102, which the checks below use
    // to tell them apart.
    RobInParams rip = callback.InParams(RobCallType_Async, ++userDef);
    std::memcpy(&rip.callType, &type, sizeof type);
    ctl.Answer(OLESTR("-CC 9"));
    ULONG cc = 0;
    EXPECT_EQ(S_OK, text->GetChangeCount(&rip, &cc));
    // The 9 is not unpacked by the call itself. The caller sees only the preset and has to unpack
    // the delivered answer later.
    EXPECT_EQ(kNoCC, cc);
  }
  ctl.WaitIdle();
  ASSERT_TRUE(callback.WaitForAnswers(2));
  auto& answers = callback.Answers();
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(S_OK, answers[i].result);
    EXPECT_EQ(101u + i, answers[i].userDef);
    // This VARIANT only borrows the string held by raw, so it is not cleared here.
    VARIANT answer;
    V_VT(&answer) = VT_BSTR;
    V_BSTR(&answer) = answers[i].raw.Get();
    ULONG cc = 0;
    EXPECT_EQ(S_OK, text->UnpackChangeCount(&answer, &cc));
    EXPECT_EQ(9u, cc);
  }
  const auto requests = ctl.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_TRUE(requests[1].hadInParams);
  // The second call type, 2, has to reach the connection unchanged rather than being mapped to
  // RobCallType_Async.
  LONG sentType = 0;
  std::memcpy(&sentType, &requests[1].inParams.callType, sizeof sentType);
  EXPECT_EQ(2, sentType);
  EXPECT_EQ(102u, requests[1].inParams.userDef);
}

// Calls the old operation through the newer interface pointer. If its vtable slot had moved, a
// different method would run and the resource name or the count would not match.
TEST_F(DispatchTest, OlderOperationsKeepTheirSlotsInNewerInterfaces) {
  Bind();
  ComPtr<IRobKorvoText2> text2 = As<IRobKorvoText2>(module.Get(), IID_IRobKorvoText2);
  ctl.Answer(OLESTR("-CC 33"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text2->GetChangeCount(nullptr, &cc));
  EXPECT_EQ(33u, cc);
  EXPECT_EQ("ChangeCount", Narrow(ctl.Requests().at(0).resource));
}

// One row of the unpack table: the answer text and the expected result, out value and error text.
// Failing rows expect kNoCC, and "<null>" stands for no error text.
struct UnpackCase {
  const char* text;  // nullptr: not a BSTR
  HRESULT hr;
  ULONG cc;
  const char* error;
};

TEST_F(DispatchTest, UnpackChangeCountReadsTheFirstChangeCount) {
  Bind();
  // The first -CC wins, so "-X 1 -CC 42 -CC 7" gives 42, and other options before it are skipped.
  // 4294967294 is above the signed 32-bit range, so the count must be read as unsigned.
  const UnpackCase cases[] = {
      {"-CC 17", S_OK, 17, "<null>"},
      {"-X 1 -CC 42 -CC 7", S_OK, 42, "<null>"},
      {"-CC 4294967294", S_OK, 4294967294u, "<null>"},
      {"-CC x", E_FAIL, kNoCC, "UnpackChangeCount: No CC in answer:RobKorvoModuleImpl[#]; "},
      {"-CC", E_FAIL, kNoCC, "UnpackChangeCount: No CC in answer:RobKorvoModuleImpl[#]; "},
      {"", E_FAIL, kNoCC, "UnpackChangeCount: No CC in answer:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, kNoCC, "Bad VARIANT:RobKorvoModuleImpl[#]; "},
  };
  ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
  for (const UnpackCase& c : cases) {
    // The stored error is reset before each row, so the text compared below comes from this row
    // and not from an earlier one.
    VARIANT clear;
    V_VT(&clear) = VT_NULL;
    base->SetLastErrorInfo(&clear);
    VARIANT none;
    V_VT(&none) = VT_BSTR;
    V_BSTR(&none) = nullptr;
    base->SetLastErrorInfo(&none);

    // Declared outside the branch because answer only borrows the string, which has to live until
    // the unpack call is done.
    CBstr answerText;
    VARIANT answer;
    if (c.text != nullptr) {
      answerText = Bstr(c.text);
      V_VT(&answer) = VT_BSTR;
      V_BSTR(&answer) = answerText.Get();
    } else {
      V_VT(&answer) = VT_I4;
      V_I4(&answer) = 5;
    }
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->UnpackChangeCount(&answer, &cc)) << (c.text ? c.text : "I4");
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
  }
  ULONG cc = 0;
  // A missing VARIANT gets the same code and message as one of the wrong type.
  EXPECT_EQ(E_FAIL, text->UnpackChangeCount(nullptr, &cc));
  EXPECT_EQ("Bad VARIANT:RobKorvoModuleImpl[#]; ", Error());
  VARIANT nullText;
  V_VT(&nullText) = VT_BSTR;
  V_BSTR(&nullText) = nullptr;
  EXPECT_EQ(E_FAIL, text->UnpackChangeCount(&nullText, &cc));
  // Both arguments are bad here, and E_POINTER shows that the out pointer is checked before the
  // answer.
  EXPECT_EQ(E_POINTER, text->UnpackChangeCount(&nullText, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
}

// Unpacking needs a bound helper even though it sends nothing, and the out value still gets its
// preset.
TEST_F(DispatchTest, UnpackBeforeInitIsAborted) {
  CBstr answerText = Bstr("-CC 1");
  VARIANT answer;
  V_VT(&answer) = VT_BSTR;
  V_BSTR(&answer) = answerText.Get();
  ULONG cc = 0;
  EXPECT_EQ(E_ABORT, text->UnpackChangeCount(&answer, &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
}

}  // namespace
