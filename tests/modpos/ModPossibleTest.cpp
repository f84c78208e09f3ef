// The places where a position can be modified: one retrieval mode, the list
// answer and its enumerator.
#include <string>

#include "tests/modpos/ModPosFixture.h"

namespace {

// Numbers come out as the record holds them, so the places of the answer "2 7 4 7 30 9 4 9 28"
// read "{7,4-7,30}{9,4-9,28}".
std::string Show(const RobPosExt& r) {
  return "{" + std::to_string(r.startPos.line) + "," + std::to_string(r.startPos.col) + "-" +
         std::to_string(r.endPos.line) + "," + std::to_string(r.endPos.col) + "}";
}

// Every place an enumerator holds; "<null>" for no enumerator.
std::string Places(IEnumRobPosExt* places) {
  // No enumerator and an enumerator without places give different texts, so a test can tell a
  // refused answer from a list of none.
  if (places == nullptr) return "<null>";
  std::string all;
  RobPosExt batch[3];
  for (;;) {
    // Zeroed on each round, so a call that fails without setting it adds nothing from the old
    // batch.
    ULONG fetched = 0;
    const HRESULT hr = places->RemNext(3, batch, &fetched);
    // The fetched places are added before the result is looked at. With two places and a batch of
    // three, the one call that brings them need not return S_OK, and they must still count.
    for (ULONG i = 0; i < fetched; ++i) all += Show(batch[i]);
    if (hr != S_OK) break;
  }
  return all.empty() ? "empty" : all;
}

// Order: mark, number of elements, last flag. The cursor is left out; the one test that cares
// checks it by itself.
std::string Show(const RobRetrievalParams& r) {
  return std::to_string(r.mark) + " " + std::to_string(r.noOfElts) + " " + std::to_string(r.bLast);
}

// A record the calls accept, because noOfElts is -1. The other values are there to be recognised:
// an untouched record shows as "55 -1 7", while a list of two places turns it into "0 2 1".
RobRetrievalParams Optimal() {
  RobRetrievalParams r{};
  r.mark = 55;
  for (ULONG i = 0; i < 4; ++i) r.cursor[i] = 100 + i;
  r.noOfElts = -1;
  r.bLast = 7;
  return r;
}

class ModPossibleTest : public ModPosTest {};

// Follows one record through three calls: accepted with -1, refused with the 2 the first answer
// left in it, and accepted again once -1 is put back.
TEST_F(ModPossibleTest, GetModPossibleListsThePlacesOfTheRange) {
  Bind();
  ctl.Answer(OLESTR("2 7 4 7 30 9 4 9 28"));
  RobRetrievalParams retrieval = Optimal();
  ComPtr<IEnumRobPosExt> places;
  ULONG cc = 0;
  EXPECT_EQ(S_OK, modify->GetModPossible(nullptr, kRange, &retrieval, places.Out(), &cc));
  EXPECT_EQ("GET Modpossible -BegPos 7,4 -EndPos 7,30", OnlyRequest());
  EXPECT_EQ("{7,4-7,30}{9,4-9,28}", Places(places.Get()));
  EXPECT_EQ("0 2 1", Show(retrieval));
  EXPECT_EQ(kNoCC, cc);
  // The cursor is the caller's.
  EXPECT_EQ(100u, retrieval.cursor[0]);
  EXPECT_EQ(103u, retrieval.cursor[3]);

  // The count stays in the record: asked again as it is, the mode is refused.
  places.Release();
  // The 2 in the expected message is the number of places from the first answer, not something the
  // test has set.
  ExpectDelivered([&](RobInParams* r) { return modify->GetModPossible(r, kRange, &retrieval, places.Out(), &cc); },
                  E_INVALIDARG,
                  "GetModPossible. Only retrieval mode RetrieveOptimal supported (2):RobKorvoModuleImpl[#]; ");
  EXPECT_EQ(nullptr, places.Get());
  // Only the count has to be put back. The mark of 0 and the last flag of 1 from the first answer
  // do not hinder the next call.
  retrieval.noOfElts = -1;
  ctl.Answer(OLESTR("0"));
  EXPECT_EQ(S_OK, modify->GetModPossible(nullptr, kRange, &retrieval, places.Out(), &cc));
  // A count of zero is a success with an enumerator that holds nothing, not a missing enumerator.
  EXPECT_EQ("empty", Places(places.Get()));
  EXPECT_EQ("0 0 1", Show(retrieval));
}

TEST_F(ModPossibleTest, OnlyTheOptimalModeIsAskedFor) {
  Bind();
  // A positive count, zero and a negative other than -1: -2 shows that being negative is not
  // enough.
  for (LONG asked : {10, 0, -2}) {
    RobRetrievalParams retrieval = Optimal();
    retrieval.noOfElts = asked;
    // A non-null marker that must not be dereferenced. It proves that a refused call clears the
    // caller's pointer itself.
    IEnumRobPosExt* places = reinterpret_cast<IEnumRobPosExt*>(8);
    ULONG cc = 0;
    ExpectDelivered([&](RobInParams* r) { return modify->GetModPossible(r, kRange, &retrieval, &places, &cc); },
                    E_INVALIDARG,
                    "GetModPossible. Only retrieval mode RetrieveOptimal supported (" + std::to_string(asked) +
                        "):RobKorvoModuleImpl[#]; ");
    EXPECT_EQ(nullptr, places);
    EXPECT_EQ(kNoCC, cc);
    // The refused count stays in the record, unlike the two outputs above, which are preset.
    EXPECT_EQ(asked, retrieval.noOfElts);
  }
}

struct ListCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  // As Places writes it: "<null>" for a failure, "empty" for a count of zero.
  const char* places;
  const char* error;
};

// The first number is the count; each place then takes start line, start column, end line and end
// column. What follows the last announced number is ignored, so "1 1 2 3 4 and the rest" would be
// one place.
TEST_F(ModPossibleTest, UnpackModPossibleReadsTheCountAndFourNumbersAPlace) {
  Bind();
  // A sign can begin a number without a space before it, and -1 lands in the unsigned line as
  // 4294967295. An answer with no readable count is an "Invalid variant"; one whose count promises
  // more than follows is "Bad data". With a count of 3, twelve numbers would be needed and eight
  // are there.
  const ListCase cases[] = {
      {"2 7 4 7 30 9 4 9 28", S_OK, "{7,4-7,30}{9,4-9,28}", "<null>"},
      {"1\t1\n2\r3  4 and the rest", S_OK, "{1,2-3,4}", "<null>"},
      {"1 -1 +2 3 4", S_OK, "{4294967295,2-3,4}", "<null>"},
      {"0", S_OK, "empty", "<null>"},
      {"0 garbage", S_OK, "empty", "<null>"},
      // Two places in exactly the sixteen characters they need at least.
      {"2 1 2 3 4 5 6 7 8", S_OK, "{1,2-3,4}{5,6-7,8}", "<null>"},
      {"2+1+2+3+4+5+6+7+8", S_OK, "{1,2-3,4}{5,6-7,8}", "<null>"},
      {"2 7 4 7 30 9 4", E_FAIL, "<null>", "UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; "},
      {"1 7 4 7 x", E_FAIL, "<null>", "UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; "},
      {"3 1 2 3 4 5 6 7 8", E_FAIL, "<null>", "UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; "},
      // Announced counts the answer cannot hold are refused before anything is allocated.
      {"268435456 1 2 3 4", E_FAIL, "<null>", "UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; "},
      {"4294967295", E_FAIL, "<null>", "UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; "},
      {"-1 1 2 3 4", E_FAIL, "<null>", "UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; "},
      {"", E_FAIL, "<null>", "UnpackModPossible. Invalid variant:RobKorvoModuleImpl[#]; "},
      {"two 1 2 3 4", E_FAIL, "<null>", "UnpackModPossible. Invalid variant:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "<null>", "Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    // Without this, the error of the row before could be taken for one of this row, and the
    // successful rows expect none.
    ClearError();
    CAnswerVariant answer(c.answer);
    // A new record for each row, since a success writes the number of places over the -1 the next
    // call needs.
    RobRetrievalParams retrieval = Optimal();
    ComPtr<IEnumRobPosExt> places;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, modify->UnpackModPossible(answer.Get(), &retrieval, places.Out(), &cc));
    EXPECT_EQ(c.places, Places(places.Get()));
    // The list carries no condition code, so even a good answer sets the preset over the 0 from
    // above.
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ(c.error, Error());
    // A failure leaves the retrieval record as it was.
    if (FAILED(c.hr)) {
      EXPECT_EQ("55 -1 7", Show(retrieval));
    }
  }
  // Inside the request the failure gains the request's trace item.
  ctl.Answer(OLESTR("2 7 4 7 30 9 4"));
  RobRetrievalParams retrieval = Optimal();
  ComPtr<IEnumRobPosExt> places;
  ULONG cc = 0;
  // The same cut-off answer as in the table, now through the whole request: one trace item comes
  // from unpacking and a second from the request around it.
  EXPECT_EQ(E_FAIL, modify->GetModPossible(nullptr, kRange, &retrieval, places.Out(), &cc));
  EXPECT_EQ("UnpackModPossible. Bad data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(nullptr, places.Get());
  EXPECT_EQ("55 -1 7", Show(retrieval));
}

// The order shown is null pointers, then binding, then the answer, then the retrieval mode. Each
// step is provoked while a later one would fail too, or before the outputs are touched.
TEST_F(ModPossibleTest, UnpackModPossibleChecksInItsOrder) {
  CAnswerVariant answer("1 1 2 3 4");
  RobRetrievalParams retrieval = Optimal();
  IEnumRobPosExt* places = reinterpret_cast<IEnumRobPosExt*>(8);
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, modify->UnpackModPossible(answer.Get(), nullptr, &places, &cc));
  EXPECT_EQ(E_POINTER, modify->UnpackModPossible(answer.Get(), &retrieval, nullptr, &cc));
  EXPECT_EQ(E_POINTER, modify->UnpackModPossible(answer.Get(), &retrieval, &places, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  // The marker has survived the three null-pointer failures: outputs are preset only after every
  // pointer has been checked.
  EXPECT_EQ(reinterpret_cast<IEnumRobPosExt*>(8), places);
  EXPECT_EQ(E_ABORT, modify->UnpackModPossible(answer.Get(), &retrieval, &places, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  // The unbound helper is noticed after the outputs are preset, so here the marker is gone.
  EXPECT_EQ(nullptr, places);
  EXPECT_EQ(kNoCC, cc);

  Bind();
  // The answer is looked at before the retrieval mode.
  retrieval.noOfElts = 5;
  // Both the answer and the count of 5 are unacceptable now; the E_FAIL below shows which is
  // looked at first.
  CAnswerVariant number(nullptr);
  EXPECT_EQ(E_FAIL, modify->UnpackModPossible(number.Get(), &retrieval, &places, &cc));
  EXPECT_EQ("Empty variant:RobKorvoModuleImpl[#]; ", Error());
  // The same count with a readable answer, so the mode check is reached.
  EXPECT_EQ(E_INVALIDARG, modify->UnpackModPossible(answer.Get(), &retrieval, &places, &cc));
  EXPECT_EQ("UnpackModPossible. Only retrieval mode RetrieveOptimal supported (5):RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(nullptr, places);
  EXPECT_EQ(5, retrieval.noOfElts);
}

// An asynchronous request returns before there is a list. The caller keeps the retrieval record,
// takes the raw answer from the callback and unpacks it with that same record.
TEST_F(ModPossibleTest, AnAsynchronousListIsUnpackedByTheCaller) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 8);
  ctl.Answer(OLESTR("1 3 0 3 12"));
  RobRetrievalParams retrieval = Optimal();
  IEnumRobPosExt* none = reinterpret_cast<IEnumRobPosExt*>(8);
  ULONG cc = 0;
  EXPECT_EQ(S_OK, modify->GetModPossible(&rip, kRange, &retrieval, &none, &cc));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(kNoCC, cc);
  // Untouched, which matters here: the -1 must still be in place when the answer is unpacked
  // below.
  EXPECT_EQ("55 -1 7", Show(retrieval));
  ASSERT_TRUE(ctl.WaitIdle());
  // Asserted, not just expected, because the next line takes the first answer and needs one to be
  // there.
  ASSERT_TRUE(callback.WaitForAnswers(1));
  CAnswerVariant received(Utf16String(callback.Answers()[0].raw.Get(), callback.Answers()[0].raw.Length()));
  ComPtr<IEnumRobPosExt> places;
  EXPECT_EQ(S_OK, modify->UnpackModPossible(received.Get(), &retrieval, places.Out(), &cc));
  EXPECT_EQ("{3,0-3,12}", Places(places.Get()));
  EXPECT_EQ("0 1 1", Show(retrieval));
}

}  // namespace
