// Routine arguments: the paging request, the list header that stays set, the
// element formats in both element versions, the announced count checked
// before anything is allocated, and the enumerator handed out.
#include <string>
#include <vector>

#include "base/records/RecordOwners.h"
#include "base/wire/Scanner.h"
#include "structure/RoutineArguments.h"
#include "tests/structure/StructureFixture.h"

namespace {

// The header's numbers are 2 elements, the last-page flag 1, the mark 1 and the change count 57.
// The tag [2] announces elements of eight numbers and words: parNo, altNo, the range, type, data
// type, lstnum and lstlen.
constexpr const char* kExample =
    "-noelts,all,mark,cc 2,1,1,57 [2] 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34 string 0 0";

std::string ShowArg(const RobArgument& a) {
  return std::to_string(a.parNo) + "/" + std::to_string(a.altNo) + Show(a.range);
}
std::string ShowArg(const RobArgument2& a) {
  return std::to_string(a.parNo) + "/" + std::to_string(a.altNo) + Show(a.range) + " t" + std::to_string(Raw(a.type)) +
         " " + Narrow(a.dattyp) + " " + std::to_string(a.lstnum) + "/" + std::to_string(a.lstlen);
}

// Every element the enumerator hands out, "; "-separated; frees them.
template <class Enum, class Element>
std::string ReadAll(Enum* e) {
  if (e == nullptr) return "<no enumerator>";
  std::string out;
  Element a{};
  ULONG fetched = 0;
  while (e->RemNext(1, &a, &fetched) == S_OK && fetched == 1) {
    out += (out.empty() ? "" : "; ") + ShowArg(a);
    CRecordTraits<Element>::Free(a);
  }
  return out;
}

// The flag is printed as a number, so the 7 set by Paging() can be told from a real 0 or 1.
std::string ShowPaging(const RobRetrievalParams& r) {
  return "mark " + std::to_string(r.mark) + " n " + std::to_string(r.noOfElts) + " last " + std::to_string(r.bLast);
}

// Fills every field with something recognisable: 7 is no value the reader writes to bLast, and the
// cursor words show whether they were touched.
RobRetrievalParams Paging(ULONG mark, LONG count) {
  RobRetrievalParams r{};
  r.mark = mark;
  r.noOfElts = count;
  r.bLast = 7;
  for (ULONG& w : r.cursor) w = 0xC0DE;
  return r;
}

class RoutineArgumentsTest : public StructureTest {};

TEST_F(RoutineArgumentsTest, TheExampleReadsInBothVersions) {
  Bind();
  {
    ctl.Answer(W(kExample));
    RobRetrievalParams r = Paging(0, 10);
    ComPtr<IEnumRobArgument> e;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, object->GetRoutineArguments(nullptr, RobPos{20, 6}, &r, e.Out(), &cc));
    EXPECT_EQ("Get RoutineArguments -pos {20,6} -number 0 -count 10", OnlyRequest());
    // The reader stores the header's mark plus one, here 1 + 1 = 2, which is the number of the
    // next element to ask for. noOfElts changes its meaning from the count wanted (10) to the
    // count received (2).
    EXPECT_EQ("mark 2 n 2 last 1", ShowPaging(r));
    EXPECT_EQ(0xC0DEu, r.cursor[3]);
    EXPECT_EQ(57u, cc);
    // The outer parentheses are needed because the macro would otherwise split its argument at the
    // comma between the template arguments.
    EXPECT_EQ("1/0{20,12-20,16}; 2/0{20,18-20,25}", (ReadAll<IEnumRobArgument, RobArgument>(e.Get())));
  }
  {
    ctl.Answer(W(kExample));
    // The mark is unsigned but is sent as a signed number, so 0xFFFFFFFF goes out as -1. The count
    // -1 is sent unchanged.
    RobRetrievalParams r = Paging(0xFFFFFFFFu, -1);
    ComPtr<IEnumRobArgument2> e;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, object->GetRoutineArguments2(nullptr, RobPos{20, 6}, &r, e.Out(), &cc));
    EXPECT_EQ("Get RoutineArguments -pos {20,6} -number -1 -count -1", OnlyRequest());
    EXPECT_EQ("1/0{20,12-20,16} t35 num 0/0; 2/0{20,18-20,25} t34 string 0/0",
              (ReadAll<IEnumRobArgument2, RobArgument2>(e.Get())));
  }
}

// One answer with what it leaves in the paging record and the count, and the elements as each of
// the two versions shows them.
struct ListCase {
  const char* answer;
  HRESULT hr;
  const char* paging;  // after the call
  ULONG cc;
  const char* first;   // elements through IEnumRobArgument
  const char* second;  // through IEnumRobArgument2
};

TEST_F(RoutineArgumentsTest, UnpacksReadTheHeaderTheTagAndTheElements) {
  Bind();
  const char* const kUntouchedPaging = "mark 9 n 9 last 7";
  const std::string longWord = "-noelts,all,mark,cc 1,0,0,3 [2] 1 0 {1,1,1,2} 35 " + std::string(500, 'w') + " 0 0";
  const std::string longestWord = "-noelts,all,mark,cc 1,0,0,3 [2] 1 0 {1,1,1,2} 35 " + std::string(499, 'w') + " 0 0";
  const std::string longestShown = "1/0{1,1-1,2} t35 " + std::string(499, 'w') + " 0/0";
  const ListCase cases[] = {
      {"-noelts,all,mark,cc 0,1,0,12", S_OK, "mark 1 n 0 last 1", 12, "", ""},
      {"-noelts,all,mark,cc 0,0,9,12   ", S_OK, "mark 10 n 0 last 0", 12, "", ""},
      // Format 0, also as a tag: RobArgument2 gets zeros and a null data type.
      {"-noelts,all,mark,cc 1,1,0,4 3 1 {5,2,5,9}", S_OK, "mark 1 n 1 last 1", 4, "3/1{5,2-5,9}",
       "3/1{5,2-5,9} t0 <null> 0/0"},
      {"-noelts,all,mark,cc 1,1,0,4 [0] 3 1 {5,2,5,9} trailing", S_OK, "mark 1 n 1 last 1", 4, "3/1{5,2-5,9}",
       "3/1{5,2-5,9} t0 <null> 0/0"},
      {"-noelts,all,mark,cc 1,-2,0,-1\n[2]\t-3 -1 { 5, 2, 5, 9}\n33 x 4294967295 -1", S_OK, "mark 1 n 1 last 1",
       0xFFFFFFFFu, "-3/-1{5,2-5,9}", "-3/-1{5,2-5,9} t33 x 4294967295/4294967295"},
      {longestWord.c_str(), S_OK, "mark 1 n 1 last 0", 3, "1/0{1,1-1,2}", longestShown.c_str()},
      // Refused after the header: the header's values stay.
      {longWord.c_str(), E_FAIL, "mark 1 n 1 last 0", 3, "<no enumerator>", "<no enumerator>"},
      {"-noelts,all,mark,cc 3,1,0,5 1 0 {1,1,1,2} 2 0 {1,3,1,4} ", E_FAIL, "mark 1 n 3 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      {"-noelts,all,mark,cc 1,1,0,5 [x] 1 0 {1,1,1,2}", E_FAIL, "mark 1 n 1 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      {"-noelts,all,mark,cc 1,1,0,5 [1] 1 0 {1,1,1,2}", E_FAIL, "mark 1 n 1 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      {"-noelts,all,mark,cc 1,1,0,5 [3] 1 0 {1,1,1,2} 2 x 0 0", E_FAIL, "mark 1 n 1 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      {"-noelts,all,mark,cc 1,1,0,5 [2] 1 0 {1,1,1,2} 2 x 0", E_FAIL, "mark 1 n 1 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      {"-noelts,all,mark,cc 1,1,0,5 1 0 {1,1,1,2", E_FAIL, "mark 1 n 1 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      // Four billion elements announced in a few characters: refused before
      // anything is allocated.
      {"-noelts,all,mark,cc 50000000,1,0,5 1 0 {1,1,1,2}", E_FAIL, "mark 1 n 50000000 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      {"-noelts,all,mark,cc 2,1,0,5 1 0 {1,1,1,2}", E_FAIL, "mark 1 n 2 last 1", 5, "<no enumerator>",
       "<no enumerator>"},
      // Not a header: nothing is set.
      {"-noelts,all,mark 1,1,0,5", E_FAIL, kUntouchedPaging, kNoCC, "<no enumerator>", "<no enumerator>"},
      {"-noelts,all,mark,cc 1,1,0", E_FAIL, kUntouchedPaging, kNoCC, "<no enumerator>", "<no enumerator>"},
      {" -noelts,all,mark,cc 0,1,0,5", E_FAIL, kUntouchedPaging, kNoCC, "<no enumerator>", "<no enumerator>"},
      {"", E_FAIL, kUntouchedPaging, kNoCC, "<no enumerator>", "<no enumerator>"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(std::string(c.answer).substr(0, 80));
    for (const bool second : {false, true}) {
      ClearError();
      CAnswerVariant answer(c.answer);
      RobRetrievalParams r = Paging(9, 9);
      ULONG cc = 5;
      HRESULT hr;
      std::string elements;
      if (second) {
        IEnumRobArgument2* e = reinterpret_cast<IEnumRobArgument2*>(1);
        hr = object->UnpackRoutineArguments2(answer.Get(), &r, &e, &cc);
        elements = ReadAll<IEnumRobArgument2, RobArgument2>(e);
        ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
      } else {
        IEnumRobArgument* e = reinterpret_cast<IEnumRobArgument*>(1);
        hr = object->UnpackRoutineArguments(answer.Get(), &r, &e, &cc);
        elements = ReadAll<IEnumRobArgument, RobArgument>(e);
        ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
      }
      EXPECT_EQ(c.hr, hr);
      EXPECT_EQ(c.paging, ShowPaging(r));
      EXPECT_EQ(c.cc, cc);
      EXPECT_EQ(second ? c.second : c.first, elements);
      const std::string invalid = second ? "UnpackRoutineArguments2. Invalid data:RobKorvoModuleImpl[#]; "
                                         : "UnpackRoutineArguments. Invalid data:RobKorvoModuleImpl[#]; ";
      EXPECT_EQ(c.hr == S_OK ? "<null>" : invalid, Error());
    }
  }
}

// A format-2 element is read in one pass when it is written plainly, and by
// the scanner otherwise; both give the scanner's record and stop where it
// stops. The scanner is the reference here, read with the element's format.
TEST(RoutineArgumentElement, EveryWayOfWritingAnElementReadsAsTheScannerReadsIt) {
  const char* const kElements[] = {
      "1 0 {20,12,20,16} 35 num 0 0",
      "1 0 {20,12,20,16} 35 num 0 0 2",
      "1 0 {20,12,20,16} 35 num 0 0\t\t2",
      "1  0 {20,12,20,16} 35 num 0 0",
      "-1 +0 {20,12,20,16} 35 num 7 -1",
      "1 0 {20,12,20,16}\t35 num 0 0",
      "1234567890 0 {20,12,4294967295,16} 35 num 99999999999 0",
      "123456789 0 {20,12,20,16} 35 num 0 0",
      "1 0 {20,12,20,16} 35 n\xe4m 0 0",
      "1 0 {20,12,20,16} 35 num 0 0x",
      "1 0 {20,12,20,16} 35 num 0",
      "1 0 {20,12,20,16} 35 num",
      "1 0 {20,12,20,16 35 num 0 0",
      "1 0 {20,12,20,16} 35  num  0  0  ",
  };
  for (const char* element : kElements) {
    const std::string text = element;
    SCOPED_TRACE(text);
    Utf16String wide;
    for (char c : text) wide.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(c)));
    WireCursor<OLECHAR> read(wide);
    CArgumentRecord got;
    const bool ok = ParseArgumentRecord(read, 2, got);

    WireCursor<OLECHAR> scanned(wide);
    CArgumentRecord want;
    RobPosExt& r = want.range;
    const bool scannedOk = WireScan(scanned, OLESTR("%d %d {%d,%d,%d,%d} %d %s %ld %ld "), &want.parNo, &want.altNo,
                                    &r.startPos.line, &r.startPos.col, &r.endPos.line, &r.endPos.col, &want.type,
                                    &want.dattyp, &want.lstnum, &want.lstlen) == 10;
    ASSERT_EQ(scannedOk, ok);
    if (!ok) continue;
    EXPECT_EQ(scanned.Position(), read.Position());
    EXPECT_EQ(
        std::vector<LONG>({want.parNo, want.altNo, LONG(r.startPos.line), LONG(r.startPos.col), LONG(r.endPos.line),
                           LONG(r.endPos.col), want.type, LONG(want.lstnum), LONG(want.lstlen)}),
        std::vector<LONG>({got.parNo, got.altNo, LONG(got.range.startPos.line), LONG(got.range.startPos.col),
                           LONG(got.range.endPos.line), LONG(got.range.endPos.col), got.type, LONG(got.lstnum),
                           LONG(got.lstlen)}));
    EXPECT_TRUE(want.dattyp == got.dattyp);
  }
}

TEST_F(RoutineArgumentsTest, ACountWhoseArrayCannotBeSizedIsOutOfMemory) {
  Bind();
  // Four billion elements of 24 or 40 bytes overflow 32 bits.
  CAnswerVariant answer("-noelts,all,mark,cc 4000000000,1,0,5 1 0 {1,1,1,2}");
  RobRetrievalParams r = Paging(0, 10);
  ULONG cc = 0;
  ComPtr<IEnumRobArgument> e;
  // Here 4000000000 * 24 is 96000000000, far beyond 4294967295. The size is checked before the
  // text is compared with the count: 50000000 elements, whose size still fits, give E_FAIL
  // instead.
  EXPECT_EQ(E_OUTOFMEMORY, object->UnpackRoutineArguments(answer.Get(), &r, e.Out(), &cc));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  ComPtr<IEnumRobArgument2> e2;
  EXPECT_EQ(E_OUTOFMEMORY, object->UnpackRoutineArguments2(answer.Get(), &r, e2.Out(), &cc));
  EXPECT_FALSE(e2);
  // The header had been read by then, so the caller sees its change count and paging values
  // although no list could be made.
  EXPECT_EQ(5u, cc);
  // noOfElts is a signed 32-bit number: 4000000000 - 4294967296 = -294967296.
  EXPECT_EQ("mark 1 n -294967296 last 1", ShowPaging(r));
}

TEST_F(RoutineArgumentsTest, ChecksComeInTheirOrder) {
  RobInParams rip = callback.InParams(RobCallType_Sync, 6);
  RobRetrievalParams r = Paging(0, 10);
  // The invalid pointer shows at which step the out pointer is cleared.
  IEnumRobArgument2* e = reinterpret_cast<IEnumRobArgument2*>(1);
  ULONG cc = 5;
  EXPECT_EQ(E_POINTER, object->GetRoutineArguments2(&rip, RobPos{1, 1}, nullptr, &e, &cc));
  EXPECT_EQ(E_POINTER, object->GetRoutineArguments(&rip, RobPos{1, 1}, &r, nullptr, &cc));
  // The null checks come first and leave the other out values alone, so the enumerator pointer is
  // not yet cleared.
  EXPECT_EQ(reinterpret_cast<IEnumRobArgument2*>(1), e);
  // Clearing the pointer and presetting the count come next, before the missing binding is
  // noticed. Both are therefore done although the call fails.
  EXPECT_EQ(E_ABORT, object->GetRoutineArguments2(&rip, RobPos{1, 1}, &r, &e, &cc));
  EXPECT_EQ(nullptr, e);
  EXPECT_EQ(kNoCC, cc);
  // These requests deliver all three failures to the callback, the two for null pointers included.
  EXPECT_EQ("80004003,80004003,80004004", Heard());
  CAnswerVariant answer("-noelts,all,mark,cc 0,1,0,12");
  cc = 5;
  EXPECT_EQ(E_POINTER, object->UnpackRoutineArguments2(answer.Get(), &r, &e, nullptr));
  EXPECT_EQ(E_ABORT, object->UnpackRoutineArguments2(answer.Get(), &r, &e, &cc));
  // The unpack presets the count before it checks the binding, so the 5 set above is gone.
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  Bind();
  CAnswerVariant notText(nullptr);
  EXPECT_EQ(E_FAIL, object->UnpackRoutineArguments2(notText.Get(), &r, &e, &cc));
  EXPECT_EQ("UnpackRoutineArguments2. Empty variant:RobKorvoModuleImpl[#]; ", Error());
  IEnumRobArgument* e1 = nullptr;
  EXPECT_EQ(E_FAIL, object->UnpackRoutineArguments(notText.Get(), &r, &e1, &cc));
  EXPECT_EQ("UnpackRoutineArguments. Empty variant:RobKorvoModuleImpl[#]; ", Error());
  // None of the failures so far got as far as a header, so the paging record is still the one from
  // the start.
  EXPECT_EQ("mark 0 n 10 last 7", ShowPaging(r));
  // Inside the request a reading failure gets the request's trace item.
  ctl.Answer(OLESTR("-noelts,all,mark,cc 3,1,0,5"));
  EXPECT_EQ(E_FAIL, object->GetRoutineArguments(nullptr, RobPos{1, 1}, &r, &e1, &cc));
  EXPECT_EQ("UnpackRoutineArguments. Invalid data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(nullptr, e1);
  // The 5 is the header's change count: three elements were announced and none sent, so the
  // reading failed only after the header was stored.
  EXPECT_EQ(5u, cc);
}

TEST_F(RoutineArgumentsTest, PagingThroughAListAsynchronously) {
  Bind();
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 3);
  RobRetrievalParams r = Paging(0, 1);
  const char* const pages[] = {"-noelts,all,mark,cc 1,0,0,8 [2] 1 0 {2,1,2,3} 35 num 0 0",
                               "-noelts,all,mark,cc 1,1,1,8 [2] 2 0 {2,5,2,9} 34 string 0 0"};
  std::vector<std::string> read;
  for (const char* page : pages) {
    ctl.Answer(W(page));
    IEnumRobArgument2* e = reinterpret_cast<IEnumRobArgument2*>(1);
    ULONG cc = 0;
    ASSERT_EQ(S_OK, object->GetRoutineArguments2(&rip, RobPos{2, 0}, &r, &e, &cc));
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(kNoCC, cc);
    ASSERT_TRUE(ctl.WaitIdle());
    ASSERT_TRUE(callback.WaitForAnswers(read.size() + 1));
    const auto& heard = callback.Answers().back();
    CAnswerVariant received(Utf16String(heard.raw.Get(), heard.raw.Length()));
    ASSERT_EQ(S_OK, object->UnpackRoutineArguments2(received.Get(), &r, &e, &cc));
    read.push_back(ReadAll<IEnumRobArgument2, RobArgument2>(e));
    ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
    EXPECT_EQ(8u, cc);
  }
  const auto requests = ctl.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ("-pos {2,0} -number 0 -count 1", Narrow(requests[0].args));
  EXPECT_EQ("-pos {2,0} -number 1 -count 1", Narrow(requests[1].args));
  EXPECT_EQ("mark 2 n 1 last 1", ShowPaging(r));
  EXPECT_EQ("2/0{2,5-2,9} t34 string 0/0", read[1]);
}

}  // namespace

namespace {

// The list an enumerator keeps for UnpackRoutineArguments2 is refused or
// accepted as the array reader refuses or accepts it, with the same
// HRESULT, and makes, skips to and reads back the same elements: numbers
// that take several bytes or wrap, data types as bytes and as 16-bit units,
// format 0 read into RobArgument2.
TEST(RoutineArgumentList, KeptElementsAreWhatTheArrayReaderReads) {
  const std::u16string kWide = u"p\u0101th";
  const std::u16string answers[] = {
      u"[2] 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34 string 0 0",
      u"[2] -1 +0 {1,2,4294967295,16} 35 robtarget 99999999999 7 1234567890 0 {0,0,0,0} 0 a 0 -1",
      u"[2] 1 0 {20,12,20,16} 35 " + kWide + u" 0 0 2 0 {1,1,1,1} 1 " + std::u16string(300, u'x') + u" 5 6",
      u"1 0 {20,12,20,16} 2 0 {20,18,20,25} ",
      u"[0] 1 0 {20,12,20,16} 2 0 {20,18,20,25}",
      u"[2] 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34",
      u"[3] 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34 string 0 0",
      u"[2 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34 string 0 0",
  };
  for (const std::u16string& text : answers) {
    const Utf16String answer(text.begin(), text.end());
    SCOPED_TRACE(Narrow(answer.data(), answer.size()));
    CRobEnumArray<RobArgument2> elements;
    const HRESULT arrayHr = ReadArgumentElements(answer, 0, 2, elements).Hr();
    CRobElementSource<RobArgument2>* source = nullptr;
    const HRESULT listHr = ReadArgumentList(answer, 0, 2, &source).Hr();
    EXPECT_EQ(listHr, arrayHr);
    if (FAILED(listHr)) {
      EXPECT_EQ(nullptr, source);
      continue;
    }
    ASSERT_NE(nullptr, source);
    ASSERT_EQ(2u, source->Count());
    size_t at = source->First();
    for (ULONG i = 0; i < 2; ++i) {
      RobArgument2 made{};
      const size_t after = source->After(at);
      ASSERT_EQ(S_OK, source->Make(at, made, &at));
      EXPECT_EQ(after, at);
      EXPECT_EQ(ShowArg(elements[i]), ShowArg(made));
      EXPECT_EQ(BstrView(elements[i].dattyp), BstrView(made.dattyp));
      CRecordTraits<RobArgument2>::Free(made);
    }
    source->Release();
  }
}

}  // namespace
