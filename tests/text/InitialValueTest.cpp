// Initial values: the three requests, the paged list, one value and setting
// one, through the scripted controller.
#include <functional>
#include <string>

#include "base/records/RecordOwners.h"
#include "tests/text/TextFixture.h"

namespace {

// Checks the initial-value operations by comparing request texts, out values and error texts as
// strings. The request tests queue an answer on the scripted controller, make the call and then
// look at what was sent; the unpack tests hand an answer straight to the unpack method as a
// VARIANT. The helpers at the top turn ranges, records, lists and page data into one line each,
// and showing a record also frees it, so it can be shown only once. Tests bind the helper first,
// except the one that checks calls without a binding.
std::string Show(const RobPosExt& r) {
  return "{" + std::to_string(static_cast<LONG>(r.startPos.line)) + "," +
         std::to_string(static_cast<LONG>(r.startPos.col)) + "," + std::to_string(static_cast<LONG>(r.endPos.line)) +
         "," + std::to_string(static_cast<LONG>(r.endPos.col)) + "}";
}

// "index=[value]#seq/size{range}" and the next; frees what it fetched.
std::string Show(RobInitValue& v) {
  // The text is built before the strings it reads are freed.
  const std::string shown = Text(v.index) + "=[" + Text(v.value) + "]#" + std::to_string(v.seq_no) + "/" +
                            std::to_string(v.size) + Show(v.range);
  CRecordTraits<RobInitValue>::Free(v);
  // ReadAll hands the same record to RemNext again, so it must not keep pointers to freed strings.
  v.value = v.index = nullptr;
  return shown;
}

// Fetches one record at a time until RemNext reports anything but S_OK with one element. A missing
// enumerator shows as "<no enum>" and an empty one as "", so the tests can tell a failure from an
// empty page. Reading moves the enumerator to its end, so a list is read once.
std::string ReadAll(IEnumRobInitValue* values) {
  if (values == nullptr) return "<no enum>";
  std::string all;
  RobInitValue v{};
  ULONG fetched = 0;
  while (values->RemNext(1, &v, &fetched) == S_OK && fetched == 1) all += Show(v) + " ";
  return all;
}

// bLast is shown as a number, so that a flag other than 0 or 1 would be noticed.
std::string ShowRetrieval(const RobRetrievalParams& r) {
  return std::to_string(r.noOfElts) + "," + std::to_string(r.bLast) + "," + std::to_string(r.mark);
}

class InitialValueTest : public TextTest {};

// The index is appended to the symbol only when mark is 0: "S" with "{2}" gives "S{2}" at mark 0
// but plain "S" at mark 10. An empty index and a null one both leave the symbol alone.
TEST_F(InitialValueTest, RequestsNameTheSymbolAndNarrowOnlyTheFirstPageByIndex) {
  Bind();
  struct Case {
    const char* url;
    const char* index;  // nullptr: a null BSTR
    // Sent as a signed number, so 0xFFFFFFFF goes out as -1; being nonzero, it also drops the
    // index "{1}".
    ULONG mark;
    LONG count;
    // Null for the long URL, whose expected request is put together in the loop.
    const char* sent;
  };
  // 331 characters in all. The table keeps a pointer into this string, so it must live as long as
  // the table.
  const std::string longUrl = "/ctrl1/KORVO/T_ROB1/MainModule/" + std::string(300, 'd');
  const Case cases[] = {
      {"S", "{2}", 0, 10, "Get InitialValues -symbol S{2} -number 0 -count 10"},
      {"S", "{2}", 10, 10, "Get InitialValues -symbol S -number 10 -count 10"},
      {"S", "", 0, -1, "Get InitialValues -symbol S -number 0 -count -1"},
      {"S", nullptr, 0, 5, "Get InitialValues -symbol S -number 0 -count 5"},
      {"", "{1}", 0xFFFFFFFF, 1, "Get InitialValues -symbol  -number -1 -count 1"},
      // No 299-character room: a long URL goes whole.
      {longUrl.c_str(), "{1,2}", 0, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent != nullptr ? c.sent : "long URL");
    CBstr url = Bstr(c.url);
    CBstr index = c.index != nullptr ? Bstr(c.index) : CBstr();
    // Made anew for each case, because the call overwrites it with the answer's header.
    RobRetrievalParams retrieval{};
    retrieval.mark = c.mark;
    retrieval.noOfElts = c.count;
    // The shortest useful answer: no elements, all delivered, mark 0 and change count 7. The call
    // succeeds without any element to parse.
    ctl.Answer(OLESTR("-noelts,all,mark,cc 0,1,0,7"));
    ComPtr<IEnumRobInitValue> values;
    ULONG cc = 0;
    EXPECT_EQ(S_OK, text->GetInitialValues(nullptr, url.Get(), index.Get(), &retrieval, values.Out(), &cc));
    const std::string sent =
        c.sent != nullptr ? c.sent : "Get InitialValues -symbol " + longUrl + "{1,2} -number 0 -count 3";
    EXPECT_EQ(sent, OnlyRequest());
    EXPECT_EQ(7u, cc);
  }

  CBstr url = Bstr("S");
  CBstr index = Bstr("{2}");
  CBstr value = Bstr("[1, 2]");
  RobInitValue got{};
  ULONG cc = 0;
  ctl.Answer(OLESTR("{3,10,3,11} {2} 1 1 1 5"));
  EXPECT_EQ(S_OK, text->GetInitialValue(nullptr, url.Get(), index.Get(), &got, &cc));
  EXPECT_EQ("Get InitialValue -symbol S{2}", OnlyRequest());
  EXPECT_EQ("{2}=[5]#1/1{3,10,3,11}", Show(got));
  ctl.Answer(OLESTR("-CC 12"));
  EXPECT_EQ(S_OK, text->SetInitialValue(nullptr, url.Get(), nullptr, value.Get(), &cc));
  EXPECT_EQ("Set InitialValue -symbol S [1, 2]", OnlyRequest());
  EXPECT_EQ(12u, cc);
  // An answer without -CC still counts as success; the count then becomes kNoCC instead of keeping
  // the 12 of the call before.
  ctl.Answer(OLESTR("done"));
  // A null value is sent as empty text, which leaves the blank after the symbol at the end of the
  // request.
  EXPECT_EQ(S_OK, text->SetInitialValue(nullptr, url.Get(), index.Get(), nullptr, &cc));
  EXPECT_EQ("Set InitialValue -symbol S{2} ", OnlyRequest());
  EXPECT_EQ(kNoCC, cc);
}

// A null URL and an empty one are refused alike, with the count preset and nothing sent.
TEST_F(InitialValueTest, SettingWithoutASymbolIsRefusedBeforeSending) {
  Bind();
  CBstr empty = Bstr("");
  CBstr value = Bstr("5");
  for (BSTR url : {static_cast<BSTR>(nullptr), empty.Get()}) {
    RobInParams rip = callback.InParams(RobCallType_Sync, 41);
    ULONG cc = 0;
    EXPECT_EQ(E_INVALIDARG, text->SetInitialValue(&rip, url, nullptr, value.Get(), &cc));
    EXPECT_EQ("SetInitiaValue. SymbolURL empty:RobKorvoModuleImpl[#]; ", Error());
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ("", OnlyRequest());
  }
  // Delivered to the callback too.
  ASSERT_EQ(2u, callback.Answers().size());
  // Entry 1 belongs to the second pass, the empty URL; the size check above makes the index valid.
  // The 41 given to InParams comes back as userDef, which ties the failure to its request.
  EXPECT_EQ(E_INVALIDARG, callback.Answers()[1].result);
  EXPECT_EQ(41u, callback.Answers()[1].userDef);
}

// The helper is deliberately not bound here. The null-pointer calls still return E_POINTER rather
// than E_ABORT, so the out pointers are checked before the binding.
TEST_F(InitialValueTest, EveryOperationNeedsTheBindingAndItsOutPointers) {
  CBstr url = Bstr("S");
  CAnswerVariant answer("-CC 1");
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobInitValue> values;
  RobInitValue got{};
  ULONG cc = 0;
  EXPECT_EQ(E_POINTER, text->GetInitialValues(nullptr, url.Get(), nullptr, nullptr, values.Out(), &cc));
  EXPECT_EQ(E_POINTER, text->GetInitialValues(nullptr, url.Get(), nullptr, &retrieval, nullptr, &cc));
  EXPECT_EQ(E_POINTER, text->GetInitialValue(nullptr, url.Get(), nullptr, nullptr, &cc));
  EXPECT_EQ(E_POINTER, text->SetInitialValue(nullptr, url.Get(), nullptr, nullptr, nullptr));
  EXPECT_EQ(E_POINTER, text->UnpackInitialValues(answer.Get(), &retrieval, values.Out(), nullptr));
  EXPECT_EQ(E_POINTER, text->UnpackInitialValue(answer.Get(), nullptr, &cc));
  EXPECT_EQ(E_POINTER, text->UnpackSetInitialValue(answer.Get(), nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());

  const std::string notBound = "Helper used before Initialized:RobKorvoModuleImpl[#]; ";
  // Both the requests and the unpacks are listed, because reading an answer needs the binding as
  // much as sending does. Their out pointers are all valid, so only the missing binding can stop
  // them.
  const std::function<HRESULT()> calls[] = {
      [&] { return text->GetInitialValues(nullptr, url.Get(), nullptr, &retrieval, values.Out(), &cc); },
      [&] { return text->UnpackInitialValues(answer.Get(), &retrieval, values.Out(), &cc); },
      [&] { return text->GetInitialValue(nullptr, url.Get(), nullptr, &got, &cc); },
      [&] { return text->UnpackInitialValue(answer.Get(), &got, &cc); },
      [&] { return text->SetInitialValue(nullptr, url.Get(), nullptr, nullptr, &cc); },
      [&] { return text->UnpackSetInitialValue(answer.Get(), &cc); },
  };
  for (const auto& call : calls) {
    // Starts at a value other than kNoCC, so that the check below proves the call wrote the
    // preset.
    cc = 0;
    // Without this, the error text of the previous call could satisfy the check.
    ClearError();
    EXPECT_EQ(E_ABORT, call());
    EXPECT_EQ(notBound, Error());
    EXPECT_EQ(kNoCC, cc);
  }
  EXPECT_EQ("", OnlyRequest());
}

// One answer and all that unpacking it should leave behind. The values column is in ReadAll's
// form, and "<null>" as error means that no error text was set.
struct ListCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  const char* retrieval;  // noOfElts,bLast,mark after the call
  ULONG cc;
  const char* values;
  const char* error;
};

// After the header come the elements, each with range, index, seq_no, size, length and value. In
// "{1} 0 0 9 {a, b}; c" the length 9 covers the whole of "{a, b}; c", so the semicolon inside does
// not end the element. The header is stored before the elements are read, which is why a bad
// element still leaves the new page data and count with the caller but no enumerator.
TEST_F(InitialValueTest, UnpackInitialValuesReadsEachValueByItsLength) {
  Bind();
  const std::string index79 = std::string(79, 'i');
  const std::string index80 = std::string(80, 'i');
  // 79 characters is the longest index accepted; the next string has one more.
  const std::string with79 = "-noelts,all,mark,cc 1,0,1,3 {1,1,1,2} " + index79 + " 4 5 1 x";
  const std::string with80 = "-noelts,all,mark,cc 1,0,1,3 {1,1,1,2} " + index80 + " 4 5 1 x";
  const std::string shown79 = index79 + "=[x]#4/5{1,1,1,2} ";
  const char* invalid = "UnpackInitialValues. Invalid data:RobKorvoModuleImpl[#]; ";
  const ListCase cases[] = {
      {"-noelts,all,mark,cc 2,1,2,7 {3,10,3,11} {1} 1 1 2 12;{3,13,3,14} {2} 2 1 2 34", S_OK, "2,1,2", 7,
       "{1}=[12]#1/1{3,10,3,11} {2}=[34]#2/1{3,13,3,14} ", "<null>"},
      {"-noelts,all,mark,cc 0,1,0,7", S_OK, "0,1,0", 7, "", "<null>"},
      // Blanks, braces, separators and line ends inside a value are its own.
      {"-noelts,all,mark,cc 2,0,9,1\n{1,1,1,9} {1} 0 0 9 {a, b}; c\n{2,1,2,1} x 0 0 0 ;", S_OK, "2,0,9", 1,
       "{1}=[{a, b}; c]#0/0{1,1,1,9} x=[]#0/0{2,1,2,1} ", "<null>"},
      // The all-delivered flag becomes 0 or 1; the mark is taken as sent.
      {"-noelts,all,mark,cc 1,-5,4294967295,0 {0,0,0,0} a -1 -2 1 v", S_OK, "1,1,4294967295", 0,
       "a=[v]#-1/-2{0,0,0,0} ", "<null>"},
      {with79.c_str(), S_OK, "1,0,1", 3, shown79.c_str(), "<null>"},
      // An index word of 80 characters is refused.
      {with80.c_str(), E_FAIL, "1,0,1", 3, "<no enum>", invalid},
      // A length past the end of the answer is refused, not read.
      {"-noelts,all,mark,cc 1,1,1,5 {1,1,1,2} {1} 1 1 3 ab", E_FAIL, "1,1,1", 5, "<no enum>", invalid},
      {"-noelts,all,mark,cc 1,1,1,5 {1,1,1,2} {1} 1 1 -1 ab", E_FAIL, "1,1,1", 5, "<no enum>", invalid},
      {"-noelts,all,mark,cc 1,1,1,5 {1,1,1,2} {1} 1 1 2 ab", S_OK, "1,1,1", 5, "{1}=[ab]#1/1{1,1,1,2} ", "<null>"},
      // An element starts with its brace right after the separator.
      {"-noelts,all,mark,cc 1,1,1,5  {1,1,1,2} {1} 1 1 2 ab", E_FAIL, "1,1,1", 5, "<no enum>", invalid},
      {"-noelts,all,mark,cc 1,1,1,5 {1,1,1,2} {1} 1 1", E_FAIL, "1,1,1", 5, "<no enum>", invalid},
      // Fewer elements than announced; a count no answer of this size can hold.
      {"-noelts,all,mark,cc 3,1,1,5 {1,1,1,2} {1} 1 1 2 ab;{1,1,1,2} {2} 1 1 2 cd;", E_FAIL, "3,1,1", 5, "<no enum>",
       invalid},
      {"-noelts,all,mark,cc 4294967295,1,0,5 {1,1,1,2} {1} 1 1 2 ab", E_FAIL, "-1,1,0", 5, "<no enum>", invalid},
      {"-noelts,all,mark,cc 2,1,0", E_FAIL, "9,9,9", kNoCC, "<no enum>",
       "UnpackInitialValues. Invalid data header:RobKorvoModuleImpl[#]; "},
      {"{1,1,1,2} {1} 1 1 2 ab", E_FAIL, "9,9,9", kNoCC, "<no enum>",
       "UnpackInitialValues. Invalid data header:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "9,9,9", kNoCC, "<no enum>", "UnpackInitialValues. Empty data:RobKorvoModuleImpl[#]; "},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    // Filled with nines so that a header that could not be read shows as "9,9,9", while a readable
    // one replaces all three numbers. noOfElts is signed, so an announced 4294967295 shows as -1.
    RobRetrievalParams retrieval{9, {1, 2, 3, 4}, 9, 9};
    ComPtr<IEnumRobInitValue> values;
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->UnpackInitialValues(answer.Get(), &retrieval, values.Out(), &cc));
    EXPECT_EQ(c.retrieval, ShowRetrieval(retrieval));
    EXPECT_EQ(4u, retrieval.cursor[3]);  // the cursor is neither read nor written
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.values, ReadAll(values.Get()));
    EXPECT_EQ(c.error, Error());
  }
}

// The synchronous call unpacks the answer itself, whereas the asynchronous one returns with
// presets and leaves UnpackInitialValues to the caller.
TEST_F(InitialValueTest, ASynchronousListIsReadAndAFailureGainsTheRequestsTrace) {
  Bind();
  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg");
  RobRetrievalParams retrieval{0, {}, 10, 0};
  ComPtr<IEnumRobInitValue> values;
  ULONG cc = 0;
  ctl.Answer(OLESTR("-noelts,all,mark,cc 1,0,1,4 {5,8,5,9} {1} 1 1 1 7"));
  EXPECT_EQ(S_OK, text->GetInitialValues(nullptr, url.Get(), nullptr, &retrieval, values.Out(), &cc));
  EXPECT_EQ("1,0,1", ShowRetrieval(retrieval));
  EXPECT_EQ(4u, cc);
  EXPECT_EQ("{1}=[7]#1/1{5,8,5,9} ", ReadAll(values.Get()));

  // The element announces 9 characters but only one follows, so the header is accepted and the
  // value refused.
  ctl.Answer(OLESTR("-noelts,all,mark,cc 1,0,1,4 {5,8,5,9} {1} 1 1 9 7"));
  EXPECT_EQ(E_FAIL, text->GetInitialValues(nullptr, url.Get(), nullptr, &retrieval, values.Out(), &cc));
  // Two entries: the first from the unpack, the second added by the request that called it.
  EXPECT_EQ("UnpackInitialValues. Invalid data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  // The enumerator of the earlier success is gone, so a caller cannot mistake the old list for a
  // new one.
  EXPECT_EQ(nullptr, values.Get());
  // This 4 was read from the failing answer's own header.
  EXPECT_EQ(4u, cc);

  // Asynchronous: sent, the presets stay, the caller unpacks what it hears.
  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 5);
  ctl.Answer(OLESTR("-noelts,all,mark,cc 1,1,2,6 {1,1,1,1} {2} 2 1 1 8"));
  // Cleared so that the kNoCC below must come from the request itself.
  cc = 0;
  EXPECT_EQ(S_OK, text->GetInitialValues(&rip, url.Get(), nullptr, &retrieval, values.Out(), &cc));
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(nullptr, values.Get());
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  const auto& heard = callback.Answers()[0];
  // Copied with its explicit length into a VARIANT, the form the unpack method takes.
  CAnswerVariant received(Utf16String(heard.raw.Get(), heard.raw.Length()));
  EXPECT_EQ(S_OK, text->UnpackInitialValues(received.Get(), &retrieval, values.Out(), &cc));
  EXPECT_EQ("{2}=[8]#2/1{1,1,1,1} ", ReadAll(values.Get()));
  EXPECT_EQ(6u, cc);
}

// Shared by the two tests below. The one for setting a value has no record to show, so it leaves
// value empty and does not compare it.
struct OneCase {
  const char* answer;
  HRESULT hr;
  const char* value;  // the record shown after the call
  ULONG cc;
  const char* error;
};

// With -Head, a change count stands between size and length: "{1} 1 1 9 5 [1,2,3]" gives seq_no 1,
// size 1, count 9 and length 5. Without -Head that count is absent and cc becomes kNoCC. The value
// "[1,2,3]" has 7 characters and is taken whole despite the length 5, unlike in the list, where
// the length decides.
TEST_F(InitialValueTest, UnpackInitialValueTakesTheRestOfTheAnswer) {
  Bind();
  // The same limit as in the list: an index of 80 characters is refused.
  const std::string long80 = "{1,1,1,1} " + std::string(80, 'i') + " 1 1 5 x";
  const char* invalid = "UnpackInitialValue. Invalid data:RobKorvoModuleImpl[#]; ";
  const OneCase cases[] = {
      {"-Head {3,10,3,16} {1} 1 1 9 5 [1,2,3]", S_OK, "{1}=[[1,2,3]]#1/1{3,10,3,16}", 9, "<null>"},
      {"{3,10,3,16} {1} 1 1 5 [1,2,3]", S_OK, "{1}=[[1,2,3]]#1/1{3,10,3,16}", kNoCC, "<null>"},
      // The length field does not cut the value.
      {"-Head {1,1,1,1} {1} 2 3 4 1 a b {c};\nd", S_OK, "{1}=[a b {c};\nd]#2/3{1,1,1,1}", 4, "<null>"},
      {"-Head {1,1,1,1} {1} 2 3 4 1 ", S_OK, "{1}=[]#2/3{1,1,1,1}", 4, "<null>"},
      // A -Head answer without its count is not read as the other form.
      {"-Head {3,10,3,16} {1} 1 1 5", E_FAIL, "untouched", kNoCC, invalid},
      {"{3,10,3,16} {1} 1 1", E_FAIL, "untouched", kNoCC, invalid},
      {long80.c_str(), E_FAIL, "untouched", kNoCC, invalid},
      {"", E_FAIL, "untouched", kNoCC, invalid},
      {nullptr, E_FAIL, "untouched", kNoCC, "UnpackInitialValue. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const OneCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    // The sevens and null strings are recognised below as "untouched": a failed unpack must leave
    // the record alone, although it does reset cc.
    RobInitValue got{{{7, 7}, {7, 7}}, nullptr, nullptr, 7, 7};
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->UnpackInitialValue(answer.Get(), &got, &cc));
    const bool untouched =
        got.value == nullptr && got.index == nullptr && got.seq_no == 7 && got.size == 7 && got.range.endPos.col == 7;
    // Show also frees the strings of a successful unpack; an untouched record holds none.
    EXPECT_EQ(c.value, untouched ? std::string("untouched") : Show(got));
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
  }
}

// The count is looked for anywhere in the text and the first one wins, so "value set -CC 6 -CC 7"
// gives 6. A text without it is still a success with kNoCC; only an answer that is not a string
// fails.
TEST_F(InitialValueTest, UnpackSetInitialValueReadsOnlyTheCount) {
  Bind();
  const OneCase cases[] = {
      {"-CC 5", S_OK, "", 5, "<null>"},
      {"value set -CC 6 -CC 7", S_OK, "", 6, "<null>"},
      {"accepted", S_OK, "", kNoCC, "<null>"},
      {nullptr, E_FAIL, "", kNoCC, "Bad VARIANT:RobKorvoModuleImpl[#]; "},
  };
  for (const OneCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    ULONG cc = 0;
    EXPECT_EQ(c.hr, text->UnpackSetInitialValue(answer.Get(), &cc));
    EXPECT_EQ(c.cc, cc);
    EXPECT_EQ(c.error, Error());
  }
}

}  // namespace
