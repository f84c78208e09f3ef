// Finding a text: the quoted request, its size limit and the answer.
#include <string>

#include "tests/text/TextFixture.h"

namespace {

// The casts to LONG print both numbers signed, so a position of 0xFFFFFFFF reads as -1. The unpack
// cases rely on this for their "(-1,-1)".
std::string Show(const RobPos& p) {
  return "(" + std::to_string(static_cast<LONG>(p.line)) + "," + std::to_string(static_cast<LONG>(p.col)) + ")";
}

class SearchTextTest : public TextTest {};

struct SearchCase {
  RobPos start;
  const Utf16String* searched;  // nullptr: a null BSTR
  const char* sent;
};

// Each case compares the whole request line. A quote inside the text goes out as it is, so a"b is
// sent as "a"b", and a null BSTR and an empty one give the same empty pair of quotes.
TEST_F(SearchTextTest, SendsTheSearchTextQuotedAndUnescaped) {
  Bind();
  const Utf16String quote = W("a\"b");
  const Utf16String empty;
  Utf16String withNull = W("ab");
  withNull.push_back(0);
  withNull += W("cd");
  const Utf16String spaced = W(" x\ty ");
  const SearchCase cases[] = {
      {{1, 0}, &quote, "Get SearchText -BegPos 1,0 -Text \"a\"b\""},
      {{1, 0}, nullptr, "Get SearchText -BegPos 1,0 -Text \"\""},
      {{1, 0}, &empty, "Get SearchText -BegPos 1,0 -Text \"\""},
      // The search text ends at its first null.
      {{3, 7}, &withNull, "Get SearchText -BegPos 3,7 -Text \"ab\""},
      {{0x80000000u, 0xFFFFFFFFu}, &spaced, "Get SearchText -BegPos -2147483648,-1 -Text \" x\ty \""},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.sent);
    CBstr searched;
    // The explicit length carries the characters behind the embedded null into the BSTR. withNull
    // is handed over with five characters, and the request must still end after ab.
    if (c.searched != nullptr) searched.Assign(c.searched->data(), static_cast<UINT>(c.searched->size()));
    ctl.Answer(OLESTR("12,4 -CC 3"));
    // 9,9 is neither the reset position 0,0 nor any answer used here, so a position the call did
    // not write stays recognizable.
    RobPos found{9, 9};
    ULONG cc = 0;
    EXPECT_EQ(S_OK, text->SearchText(nullptr, c.start, searched.Get(), &found, &cc));
    EXPECT_EQ("(12,4)", Show(found));
    EXPECT_EQ(3u, cc);
    EXPECT_EQ(c.sent, OnlyRequest());
  }
}

TEST_F(SearchTextTest, TheRequestMustStayBelowTheMediumMessageSize) {
  ScriptedOptions options;
  options.mediumMessageSize = 2800;
  // Far above the medium size, so that only the medium limit can refuse the text.
  options.maxMessageSize = 100000;
  ctl.SetOptions(options);
  Bind();
  // The header -BegPos 1,0 -Text " has 19 characters, the closing quote one more.
  RobInParams rip = callback.InParams(RobCallType_Sync, 77);
  // 19 + 2779 + 1 = 2799 characters, one below the limit of 2800, is the longest request that
  // still goes out.
  CBstr fits = Bstr(std::string(2779, 's').c_str());
  ctl.Answer(OLESTR("1,1"));
  RobPos found{};
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->SearchText(&rip, RobPos{1, 0}, fits.Get(), &found, &cc));
  auto requests = ctl.Requests();
  // Without this the first request would still be recorded when the refused call is checked for
  // having sent nothing.
  ctl.ClearRecords();
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(2799u, requests[0].args.size());

  // One character more gives 2800, which equals the limit and is already refused.
  CBstr tooLong = Bstr(std::string(2780, 's').c_str());
  found = RobPos{9, 9};
  EXPECT_EQ(kTooLarge, text->SearchText(&rip, RobPos{1, 0}, tooLong.Get(), &found, &cc));
  EXPECT_EQ("Search text too large for medium network buffer. req: 2800 available: 2800:RobKorvoModuleImpl[#]; ",
            Error());
  // The refusal comes after both out values were preset: the position went from 9,9 to 0,0 and the
  // count to kNoCC.
  EXPECT_EQ("(0,0)", Show(found));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_TRUE(ctl.Requests().empty());
  // Both calls passed the callback, so the single answer also shows that the successful
  // synchronous call delivered nothing.
  ASSERT_EQ(1u, callback.Answers().size());
  EXPECT_EQ(kTooLarge, callback.Answers()[0].result);
  EXPECT_EQ(77u, callback.Answers()[0].userDef);
}

// There is no Bind() here on purpose of the order: the unbound helper would fail every call with
// E_ABORT, so any other result proves that its check runs earlier.
TEST_F(SearchTextTest, ChecksComeInTheirOrder) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 3);
  rip.riid = &IID_IUnknown;
  RobPos found{9, 9};
  ULONG cc = 0;
  CBstr searched = Bstr("x");
  // The callback identity first: refused, not delivered, nothing preset.
  EXPECT_EQ(E_INVALIDARG, text->SearchText(&rip, RobPos{1, 0}, searched.Get(), &found, &cc));
  EXPECT_EQ("(9,9)", Show(found));
  EXPECT_EQ(0u, cc);
  EXPECT_TRUE(callback.Answers().empty());

  // The same rip is used from here on with the accepted identity, so the two failures that follow
  // are delivered to the callback.
  rip.riid = &IID__IRobCallback;
  EXPECT_EQ(E_POINTER, text->SearchText(&rip, RobPos{1, 0}, searched.Get(), nullptr, &cc));
  // Not bound: the count is preset, the position not yet.
  EXPECT_EQ(E_ABORT, text->SearchText(&rip, RobPos{1, 0}, searched.Get(), &found, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ("(9,9)", Show(found));
  EXPECT_EQ(kNoCC, cc);
  // One answer for E_POINTER and one for E_ABORT; the call refused for its callback identity added
  // none.
  EXPECT_EQ(2u, callback.Answers().size());
  EXPECT_TRUE(ctl.Requests().empty());
}

TEST_F(SearchTextTest, AsynchronousSearchLeavesThePresets) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 8);
  ctl.Answer(OLESTR("5,6 -CC 2"));
  CBstr searched = Bstr("MoveL");
  RobPos found{9, 9};
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->SearchText(&rip, RobPos{2, 0}, searched.Get(), &found, &cc));
  // The call itself only presets the out values. The 5,6 of the answer reaches the caller through
  // the callback and UnpackSearchText.
  EXPECT_EQ("(0,0)", Show(found));
  EXPECT_EQ(kNoCC, cc);
  // Both waits must come before Answers()[0] is read, as the answer arrives asynchronously.
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  const auto& answer = callback.Answers()[0];
  CAnswerVariant received(Utf16String(answer.raw.Get(), answer.raw.Length()));
  EXPECT_EQ(S_OK, text->UnpackSearchText(received.Get(), &found, &cc));
  EXPECT_EQ("(5,6)", Show(found));
  EXPECT_EQ(2u, cc);
}

struct FoundCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* found;
  ULONG cc;
  const char* error;
};

// The two out values behave differently on bad data: the count is preset to kNoCC before the
// answer is read, while the position keeps the caller's 9,9. An answer without -CC is valid and
// leaves the count at kNoCC.
TEST_F(SearchTextTest, UnpackSearchTextReadsThePositionAndCount) {
  Bind();
  const FoundCase cases[] = {
      {"12,4 -CC 3", S_OK, "(12,4)", 3, "<null>"},
      {"12,4", S_OK, "(12,4)", kNoCC, "<null>"},
      {"-1,-1", S_OK, "(-1,-1)", kNoCC, "<null>"},
      {"12", E_FAIL, "(9,9)", kNoCC, "UnpackSearchText. Invalid data 12:RobKorvoModuleImpl[#]; "},
      {"-CC 3", E_FAIL, "(9,9)", kNoCC, "UnpackSearchText. Invalid data -CC 3:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "(9,9)", kNoCC, "UnpackSearchText. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const FoundCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    // The successful cases expect "<null>", so an error text left by an earlier case must not
    // remain.
    ClearError();
    CAnswerVariant answer(c.answer);
    RobPos found{9, 9};
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->UnpackSearchText(answer.Get(), &found, &cc));
    EXPECT_EQ(c.found, Show(found));
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
  }
  // Inside the request the failure gains the request's trace item.
  ctl.Answer(OLESTR("none"));
  CBstr searched = Bstr("x");
  RobPos found{};
  ULONG cc = 0;
  EXPECT_EQ(E_FAIL, text->SearchText(nullptr, RobPos{1, 0}, searched.Get(), &found, &cc));
  EXPECT_EQ("UnpackSearchText. Invalid data none:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
}

}  // namespace
