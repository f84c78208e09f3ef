// Replacing and reading a range of the module text.
#include <cstring>
#include <string>

#include "tests/text/TextFixture.h"

namespace {

// The arguments run start line, start column, end line, end column. The fields are unsigned, so a
// position of -1 is written as 0xFFFFFFFF.
RobPosExt Range(ULONG l1, ULONG c1, ULONG l2, ULONG c2) { return RobPosExt{{l1, c1}, {l2, c2}}; }

// The casts to LONG show a position as the signed number the controller uses: 0xFFFFFFFF prints as
// -1, which is what an expectation such as "(-1,0)-(3,-2)" relies on.
std::string Show(const RobPosExt& r) {
  return "(" + std::to_string(static_cast<LONG>(r.startPos.line)) + "," +
         std::to_string(static_cast<LONG>(r.startPos.col)) + ")-(" + std::to_string(static_cast<LONG>(r.endPos.line)) +
         "," + std::to_string(static_cast<LONG>(r.endPos.col)) + ")";
}

// The status as stored: the controller's value may lie outside the enumeration.
static_assert(sizeof(RobRetrievalStatus) == sizeof(LONG), "a status is 32 bits");
LONG Raw(const RobRetrievalStatus& status) {
  LONG value;
  // Copying the bytes gives the number without reading the object as an enumeration. The assertion
  // above keeps the two sizes equal, so the copy neither overruns nor leaves part of value unset.
  std::memcpy(&value, &status, sizeof value);
  return value;
}
// Stores 9 as a marker. No answer in these tests carries the status 9, so a 9 read back through
// Raw proves that the call did not write the status.
void Unset(RobRetrievalStatus* status) {
  const LONG value = 9;
  std::memcpy(status, &value, sizeof value);
}

// The text as the caller passes it: 16-bit units, nulls kept.
std::basic_string<unsigned short> Units(const std::string& text) {
  std::basic_string<unsigned short> out;
  // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9; where char is signed, a
  // direct conversion would extend the sign to 0xFFE9.
  for (char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

class TextRangeTest : public TextTest {
 protected:
  // A second helper, bound to the same module, made through another coclass.
  ComPtr<IRobKorvoText> TextOf(const CLSID& clsid) {
    // The helper is held in the member, not only in the returned interface pointer. Each call
    // replaces the one before, so a loop over coclasses keeps just the latest in the fixture.
    other = CreateHelper(clsid);
    // EXPECT is used because the function returns a value; an ASSERT macro returns without one and
    // would not compile here.
    EXPECT_EQ(S_OK, InitHelper(other.Get(), "/ctrl1/KORVO/T_ROB1/MainModule"));
    return As<IRobKorvoText>(other.Get(), IID_IRobKorvoText);
  }
  ComPtr<IRobKorvoModule> other;
};

// One call and the exact request it must produce. The length is kept apart from the text, because
// some rows make the two disagree on purpose.
struct SetCase {
  const CLSID* clsid;
  RobReplaceMode mode;
  RobPosExt range;
  ULONG length;
  std::string text;
  RobQueryMode query;
  const char* sent;
};

TEST_F(TextRangeTest, SetTextRangeSendsModeRangeAndText) {
  // The smallest signed 32-bit number when read as signed, so it must go out as -2147483648.
  const ULONG kBig = 0x80000000u;
  // For coclasses 3 and 4 InsertBefore becomes Replace with an end one column before the start:
  // 10,5 gives 10,4 and 7,0 gives 7,-1, and the end passed in (12,1 or 9,9) is not used. Coclasses
  // 5 and 6 send Before with both positions as given.
  const SetCase cases[] = {
      // Coclasses 1 to 4 know no "Before": the empty range just before the start.
      {&CLSID_RobKorvoModule3, RobReplaceMode_InsertBefore, Range(10, 5, 12, 1), 3, "abc", RobQueryMode_Force,
       "Set TextRange -InsMode Replace -BegPos 10,5 -EndPos 10,4 -QMode Force -Text 3 abc"},
      {&CLSID_RobKorvoModule4, RobReplaceMode_InsertBefore, Range(7, 0, 9, 9), 1, "x", RobQueryMode_Try,
       "Set TextRange -InsMode Replace -BegPos 7,0 -EndPos 7,-1 -QMode Try -Text 1 x"},
      {&CLSID_RobKorvoModule5, RobReplaceMode_InsertBefore, Range(10, 5, 12, 1), 3, "abc", RobQueryMode_Force,
       "Set TextRange -InsMode Before -BegPos 10,5 -EndPos 12,1 -QMode Force -Text 3 abc"},
      {&CLSID_RobKorvoModule6, RobReplaceMode_InsertBefore, Range(10, 5, 12, 1), 3, "abc", RobQueryMode_Force,
       "Set TextRange -InsMode Before -BegPos 10,5 -EndPos 12,1 -QMode Force -Text 3 abc"},
      {&CLSID_RobKorvoModule3, RobReplaceMode_InsertAfter, Range(1, 2, 3, 4), 2, "ab", RobQueryMode_Try,
       "Set TextRange -InsMode After -BegPos 1,2 -EndPos 3,4 -QMode Try -Text 2 ab"},
      {&CLSID_RobKorvoModule8, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), 0, "", RobQueryMode_Try,
       "Set TextRange -InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 0 "},
      // Sent unchanged: no quoting, no escaping, line breaks kept.
      {&CLSID_RobKorvoModule8, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), 9, "a \"b\"\r\n-Q", RobQueryMode_Try,
       "Set TextRange -InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 9 a \"b\"\r\n-Q"},
      // The text stops at its first null; the header keeps the length given.
      {&CLSID_RobKorvoModule8, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), 5, std::string("ab\0de", 5),
       RobQueryMode_Try, "Set TextRange -InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 5 ab"},
      // Only text_len characters are taken.
      {&CLSID_RobKorvoModule8, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), 2, "abcdef", RobQueryMode_Try,
       "Set TextRange -InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 2 ab"},
      // Lines and columns go as signed 32-bit numbers.
      {&CLSID_RobKorvoModule8, RobReplaceMode_ReplaceText, Range(kBig, 0xFFFFFFFFu, 2147483647u, 1), 0, "",
       RobQueryMode_Force,
       "Set TextRange -InsMode Replace -BegPos -2147483648,-1 -EndPos 2147483647,1 -QMode Force -Text 0 "},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.sent);
    ComPtr<IRobKorvoText> edit = TextOf(*c.clsid);
    // Drops whatever binding the new helper may have recorded, so OnlyRequest judges the
    // SetTextRange request alone.
    ctl.ClearRecords();
    ctl.Answer(OLESTR("-NewModuleName Mod2 -CC 8"));
    std::basic_string<unsigned short> units = Units(c.text);
    CBstr name;
    ULONG cc = 0;
    // An empty string has no first element to point at, so those rows pass a null text with length
    // 0; the request then ends in the blank after "-Text 0".
    EXPECT_EQ(S_OK, edit->SetTextRange(nullptr, c.mode, c.range, c.length, units.empty() ? nullptr : &units[0], c.query,
                                       name.Out(), &cc));
    EXPECT_EQ("Mod2", Text(name.Get()));
    EXPECT_EQ(8u, cc);
    EXPECT_EQ(c.sent, OnlyRequest());
  }
}

// A null text with length 4 is accepted. The header still says 4, and the request ends with the
// blank after it.
TEST_F(TextRangeTest, SetTextRangeWithoutTextSendsTheHeaderAlone) {
  Bind();
  ctl.Answer(OLESTR("-CC 3"));
  CBstr name;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->SetTextRange(nullptr, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), 4, nullptr,
                                     RobQueryMode_Try, name.Out(), &cc));
  // The answer holds no new module name. That is no error: the call succeeds and the name comes
  // back null, while the count 3 is still read.
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(3u, cc);
  EXPECT_EQ("Set TextRange -InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 4 ", OnlyRequest());
}

// The modes are plain LONG values so that a row can hold numbers outside the enumerations; the
// test casts them at the call.
struct RefusedCase {
  LONG mode;
  LONG query;
  const char* error;
};

TEST_F(TextRangeTest, SetTextRangeRefusesModesOutsideTheirTables) {
  Bind();
  // The first row has both modes wrong and only the query mode is named, which fixes the order of
  // the checks. Query modes 1 and 0 in the last two rows get past that check and reach the one for
  // the replace mode.
  const RefusedCase cases[] = {
      // The query mode is tested first.
      {7, 2, "SetTextRange. Invalid query mode 2:RobKorvoModuleImpl[#]; "},
      {0, -1, "SetTextRange. Invalid query mode -1:RobKorvoModuleImpl[#]; "},
      {3, 1, "SetTextRange. Invalid replace mode 3:RobKorvoModuleImpl[#]; "},
      {-1, 0, "SetTextRange. Invalid replace mode -1:RobKorvoModuleImpl[#]; "},
  };
  ULONG userDef = 0;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.error);
    RobInParams rip = callback.InParams(RobCallType_Sync, ++userDef);
    unsigned short abc[] = {'a', 'b', 'c'};
    CBstr kept(SysAllocString(OLESTR("stale")));  // not the operation's to free
    // name borrows the pointer that kept owns. The call must overwrite it with null and not free
    // it, or kept would release the same string a second time.
    BSTR name = kept.Get();
    ULONG cc = 0;
    EXPECT_EQ(E_INVALIDARG, text->SetTextRange(&rip, static_cast<RobReplaceMode>(c.mode), Range(1, 0, 1, 0), 3, abc,
                                               static_cast<RobQueryMode>(c.query), &name, &cc));
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ(c.error, Error());
  }
  EXPECT_TRUE(ctl.Requests().empty());
  // Each refusal also goes to the caller's callback. userDef counts up from 1, so the fourth
  // answer carries 4 and belongs to the last row.
  ASSERT_EQ(4u, callback.Answers().size());
  EXPECT_EQ(E_INVALIDARG, callback.Answers()[3].result);
  EXPECT_EQ(4u, callback.Answers()[3].userDef);
  EXPECT_EQ("SetTextRange. Invalid replace mode -1:RobKorvoModuleImpl[#]; ", callback.Answers()[3].text);
}

struct SizeCase {
  ULONG length;
  HRESULT hr;
  const char* error;
};

// The size counted is header plus text, and it must be less than the maximum. With 63 characters
// of header, 2736 makes 2799 and passes; 2737 makes 2800, equal to the limit, and is refused.
TEST_F(TextRangeTest, SetTextRangeMustStayBelowTheMaximumMessageSize) {
  ScriptedOptions options;
  options.maxMessageSize = 2800;
  ctl.SetOptions(options);
  Bind();
  // The header for a four-digit length has 63 characters.
  const SizeCase cases[] = {
      {2736, S_OK, "<null>"},
      {2737, kTooLarge, "Text too large for network buffer. req: 2800 available: 2800:RobKorvoModuleImpl[#]; "},
      {2800, kTooLarge, "Text too large for network buffer. req: 2863 available: 2800:RobKorvoModuleImpl[#]; "},
      // A length near 2^32 is no small request: it is counted without wrapping.
      {0xFFFFFFF0u, kTooLarge,
       "Text too large for network buffer. req: 4294967342 available: 2800:RobKorvoModuleImpl[#]; "},
  };
  // The last row claims over four billion characters, yet the buffer has 2800. The refusal
  // therefore has to come before the text is read. Its sum, 4294967342, would wrap to 46 in 32
  // bits and slip under the limit.
  const std::basic_string<unsigned short> body(2800, 'k');
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.length);
    ClearError();
    // An answer is queued only for the row that sends. The refused rows make no request that could
    // use one up.
    if (c.hr == S_OK) ctl.Answer(OLESTR("-CC 1"));
    RobInParams rip = callback.InParams(RobCallType_Sync, c.length);
    CBstr name;
    ULONG cc = 0;
    std::basic_string<unsigned short> textUnits = body;
    EXPECT_EQ(c.hr, text->SetTextRange(&rip, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), c.length, &textUnits[0],
                                       RobQueryMode_Try, name.Out(), &cc));
    EXPECT_EQ(c.error, Error());
    // The requests are copied out before the records are cleared, so the checks below still have
    // them and the next row starts empty.
    const auto requests = ctl.Requests();
    ctl.ClearRecords();
    if (c.hr != S_OK) {
      EXPECT_TRUE(requests.empty());  // a refused request sends nothing
      continue;
    }
    ASSERT_EQ(1u, requests.size());
    // 63 characters of header and 2736 of text. The command words "Set TextRange" are not part of
    // args.
    EXPECT_EQ(2799u, requests[0].args.size());
    EXPECT_EQ("-InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 2736 ",
              Narrow(requests[0].args).substr(0, 63));
  }
  // Only the refusals reached the callback (a success is not delivered).
  EXPECT_EQ(3u, callback.Answers().size());
}

// The request goes out and is answered, but only blanks follow the name's keyword. The class item
// appears twice in the error text: once from the unpacking and once from SetTextRange around it.
TEST_F(TextRangeTest, SetTextRangeUnpackFailureLeavesBothTraceItems) {
  Bind();
  ctl.Answer(OLESTR("-NewModuleName    "));
  unsigned short a[] = {'a'};
  CBstr name;
  ULONG cc = 0;
  EXPECT_EQ(E_FAIL, text->SetTextRange(nullptr, RobReplaceMode_ReplaceText, Range(1, 0, 1, 0), 1, a, RobQueryMode_Try,
                                       name.Out(), &cc));
  EXPECT_EQ("UnpackSetText: Could not read the new module name:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
            Error());
  EXPECT_TRUE(name.IsNull());
  EXPECT_EQ(kNoCC, cc);
}

// The range goes in as the question and comes back as the answer: 9,0 is asked for as the end and
// 3,0 is returned. The header reads start, end, status, change count, so 2 is the end-of-file
// status and 17 the count.
TEST_F(TextRangeTest, GetTextRangeAsksForTheRangeAndTakesTheOneAnswered) {
  Bind();
  ctl.Answer(OLESTR("-Head 1,0;3,0;2;17;MODULE X"));
  RobPosExt range = Range(1, 0, 9, 0);
  RobRetrievalStatus status = RobRetrievalStatus_OK;
  CBstr got;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->GetTextRange(nullptr, &range, &status, got.Out(), &cc));
  EXPECT_EQ("Get TextRange -BegPos 1,0 -EndPos 9,0", OnlyRequest());
  EXPECT_EQ("(1,0)-(3,0)", Show(range));
  EXPECT_EQ(RobRetrievalStatus_EndOfFile, status);
  EXPECT_EQ("MODULE X", Text(got.Get()));
  EXPECT_EQ(17u, cc);

  range = Range(0x80000000u, 0xFFFFFFFFu, 2, 3);
  ctl.Answer(OLESTR("x"));
  // got still holds "MODULE X" and cc holds 17 here, so the checks after this call show that a
  // failed unpack resets both.
  EXPECT_EQ(E_FAIL, text->GetTextRange(nullptr, &range, &status, got.Out(), &cc));
  EXPECT_EQ("Get TextRange -BegPos -2147483648,-1 -EndPos 2,3", OnlyRequest());
  EXPECT_EQ("UnpackGetTextRange. Invalid data header:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  EXPECT_TRUE(got.IsNull());
  EXPECT_EQ(kNoCC, cc);
}

// The three calls fix the order of the checks: a null status pointer first, leaving the outputs
// alone, then the binding, then the range. The last two reset the text and the count.
TEST_F(TextRangeTest, GetTextRangeChecksItsPointers) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 5);
  RobRetrievalStatus status;
  Unset(&status);
  const CBstr kept(SysAllocString(OLESTR("stale")));  // not the operation's to free
  BSTR got = kept.Get();
  ULONG cc = 0;
  RobPosExt range = Range(1, 0, 2, 0);
  EXPECT_EQ(E_POINTER, text->GetTextRange(&rip, &range, nullptr, &got, &cc));
  EXPECT_EQ(kept.Get(), got);
  EXPECT_EQ(E_ABORT, text->GetTextRange(&rip, &range, &status, &got, &cc));
  EXPECT_EQ(nullptr, got);
  EXPECT_EQ(kNoCC, cc);
  // Binding has to wait until here, because the E_ABORT above needs a helper that is not yet
  // bound.
  Bind();
  // A null range is an argument fault, found after the binding.
  cc = 0;
  EXPECT_EQ(E_INVALIDARG, text->GetTextRange(&rip, nullptr, &status, &got, &cc));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(9, Raw(status));  // the status has no preset
  EXPECT_TRUE(ctl.Requests().empty());
  ASSERT_EQ(3u, callback.Answers().size());
  EXPECT_EQ(E_INVALIDARG, callback.Answers()[2].result);
}

// The asynchronous call returns S_OK with the range as asked and the text and count reset. The
// results appear only when the caller passes the answer from its callback to UnpackGetTextRange.
TEST_F(TextRangeTest, AsynchronousGetTextRangeLeavesTheRangeToTheUnpack) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 12);
  ctl.Answer(OLESTR("-Head 4,0;5,2;0;6;ab"));
  RobPosExt range = Range(4, 0, 8, 0);
  // Starts with a value other than the answered one, so the OK seen after the unpack must have
  // been written by it.
  RobRetrievalStatus status = RobRetrievalStatus_BufferFull;
  CBstr got;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->GetTextRange(&rip, &range, &status, got.Out(), &cc));
  EXPECT_EQ("(4,0)-(8,0)", Show(range));
  EXPECT_TRUE(got.IsNull());
  EXPECT_EQ(kNoCC, cc);
  // The answer arrives after the call has returned; both waits must succeed before the first
  // answer may be read.
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  const auto& answer = callback.Answers()[0];
  CAnswerVariant received(Utf16String(answer.raw.Get(), answer.raw.Length()));
  EXPECT_EQ(S_OK, text->UnpackGetTextRange(received.Get(), &range, &status, got.Out(), &cc));
  EXPECT_EQ("(4,0)-(5,2)", Show(range));
  EXPECT_EQ(RobRetrievalStatus_OK, status);
  EXPECT_EQ("ab", Text(got.Get()));
  EXPECT_EQ(6u, cc);
}

// The status is a LONG so that a row can expect values like 7 or the marker 9 that Unset stores.
struct RangeAnswerCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* range;
  LONG status;
  const char* text;
  ULONG cc;
  const char* error;
};

TEST_F(TextRangeTest, UnpackGetTextRangeReadsHeaderAndText) {
  Bind();
  const char* kBadHeader = "UnpackGetTextRange. Invalid data header:RobKorvoModuleImpl[#]; ";
  // With "-Head" the header has four parts, without it three, and each part needs its semicolon:
  // "1,0;3,0;1;abc" is complete, "1,0;3,0;1" is not. Positions are read as signed and the count as
  // unsigned. When the header is bad, the range stays 8,8 and the status 9, but the text and the
  // count are reset.
  const RangeAnswerCase cases[] = {
      {"-Head 1,0;3,0;2;17;MODULE X", S_OK, "(1,0)-(3,0)", 2, "MODULE X", 17, "<null>"},
      // Without "-Head" there is no change count.
      {"1,0;3,0;1;abc", S_OK, "(1,0)-(3,0)", 1, "abc", kNoCC, "<null>"},
      // Everything after the header is text, white space and separators included.
      {"-Head 2,4;2,9;0;5; a;b\r\n", S_OK, "(2,4)-(2,9)", 0, " a;b\r\n", 5, "<null>"},
      {"-Head 1,0;1,0;2;5;", S_OK, "(1,0)-(1,0)", 2, "", 5, "<null>"},
      {"-Head -1,0;3,-2;7;4294967294;x", S_OK, "(-1,0)-(3,-2)", 7, "x", 4294967294u, "<null>"},
      {"-Head x", E_FAIL, "(8,8)-(8,8)", 9, "<null>", kNoCC, kBadHeader},
      // A header needs its closing ";".
      {"-Head 1,0;3,0;2;17", E_FAIL, "(8,8)-(8,8)", 9, "<null>", kNoCC, kBadHeader},
      {"1,0;3,0;1", E_FAIL, "(8,8)-(8,8)", 9, "<null>", kNoCC, kBadHeader},
      {"-Head 1,0;3,0;2;;abc", E_FAIL, "(8,8)-(8,8)", 9, "<null>", kNoCC, kBadHeader},
      {"", E_FAIL, "(8,8)-(8,8)", 9, "<null>", kNoCC, kBadHeader},
      {nullptr, E_FAIL, "(8,8)-(8,8)", 9, "<null>", kNoCC, "UnpackGetTextRange. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const RangeAnswerCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    RobPosExt range = Range(8, 8, 8, 8);
    RobRetrievalStatus status;
    Unset(&status);
    CBstr got;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->UnpackGetTextRange(answer.Get(), &range, &status, got.Out(), &cc));
    EXPECT_EQ(c.range, Show(range));
    EXPECT_EQ(c.status, Raw(status));
    EXPECT_EQ(c.text, Text(got.Get()));
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
  }
  // A null inside the text is kept: the text is everything to the answer's end.
  Utf16String withNull = W("1,0;1,4;0;ab");
  // The null is appended by hand to join the two pieces, which gives five units of text: two
  // letters, the null, two letters.
  withNull.push_back(0);
  withNull += W("cd");
  CAnswerVariant answer(withNull);
  RobPosExt range{};
  RobRetrievalStatus status;
  CBstr got;
  ULONG cc;
  EXPECT_EQ(S_OK, text->UnpackGetTextRange(answer.Get(), &range, &status, got.Out(), &cc));
  EXPECT_EQ(5u, got.Length());
  // A null range is E_POINTER here, whereas GetTextRange answers E_INVALIDARG for it.
  EXPECT_EQ(E_POINTER, text->UnpackGetTextRange(answer.Get(), nullptr, &status, got.Out(), &cc));
  // Long texts are copied in vector steps: every unit arrives, the last
  // ones of a run shorter than a step too, whatever the header's length.
  for (const char* head : {"1,0;1,9;0;", "-Head 12,345;6,7890;1;4711;"}) {
    // 31, 32 and 33 lie on both sides of a multiple of 32, 65 is two such blocks and one unit, and
    // 1000 leaves a rest of 8.
    for (size_t length : {31u, 32u, 33u, 65u, 1000u}) {
      SCOPED_TRACE(std::string(head) + " " + std::to_string(length));
      Utf16String long_text;
      // Neighbouring units differ, and up to 1000 of them no value repeats, so a lost, doubled or
      // shifted unit breaks the comparison.
      for (size_t i = 0; i < length; ++i) long_text.push_back(static_cast<OLECHAR>(0x20 + i % 0x3000));
      CAnswerVariant page(W(head) + long_text);
      CBstr copied;
      EXPECT_EQ(S_OK, text->UnpackGetTextRange(page.Get(), &range, &status, copied.Out(), &cc));
      EXPECT_EQ(long_text, Utf16String(copied.Get(), copied.Length()));
    }
  }
}

}  // namespace
