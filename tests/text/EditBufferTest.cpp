// The controller's edit buffer (copy, paste, fill from a file) and the
// module-change answer of the text-changing requests.
#include <string>

#include "tests/text/TextFixture.h"

namespace {

// Line and column of the begin, then line and column of the end: Range(1, 2, 3, 4) is sent as
// "-BegPos 1,2 -EndPos 3,4".
RobPosExt Range(ULONG l1, ULONG c1, ULONG l2, ULONG c2) { return RobPosExt{{l1, c1}, {l2, c2}}; }

// Accepts the prefix followed by exactly eight upper-case hexadecimal digits, such as
// "(TEMP$)/0A1B2C3D". The length is compared first, so an added extension or a shorter name fails
// before the digits are looked at.
bool IsControllerTempPath(const std::string& path) {
  const std::string prefix = "(TEMP$)/";
  if (path.size() != prefix.size() + 8 || path.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < path.size(); ++i) {
    const char c = path[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

class EditBufferTest : public TextTest {};

TEST_F(EditBufferTest, CopyToBufferSendsTheRangeAndPassesTheVerdictOn) {
  Bind();
  // S_FALSE is a success code other than S_OK, so this shows that the controller's status is
  // handed on unchanged and not folded into S_OK.
  ctl.Answer(OLESTR("ignored"), S_FALSE);
  EXPECT_EQ(S_FALSE, text->CopyToBuffer(nullptr, Range(1, 2, 3, 4)));
  EXPECT_EQ("Set CopyToBuffer -BegPos 1,2 -EndPos 3,4", OnlyRequest());

  // Four numbers of any size are sent whole.
  ctl.Answer(OLESTR(""));
  // Positions are unsigned in the interface but written as signed 32-bit numbers: 0x80000000
  // becomes -2147483648 and 0xFFFFFFFF becomes -1.
  EXPECT_EQ(S_OK, text->CopyToBuffer(nullptr, Range(0x80000000u, 0x80000000u, 0x80000000u, 0xFFFFFFFFu)));
  EXPECT_EQ("Set CopyToBuffer -BegPos -2147483648,-2147483648 -EndPos -2147483648,-1", OnlyRequest());

  // A text from the controller is joined to the source tag without a colon, whereas the helper's
  // own messages, as in the next test, have one in between.
  ctl.Answer(OLESTR("Range outside module"), static_cast<HRESULT>(0xC0048410));
  EXPECT_EQ(static_cast<HRESULT>(0xC0048410), text->CopyToBuffer(nullptr, Range(1, 0, 2, 0)));
  EXPECT_EQ("Range outside moduleRobKorvoModuleImpl[#]; ", Error());
  ctl.ClearRecords();

  // In-parameters with a null riid are refused before anything is sent, and here the callback
  // hears nothing either; the return value is the only report.
  RobInParams rip = callback.InParams(RobCallType_Sync, 1);
  rip.riid = nullptr;
  EXPECT_EQ(E_INVALIDARG, text->CopyToBuffer(&rip, Range(1, 0, 2, 0)));
  EXPECT_TRUE(callback.Answers().empty());
  EXPECT_TRUE(ctl.Requests().empty());
}

// Bind is not called. The failure arrives twice, as the return value and as one callback answer,
// although the call is synchronous.
TEST_F(EditBufferTest, CopyToBufferNeedsABinding) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 6);
  EXPECT_EQ(E_ABORT, text->CopyToBuffer(&rip, Range(1, 0, 2, 0)));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  ASSERT_EQ(1u, callback.Answers().size());
  EXPECT_EQ(E_ABORT, callback.Answers()[0].result);
}

// One paste and the complete command expected for it; the command also labels the case in the
// trace.
struct PasteCase {
  const CLSID* clsid;
  RobReplaceMode mode;
  RobPosExt range;
  RobQueryMode query;
  const char* sent;
};

// InsertBefore goes out as Replace with an end one column before the begin, and the caller's own
// end is dropped: begin 5,4 with end 6,3 is sent as 5,4 to 5,3. At column 0 the end column becomes
// -1. InsertAfter and ReplaceText keep both positions.
TEST_F(EditBufferTest, PasteFromBufferNeverSendsBefore) {
  const PasteCase cases[] = {
      {&CLSID_RobKorvoModule3, RobReplaceMode_InsertBefore, Range(5, 0, 6, 3), RobQueryMode_Try,
       "Set PasteFromBuffer -InsMode Replace -BegPos 5,0 -EndPos 5,-1 -QMode Try"},
      {&CLSID_RobKorvoModule8, RobReplaceMode_InsertBefore, Range(5, 0, 6, 3), RobQueryMode_Try,
       "Set PasteFromBuffer -InsMode Replace -BegPos 5,0 -EndPos 5,-1 -QMode Try"},
      {&CLSID_RobKorvoModule8, RobReplaceMode_InsertBefore, Range(5, 4, 6, 3), RobQueryMode_Force,
       "Set PasteFromBuffer -InsMode Replace -BegPos 5,4 -EndPos 5,3 -QMode Force"},
      {&CLSID_RobKorvoModule8, RobReplaceMode_InsertAfter, Range(5, 4, 6, 3), RobQueryMode_Force,
       "Set PasteFromBuffer -InsMode After -BegPos 5,4 -EndPos 6,3 -QMode Force"},
      {&CLSID_RobKorvoModule, RobReplaceMode_ReplaceText, Range(1, 0, 2, 0), RobQueryMode_Try,
       "Set PasteFromBuffer -InsMode Replace -BegPos 1,0 -EndPos 2,0 -QMode Try"},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.sent);
    // Each case makes and binds its own helper, because the class under test changes from row to
    // row and the fixture's helper has just one.
    ComPtr<IRobKorvoModule> helper = CreateHelper(*c.clsid);
    ASSERT_EQ(S_OK, InitHelper(helper.Get(), "/ctrl1/KORVO/T_ROB1/MainModule"));
    ComPtr<IRobKorvoText> edit = As<IRobKorvoText>(helper.Get(), IID_IRobKorvoText);
    // Drops whatever creation and binding recorded, so that OnlyRequest judges the paste alone.
    ctl.ClearRecords();
    ctl.Answer(OLESTR("-NewModuleName Renamed -CC 21"));
    CBstr name;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, edit->PasteFromBuffer(nullptr, c.mode, c.range, c.query, name.Out(), &cc));
    EXPECT_EQ("Renamed", Text(name.Get()));
    EXPECT_EQ(21u, cc);
    EXPECT_EQ(c.sent, OnlyRequest());
  }
}

TEST_F(EditBufferTest, PasteFromBufferRefusesModesOutsideTheirTables) {
  Bind();
  // The first row's mode 9 goes unreported because the query mode is judged first. The second row
  // has a valid query mode, so its replace mode is reached.
  struct {
    LONG mode, query;
    const char* error;
  } cases[] = {
      {9, 5, "PasteFromBuffer. Invalid query mode 5:RobKorvoModuleImpl[#]; "},
      {3, 0, "PasteFromBuffer. Invalid replace mode 3:RobKorvoModuleImpl[#]; "},
  };
  RobInParams rip = callback.InParams(RobCallType_Sync, 2);
  for (const auto& c : cases) {
    CBstr name;
    ULONG cc = 0;
    EXPECT_EQ(E_INVALIDARG, text->PasteFromBuffer(&rip, static_cast<RobReplaceMode>(c.mode), Range(1, 0, 1, 0),
                                                  static_cast<RobQueryMode>(c.query), name.Out(), &cc));
    // The count started at 0, so this proves that a refused call still writes its output.
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ(c.error, Error());
  }
  ULONG cc = 0;
  // The null pointer is the name output; both modes are valid here, so nothing else can cause the
  // refusal.
  EXPECT_EQ(E_POINTER,
            text->PasteFromBuffer(&rip, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), RobQueryMode_Try, nullptr, &cc));
  EXPECT_TRUE(ctl.Requests().empty());
  // Two table rows and the null pointer: each refusal was also reported to the callback.
  EXPECT_EQ(3u, callback.Answers().size());
}

// One answer text and what both unpack operations must make of it. "<null>" stands for a name or
// error that was not set, and kNoCC for a count that was not found.
struct ChangeCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* name;
  ULONG cc;
  const char* error;
};

TEST_F(EditBufferTest, TheModuleChangeAnswerGivesNameAndCount) {
  Bind();
  // The table keeps bare pointers into these strings, so they must outlive the loop. A name of 40
  // characters is cut to 32, and the count behind it is still found.
  const std::string name40(40, 'N');
  const std::string longAnswer = "-NewModuleName " + name40 + " -CC 2";
  const std::string name32(32, 'N');
  // The order of the two keywords does not matter and either may be absent. A keyword followed
  // only by blanks is different: it announces a name that cannot be read, and the call fails.
  const ChangeCase cases[] = {
      {"-NewModuleName Mod2 -CC 8", S_OK, "Mod2", 8, "<null>"},
      {"-CC 8", S_OK, "<null>", 8, "<null>"},
      {"-CC 8 -NewModuleName Mod3", S_OK, "Mod3", 8, "<null>"},
      // A missing count is no failure here.
      {"-NewModuleName Mod2", S_OK, "Mod2", kNoCC, "<null>"},
      {"", S_OK, "<null>", kNoCC, "<null>"},
      // Without its blank the keyword is not the keyword.
      {"-NewModuleName", S_OK, "<null>", kNoCC, "<null>"},
      {longAnswer.c_str(), S_OK, name32.c_str(), 2, "<null>"},
      {"-NewModuleName    ", E_FAIL, "<null>", kNoCC,
       "UnpackSetText: Could not read the new module name:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "<null>", kNoCC, "UnpackSetText. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    // Both unpack operations read the same answer.
    for (int which = 0; which < 2; ++which) {
      // Without this, a row expecting no error could read the one left by the previous operation.
      ClearError();
      CAnswerVariant answer(c.answer);
      CBstr name;
      ULONG cc = 0;
      const HRESULT hr = which == 0 ? text->UnpackSetTextRange(answer.Get(), name.Out(), &cc)
                                    : text->UnpackPasteFromBuffer(answer.Get(), name.Out(), &cc);
      EXPECT_EQ(c.hr, hr);
      EXPECT_EQ(c.name, Text(name.Get()));
      EXPECT_EQ(c.cc, cc);
      EXPECT_EQ(c.error, Error());
    }
  }
  // This answer is well formed, so the two failures below come from the null output pointer and
  // from the missing binding, not from parsing.
  CAnswerVariant answer("-CC 1");
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, text->UnpackPasteFromBuffer(answer.Get(), nullptr, &cc));
  ComPtr<IRobKorvoModule> unbound = CreateHelper();
  ComPtr<IRobKorvoText> unboundText = As<IRobKorvoText>(unbound.Get(), IID_IRobKorvoText);
  CBstr name;
  EXPECT_EQ(E_ABORT, unboundText->UnpackSetTextRange(answer.Get(), name.Out(), &cc));
  EXPECT_EQ(kNoCC, cc);
  // The error is asked of the unbound helper, since that object refused the call and not the
  // fixture's.
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", LastError(unbound.Get()));
}

// ----- CopyFileToBuffer -----

class CopyFileToBufferTest : public TextTest {
 protected:
  // A null filename leaves the string unset, so the tests can pass a null BSTR as well as an empty
  // one.
  HRESULT Copy(RobInParams* rip, const char* filename) {
    CBstr name;
    if (filename != nullptr) name = Bstr(filename);
    return text->CopyFileToBuffer(rip, name.Get());
  }
};

// The "CTRL:" prefix marks a file already on the controller. It is cut off and the rest is sent as
// it stands; the next test shows that its letter case does not matter.
TEST_F(CopyFileToBufferTest, AControllerFileIsNamedWithoutUpload) {
  Bind();
  ctl.Answer(OLESTR(""));
  EXPECT_EQ(S_OK, Copy(nullptr, "CTRL:/home/buf.txt"));
  EXPECT_TRUE(ctl.FileCalls().empty());
  const auto requests = ctl.Requests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ("SET CopyFileToBuffer /home/buf.txt", Sent(requests[0]));
  // Always synchronous, through the helper's own record.
  ASSERT_TRUE(requests[0].hadInParams);
  EXPECT_EQ(RobCallType_Sync, requests[0].inParams.callType);
  EXPECT_EQ(nullptr, requests[0].inParams.pCallback);
  // The time-out used when the caller gives no in-parameters; a caller's own value is passed on
  // instead, as the progress test shows with 7000.
  EXPECT_EQ(2000u, requests[0].inParams.timeOut);
}

// One backslash is enough for a refusal, as the second path shows. The rule holds for controller
// paths only; local paths with backslashes are uploaded in the tests below.
TEST_F(CopyFileToBufferTest, ABackslashInAControllerPathSendsNothing) {
  Bind();
  RobInParams rip = callback.InParams(RobCallType_Sync, 44);
  EXPECT_EQ(E_INVALIDARG, Copy(&rip, "ctrl:\\home\\buf.txt"));
  EXPECT_EQ(E_INVALIDARG, Copy(&rip, "Ctrl:/home\\buf.txt"));
  EXPECT_TRUE(ctl.Requests().empty());
  EXPECT_TRUE(ctl.FileCalls().empty());
  const char* kBackslash =
      "RobKorvoModule::CopyFileToBuffer - Invalid controller path. Backslash not allowed.:RobKorvoModuleImpl[#]; ";
  EXPECT_EQ(kBackslash, Error());
  ASSERT_EQ(2u, callback.Answers().size());
  EXPECT_EQ(E_INVALIDARG, callback.Answers()[1].result);
  EXPECT_EQ(44u, callback.Answers()[1].userDef);
  EXPECT_EQ(kBackslash, callback.Answers()[1].text);
}

TEST_F(CopyFileToBufferTest, ALocalFileTravelsThroughATemporaryControllerFile) {
  Bind();
  // The S_FALSE belongs to the copy request. It must still be the result after the removal that
  // follows.
  ctl.Answer(OLESTR(""), S_FALSE);
  EXPECT_EQ(S_FALSE, Copy(nullptr, "C:\\data\\buf.txt"));
  const auto files = ctl.FileCalls();
  const auto requests = ctl.Requests();
  ASSERT_EQ(2u, files.size());
  ASSERT_EQ(1u, requests.size());
  // The temporary name is new for each transfer, so it is read from the upload's target and then
  // expected in the request and the removal. An upload has the local file in path1 and the
  // controller file in path2; a removal has the controller file in path1.
  const std::string temp = Narrow(files[0].path2);
  EXPECT_TRUE(IsControllerTempPath(temp)) << temp;
  EXPECT_EQ(ScriptedFileKind::Put, files[0].kind);
  EXPECT_EQ("C:\\data\\buf.txt", Narrow(files[0].path1));
  EXPECT_EQ("SET CopyFileToBuffer " + temp, Sent(requests[0]));
  EXPECT_EQ(ScriptedFileKind::Remove, files[1].kind);
  EXPECT_EQ(temp, Narrow(files[1].path1));
  // Upload, request, removal: in this order.
  EXPECT_LT(files[0].seq, requests[0].seq);
  // Sequence numbers run across file calls and requests, which makes the two lists comparable.
  // Removing the file before the request would leave the controller nothing to read.
  EXPECT_LT(requests[0].seq, files[1].seq);

  // Every transfer gets a new name. A name with "ctrl" but no colon is local.
  ctl.ClearRecords();
  ctl.Answer(OLESTR(""));
  EXPECT_EQ(S_OK, Copy(nullptr, "ctrl/buf.txt"));
  ASSERT_EQ(2u, ctl.FileCalls().size());
  EXPECT_NE(temp, Narrow(ctl.FileCalls()[0].path2));
  EXPECT_EQ("ctrl/buf.txt", Narrow(ctl.FileCalls()[0].path1));
}

// One scripted course of upload, request and removal. The fields requests and removed tell how far
// the call got: 0 and false mean that it ended with the upload.
struct TransferFailure {
  const char* label;
  void (*script)(ScriptedController&);
  HRESULT hr;
  size_t requests;
  bool removed;
  const char* error;
};

// The temporary file is removed once the upload has succeeded, whether or not the request then
// does. After a failed upload no removal is tried. The result and error text come from the upload
// or the request.
TEST_F(CopyFileToBufferTest, FailuresOfTheTransferAndWhatIsCleanedUp) {
  // The constant initialiser lets the lambdas read this value without capturing it. With a capture
  // they would no longer convert to the plain function pointer in the table.
  const HRESULT kController = static_cast<HRESULT>(0xC0048420);
  const TransferFailure cases[] = {
      {"upload call fails", [](ScriptedController& c) { c.FailFile(E_ACCESSDENIED, OLESTR("no room")); },
       E_ACCESSDENIED, 0, false, "no roomRobKorvoModuleImpl[#]; "},
      {"upload refused", [](ScriptedController& c) { c.FileAnswer(OLESTR("disk full"), kController); }, kController, 0,
       false, "disk fullRobKorvoModuleImpl[#]; "},
      {"request call fails",
       [](ScriptedController& c) {
         c.FileAnswer();
         c.FailSend(E_UNEXPECTED, OLESTR("link down"));
       },
       E_UNEXPECTED, 1, true, "link downRobKorvoModuleImpl[#]; "},
      {"request refused",
       [](ScriptedController& c) {
         c.FileAnswer();
         c.Answer(OLESTR("Bad file"), kController);
       },
       kController, 1, true, "Bad fileRobKorvoModuleImpl[#]; "},
      // The removal's own failure changes nothing.
      {"removal fails",
       [](ScriptedController& c) {
         c.FileAnswer();
         c.Answer(OLESTR(""));
         // File answers are used in order: the upload takes the successful one above, so this
         // failure meets the removal.
         c.FailFile(E_FAIL, OLESTR("gone"));
       },
       S_OK, 1, true, "<null>"},
  };
  Bind();
  // Counts on across the cases because the callback's answers are not cleared between them; it
  // serves both as the mark of each call and as the expected total.
  ULONG userDef = 0;
  for (const TransferFailure& c : cases) {
    SCOPED_TRACE(c.label);
    ClearError();
    ctl.ClearRecords();
    c.script(ctl);
    RobInParams rip = callback.InParams(RobCallType_Sync, ++userDef);
    EXPECT_EQ(c.hr, Copy(&rip, "C:\\data\\buf.txt"));
    EXPECT_EQ(c.error, Error());
    EXPECT_EQ(c.requests, ctl.Requests().size());
    const auto files = ctl.FileCalls();
    // Asserted, not just expected, because files[1] is read next and exists only when a removal
    // took place.
    ASSERT_EQ(c.removed ? 2u : 1u, files.size());
    if (c.removed) {
      EXPECT_EQ(ScriptedFileKind::Remove, files[1].kind);
    }
    // Each scripted answer must be used up, or it would be served to the next case. It also
    // confirms that the call went through the steps the script prepared.
    EXPECT_EQ(0u, ctl.UnusedAnswers() + ctl.UnusedFileAnswers());
    // The caller hears the end of every call, success included.
    ASSERT_EQ(userDef, callback.Answers().size());
    EXPECT_EQ(c.hr, callback.Answers().back().result);
    EXPECT_EQ(userDef, callback.Answers().back().userDef);
    // Success brings an empty variant to the callback, a failure brings its text.
    EXPECT_EQ(c.hr == S_OK ? VT_EMPTY : VT_BSTR, callback.Answers().back().vt);
  }
}

TEST_F(CopyFileToBufferTest, ProgressReachesTheCallerWithItsOwnUserDef) {
  Bind();
  RobInParams rip = callback.InParams(RobCallType_Sync, 901);
  // Values that differ from each other and from the default time-out, so that the checks below
  // show each one was copied into the request.
  rip.timeOut = 7000;
  rip.reserved = 3;
  rip.cid = 4;
  ctl.Notify(1, {{1, 10}});
  ctl.Notify(2, {{2, 20}});
  ctl.FileAnswer();
  ctl.Answer(OLESTR(""));
  EXPECT_EQ(S_OK, Copy(&rip, "C:\\data\\buf.txt"));
  const auto notes = callback.Notifications();
  ASSERT_EQ(2u, notes.size());
  EXPECT_EQ(10u, notes[0].value2);
  // Both notifications bear the caller's 901, whatever mark the helper uses for its own calls.
  EXPECT_EQ(901u, notes[0].userDef);
  EXPECT_EQ(901u, notes[1].userDef);
  const auto requests = ctl.Requests();
  ASSERT_EQ(1u, requests.size());
  const RobInParams& sent = requests[0].inParams;
  EXPECT_EQ(RobCallType_Sync, sent.callType);
  EXPECT_NE(nullptr, sent.pCallback);
  // The request carries a callback that is neither null nor the caller's: the helper places its
  // own in between and passes progress on. The cast through _IRobCallback picks one definite
  // IUnknown for the comparison.
  EXPECT_NE(static_cast<IUnknown*>(static_cast<_IRobCallback*>(&callback)), sent.pCallback);
  EXPECT_EQ(7000u, sent.timeOut);
  EXPECT_EQ(3u, sent.reserved);
  EXPECT_EQ(4u, sent.cid);
  // Upload, request and removal together give the caller a single final answer.
  ASSERT_EQ(1u, callback.Answers().size());
  EXPECT_EQ(S_OK, callback.Answers()[0].result);
}

// The checks run in a fixed order. The first call is asynchronous as well as unbound and reports
// only the missing binding; after Bind the same parameters fail for being asynchronous.
TEST_F(CopyFileToBufferTest, RefusalsBeforeAnythingIsSent) {
  RobInParams rip = callback.InParams(RobCallType_Async, 1);
  EXPECT_EQ(E_ABORT, Copy(&rip, "C:\\a"));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  Bind();
  EXPECT_EQ(E_INVALIDARG, Copy(&rip, "C:\\a"));
  EXPECT_EQ("CopyFileToBuffer. Asynchronous not allowed:RobKorvoModuleImpl[#]; ", Error());
  // The same record is reused with a permitted call type, so the path is now the only thing left
  // to refuse.
  rip.callType = RobCallType_Sync;
  EXPECT_EQ(E_INVALIDARG, Copy(&rip, ""));
  EXPECT_EQ("CopyFileToBuffer. Empty filepath:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_INVALIDARG, Copy(&rip, nullptr));
  EXPECT_EQ("CopyFileToBuffer. Empty filepath:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_INVALIDARG, Copy(nullptr, nullptr));
  EXPECT_TRUE(ctl.Requests().empty());
  EXPECT_TRUE(ctl.FileCalls().empty());
  // Five calls were refused, but the last had no in-parameters and therefore no callback to
  // answer.
  EXPECT_EQ(4u, callback.Answers().size());
}

}  // namespace
