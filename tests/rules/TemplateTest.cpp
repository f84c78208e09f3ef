// Instruction and data-type templates: the RulesInstr request, its refusals
// and the argument list in both element records.
#include <functional>
#include <string>

#include "tests/rules/RulesFixture.h"

namespace {

// The tests share one pattern: ctl.Answer gives the controller's reply, a method of rules is
// called, and the command sent, the out values and the last error text are compared. The Generate
// methods send a command and, when the call is synchronous, read the reply too; the Unpack methods
// read a reply that the caller passes as a variant. Bind() has to come before a call that is meant
// to succeed, because an unbound helper answers E_ABORT.
class TemplateTest : public RulesTest {};

// The three methods build one kind of command, so a single table drives them through form. -ParNum
// and -AltNum go out together or not at all: 2/0 and 0/3 drop both, while -1/-2 are sent, so the
// condition is "both nonzero" and not "both positive".
TEST_F(TemplateTest, TheRequestNamesTheInstructionPositionAndOverrides) {
  Bind();
  CBstr name = Bstr("MyInstr");
  const std::string longName(500, 'n');
  CBstr longText = Bstr(longName.c_str());
  // One call and the exact command it must produce. sent is a std::string because the last row
  // puts its text together from longName.
  struct Case {
    int form;  // 0 GenerateInstructionTemplate, 1 ...2, 2 GenerateDataTypeTemplate
    // Borrowed from the CBstr locals above, which have to outlive the table.
    BSTR name;
    short parNum, altNum;
    RobPos pos;
    std::string sent;
  };
  // The line is an unsigned field but is printed as a signed number: 0xFFFFFFFF goes out as "-Line
  // -1". The data type form has no use for parNum and altNum, so its rows leave them at 0 and
  // expect -DataType at the end.
  const Case cases[] = {
      {0, name.Get(), 2, 1, {12, 4}, "Get RulesInstr -Name MyInstr -Line 12 -Col 4 -ParNum 2 -AltNum 1"},
      {1, name.Get(), 2, 1, {12, 4}, "Get RulesInstr -Name MyInstr -Line 12 -Col 4 -ParNum 2 -AltNum 1"},
      {0, name.Get(), 2, 0, {1, 0}, "Get RulesInstr -Name MyInstr -Line 1 -Col 0"},
      {1, name.Get(), 0, 3, {1, 0}, "Get RulesInstr -Name MyInstr -Line 1 -Col 0"},
      {0, name.Get(), -1, -2, {0xFFFFFFFF, 7}, "Get RulesInstr -Name MyInstr -Line -1 -Col 7 -ParNum -1 -AltNum -2"},
      {2, name.Get(), 0, 0, {5, 6}, "Get RulesInstr -Name MyInstr -Line 5 -Col 6 -DataType"},
      // No length limit of its own.
      {2, longText.Get(), 0, 0, {5, 6}, "Get RulesInstr -Name " + longName + " -Line 5 -Col 6 -DataType"},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters because the last row's text holds a 500-character name.
    SCOPED_TRACE(c.sent.substr(0, 80));
    // An empty but valid reply. The three fields are count, mark and last flag, so ShowRetrieval,
    // which prints count, last flag, mark, gives "0,1,0" below. Without a version prefix the
    // select value is 0.
    ctl.Answer(OLESTR("{0} {0} {1}"));
    RobRetrievalParams retrieval{0, {}, -1, 0};
    ULONG cc = 0;
    // The start values of select, cc and hr all differ from what is expected below, so a value the
    // call never wrote makes the test fail.
    int select = 9;
    HRESULT hr = E_UNEXPECTED;
    if (c.form == 0) {
      ComPtr<IEnumRobRulesArg> args;
      hr = rules->GenerateInstructionTemplate(nullptr, c.name, c.parNum, c.altNum, c.pos, &retrieval, args.Out(),
                                              &select, &cc);
      // An empty list still comes with an enumerator: ReadAll shows a null one as "<no enum>", as
      // the unpack table further down expects.
      EXPECT_EQ("", ReadAll(args.Get()));
    } else if (c.form == 1) {
      ComPtr<IEnumRobRulesArg2> args;
      hr = rules->GenerateInstructionTemplate2(nullptr, c.name, c.parNum, c.altNum, c.pos, &retrieval, args.Out(),
                                               &select, &cc);
      EXPECT_EQ("", ReadAll(args.Get()));
    } else {
      ComPtr<IEnumRobRulesArg> args;
      hr = rules->GenerateDataTypeTemplate(nullptr, c.name, c.pos, &retrieval, args.Out(), &cc);
      // This form has no select parameter; 0 satisfies the check shared by the three forms.
      select = 0;
    }
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(c.sent, OnlyRequest());
    EXPECT_EQ(0, select);
    EXPECT_EQ(kNoCC, cc);
    EXPECT_EQ("0,1,0", ShowRetrieval(retrieval));
  }
}

// Every refused set of arguments goes through the instruction form and the data type form, which
// must give the same text. A refusal sends nothing, leaves select and the caller's count alone,
// and is still delivered to the callback. -1 is the count that passes the mode check; 50 and 0 are
// refused with the number in the text.
TEST_F(TemplateTest, OnlyOneAnswersWorthFromTheStartAndANameAreAccepted) {
  Bind();
  CBstr name = Bstr("MoveL");
  CBstr empty = Bstr("");
  // The expected error text also serves as the trace label of the row.
  struct Case {
    BSTR name;
    ULONG mark;
    LONG noOfElts;
    const char* error;
  };
  const Case cases[] = {
      {name.Get(), 0, 50,
       "GenerateTemplate. Only retrieval mode RetrieveOptimal supported (50):RobKorvoModuleImpl[#]; "},
      {name.Get(), 3, -1, "GenerateTemplate. RobRetrievalParams::mark != 0 not supported: 3:RobKorvoModuleImpl[#]; "},
      // The retrieval mode is checked first.
      {name.Get(), 3, 0, "GenerateTemplate. Only retrieval mode RetrieveOptimal supported (0):RobKorvoModuleImpl[#]; "},
      {nullptr, 0, -1, "GenerateTemplate. No instruction given:RobKorvoModuleImpl[#]; "},
      {empty.Get(), 0, -1, "GenerateTemplate. No instruction given:RobKorvoModuleImpl[#]; "},
  };
  // Counted up before each call, so that the callback's newest answer can be matched to this very
  // call: five rows in two forms use 101 to 110.
  ULONG userDef = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    for (int form = 0; form < 2; ++form) {
      RobInParams rip = callback.InParams(RobCallType_Sync, ++userDef);
      // The initializer order is mark, cursor, noOfElts and then the last flag, which is not the
      // order ShowRetrieval prints.
      RobRetrievalParams retrieval{c.mark, {}, c.noOfElts, 4};
      ComPtr<IEnumRobRulesArg> args;
      ULONG cc = 0;
      int select = 9;
      const HRESULT hr = form == 0
                             ? rules->GenerateInstructionTemplate(&rip, c.name, 1, 1, RobPos{1, 1}, &retrieval,
                                                                  args.Out(), &select, &cc)
                             : rules->GenerateDataTypeTemplate(&rip, c.name, RobPos{1, 1}, &retrieval, args.Out(), &cc);
      EXPECT_EQ(E_INVALIDARG, hr);
      EXPECT_EQ(c.error, Error());
      EXPECT_EQ(kNoCC, cc);
      EXPECT_EQ(9, select);  // first set by the unpack
      EXPECT_EQ(c.noOfElts, retrieval.noOfElts);
      EXPECT_EQ("", OnlyRequest());
      // back() on an empty list is undefined, so the test has to stop here if nothing was
      // delivered.
      ASSERT_FALSE(callback.Answers().empty());
      EXPECT_EQ(E_INVALIDARG, callback.Answers().back().result);
      EXPECT_EQ(userDef, callback.Answers().back().userDef);
    }
  }
}

// The test never calls Bind(), so the order of the checks shows in the results: a null out pointer
// gives E_POINTER although the helper is unbound, and the unbound helper gives E_ABORT although a
// count of 50 would be refused.
TEST_F(TemplateTest, TheOutPointersAndTheBindingComeFirst) {
  CBstr name = Bstr("MoveL");
  RobRetrievalParams retrieval{0, {}, -1, 0};
  ComPtr<IEnumRobRulesArg> args;
  ULONG cc = 0;
  int select = 0;
  EXPECT_EQ(E_POINTER, rules->GenerateInstructionTemplate(nullptr, name.Get(), 0, 0, RobPos{}, &retrieval, args.Out(),
                                                          nullptr, &cc));
  EXPECT_EQ(E_POINTER, rules->GenerateDataTypeTemplate(nullptr, name.Get(), RobPos{}, nullptr, args.Out(), &cc));
  // A null pointer has no message of its own: nothing stands before the colon, only the trace item
  // follows.
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
  // Not bound: E_ABORT before the retrieval check.
  retrieval.noOfElts = 50;
  EXPECT_EQ(E_ABORT, rules->GenerateInstructionTemplate(nullptr, name.Get(), 0, 0, RobPos{}, &retrieval, args.Out(),
                                                        &select, &cc));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  // cc started at 0, so the "no change count" value is written even when the call fails.
  EXPECT_EQ(kNoCC, cc);
  CAnswerVariant answer("{0} {0} {1}");
  select = 9;
  // Unpacking needs a bound helper too, although it only reads the variant. Here select is set to
  // 0 before the refusal, unlike in a refused request, which leaves it at 9.
  EXPECT_EQ(E_ABORT, rules->UnpackInstructionTemplate(answer.Get(), &retrieval, args.Out(), &select, &cc));
  EXPECT_EQ(0, select);
  EXPECT_EQ("", OnlyRequest());
}

// One reply and all that the unpack must leave behind. "9,9,9" in retrieval means the caller's
// start values were not touched, "<no enum>" in args a null enumerator, and "<null>" in error that
// no text was set.
struct ArgsCase {
  const char* answer;  // nullptr: not a BSTR
  HRESULT hr;
  int select;
  const char* retrieval;  // noOfElts,bLast,mark
  const char* args;       // as RobRulesArg2 shows them
  const char* error;
};

// A reply is an optional "[version]select", a header "{count} {mark} {last}" and one "#{...}"
// group for each element. "[2]3 {1} {0} {1}" thus gives select 3 and retrieval "1,1,0". A version
// 2 element has ten fields, the ninth being shown last; version 1 and replies without a version
// have nine, and 0 is shown in that place.
TEST_F(TemplateTest, UnpackReadsTheVersionSelectHeaderAndElements) {
  Bind();
  const std::string sym(250, 's');
  // The 250-character field must come through whole.
  const std::string longField = "{1} {0} {1} #{{1} {TRUE} {A} {TRUE} {" + sym + "} {v} {t} {o} {0}}";
  const std::string longShown = "1:1:A:1:" + sym + ":v:t:o:0 ";
  const char* invalid = "UnpackRulesArgs. Invalid data:RobKorvoModuleImpl[#]; ";
  // The last flag is passed on as sent (5 stays 5) and a negative count becomes 0. The header must
  // start at the first character: one leading blank makes it unreadable. In the {x} row each later
  // text field lands one place late, TRUE showing up third. The "[2]4" row fails because its
  // element has nine fields where version 2 needs ten; select is already 4 by then, while
  // retrieval is still untouched.
  const ArgsCase cases[] = {
      {"[2]3 {1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0} {0}}", S_OK, 3, "1,1,0",
       "1:1:A:0:x:5:mytype:Data:0 ", "<null>"},
      {"[2]3 {1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {2} {0}}", S_OK, 3, "1,1,0",
       "1:1:A:0:x:5:mytype:Data:2 ", "<null>"},
      // Version 1 has a select parameter and no ndim.
      {"[1]7 {2} {4} {0} #{{1} {FALSE} {A} {TRUE} {a} {1} {num} {Data} {0}} #{{2} {x} {B} {} {b} {2} {num} {Data} {0}}",
       S_OK, 7, "2,0,4", "1:0:A:1:a:1:num:Data:0 2:1:B:1:b:2:num:Data:0 ", "<null>"},
      {"{0} {0} {1}", S_OK, 0, "0,1,0", "", "<null>"},
      {"{0} {0} {5}", S_OK, 0, "0,5,0", "", "<null>"},
      {"{-3} {2} {1}", S_OK, 0, "0,1,2", "", "<null>"},
      // Only "FALSE" itself is false.
      {"{1} {0} {1} #{{3} {false} {A} {FALSE } {} {} {} {} {0}}", S_OK, 0, "1,1,0", "3:1:A:1:::::0 ", "<null>"},
      // Empty fields are sent as " {}" and read in place.
      {" {1} {0} {1} #{{2} {TRUE} {} {TRUE} {} {v} {t} {o} {0}}", S_OK, 0, "0,0,0", "", "<null>"},
      {"{1} {0} {1} #{{2} {TRUE} {} {TRUE} {} {v} {t} {o} {0}}", S_OK, 0, "1,1,0", "2:1::1::v:t:o:0 ", "<null>"},
      // A field that cannot be read: 0 or empty, and the fixed step on.
      {"{1} {0} {1} #{{x} {TRUE} {A} {TRUE} {a} {v} {t} {o} {0}}", S_OK, 0, "1,1,0", "0:1:TRUE:1:TRUE:a:v:t:0 ",
       "<null>"},
      {longField.c_str(), S_OK, 0, "1,1,0", longShown.c_str(), "<null>"},
      // A header that cannot be read whole is no header: an empty list.
      {"{2} {0}", S_OK, 0, "0,0,0", "", "<null>"},
      {"no template", S_OK, 0, "0,0,0", "", "<null>"},
      {"[x]{0} {0} {1}", S_OK, 0, "0,0,0", "", "<null>"},
      {"[3]1 {0} {0} {1}", E_INVALIDARG, 0, "9,9,9", "<no enum>",
       "CRobKorvoModuleImpl::UnpackRulesArgs. Invalid Version:RobKorvoModuleImpl[#]; "},
      {"[-1]", E_INVALIDARG, 0, "9,9,9", "<no enum>",
       "CRobKorvoModuleImpl::UnpackRulesArgs. Invalid Version:RobKorvoModuleImpl[#]; "},
      // The reader stops at the end: fewer elements than announced, a field
      // cut off, a count no answer of this size holds.
      {"{2} {0} {1} #{{1} {TRUE} {A} {TRUE} {a} {v} {t} {o} {0}}", E_FAIL, 0, "9,9,9", "<no enum>", invalid},
      {"[1]4 {1} {0} {1} #{{1} {TRUE} {A} {TRUE} {a} {v} {t} {o", E_FAIL, 4, "9,9,9", "<no enum>", invalid},
      {"[2]4 {1} {0} {1} #{{1} {TRUE} {A} {TRUE} {a} {v} {t} {o} {0}}", E_FAIL, 4, "9,9,9", "<no enum>", invalid},
      {"{2147483647} {0} {1} #{{1} {TRUE} {A} {TRUE} {a} {v} {t} {o} {0}}", E_FAIL, 0, "9,9,9", "<no enum>", invalid},
      {nullptr, E_FAIL, 0, "9,9,9", "<no enum>", "UnpackRulesArg. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    // Successful rows expect "<null>", so the text of the row before must not linger.
    ClearError();
    CAnswerVariant answer(c.answer);
    // Nonzero start values everywhere, so that a field the unpack skips can be told from one it
    // sets to 0.
    RobRetrievalParams retrieval{9, {1, 2, 3, 4}, 9, 9};
    ComPtr<IEnumRobRulesArg2> args;
    ULONG cc = 0;
    int select = 9;
    EXPECT_EQ(c.hr, rules->UnpackInstructionTemplate2(answer.Get(), &retrieval, args.Out(), &select, &cc));
    EXPECT_EQ(c.select, select);
    EXPECT_EQ(c.retrieval, ShowRetrieval(retrieval));
    // The unpack does not write this last word of the cursor.
    EXPECT_EQ(4u, retrieval.cursor[3]);
    EXPECT_EQ(kNoCC, cc);  // these answers carry no change count
    EXPECT_EQ(c.args, (ReadAll(args.Get())));
    EXPECT_EQ(c.error, Error());
  }
}

// Both replies go through the older record, which has no place for ndim. The version 2 reply
// carries a 4 there; it must be stepped over, and the element shown is the same as for the reply
// without a version.
TEST_F(TemplateTest, TheVersionDecidesTheLayoutNotTheInterface) {
  Bind();
  const char* v2 = "[2]3 {1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {4} {0}}";
  const char* v0 = "{1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0}}";
  RobRetrievalParams retrieval{};
  ULONG cc = 0;
  int select = 0;
  for (const char* text : {v2, v0}) {
    SCOPED_TRACE(text);
    CAnswerVariant answer(text);
    ComPtr<IEnumRobRulesArg> args;
    EXPECT_EQ(S_OK, rules->UnpackInstructionTemplate(answer.Get(), &retrieval, args.Out(), &select, &cc));
    EXPECT_EQ("1:1:A:0:x:5:mytype:Data ", (ReadAll(args.Get())));
    ComPtr<IEnumRobRulesArg> types;
    // The data type form accepts the "[2]3" prefix although it has no parameter to return the 3
    // in.
    EXPECT_EQ(S_OK, rules->UnpackDataTypeTemplate(answer.Get(), &retrieval, types.Out(), &cc));
    EXPECT_EQ("1:1:A:0:x:5:mytype:Data ", (ReadAll(types.Get())));
  }
  CAnswerVariant answer(v0);
  ComPtr<IEnumRobRulesArg2> args2;
  EXPECT_EQ(S_OK, rules->UnpackInstructionTemplate2(answer.Get(), &retrieval, args2.Out(), &select, &cc));
  // The newer record read from a nine-field element: the missing ndim becomes 0.
  EXPECT_EQ("1:1:A:0:x:5:mytype:Data:0 ", (ReadAll(args2.Get())));
}

// Each call leaves out a different pointer: retrieval, enumerator, select, change count. The
// Generate methods differ here, since they record a trace item for a null pointer.
TEST_F(TemplateTest, AMissingUnpackOutPointerLeavesTheLastErrorText) {
  Bind();
  // A known text shows both an overwritten and a cleared error.
  SetError("before");
  CAnswerVariant answer("{0} {0} {1}");
  RobRetrievalParams retrieval{};
  ComPtr<IEnumRobRulesArg> args;
  ComPtr<IEnumRobRulesArg2> args2;
  ULONG cc = 0;
  int select = 0;
  EXPECT_EQ(E_POINTER, rules->UnpackInstructionTemplate(answer.Get(), nullptr, args.Out(), &select, &cc));
  EXPECT_EQ(E_POINTER, rules->UnpackInstructionTemplate(answer.Get(), &retrieval, nullptr, &select, &cc));
  EXPECT_EQ(E_POINTER, rules->UnpackInstructionTemplate2(answer.Get(), &retrieval, args2.Out(), nullptr, &cc));
  EXPECT_EQ(E_POINTER, rules->UnpackDataTypeTemplate(answer.Get(), &retrieval, args.Out(), nullptr));
  EXPECT_EQ("before", Error());
}

// The same method is taken through a good reply, a reply that cannot be unpacked, a failure of the
// controller and an asynchronous call. In the last case the caller unpacks what the callback
// received and gets the result a synchronous call would have given.
TEST_F(TemplateTest, RequestsReadTheirAnswerOrLeaveItToTheCaller) {
  Bind();
  CBstr name = Bstr("MoveJ");
  RobRetrievalParams retrieval{0, {}, -1, 0};
  ComPtr<IEnumRobRulesArg2> args;
  ULONG cc = 0;
  int select = 9;
  ctl.Answer(OLESTR("[2]3 {1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0} {0}}"));
  EXPECT_EQ(S_OK, rules->GenerateInstructionTemplate2(nullptr, name.Get(), 0, 0, RobPos{1, 2}, &retrieval, args.Out(),
                                                      &select, &cc));
  EXPECT_EQ(3, select);
  EXPECT_EQ("1,1,0", ShowRetrieval(retrieval));
  EXPECT_EQ("1:1:A:0:x:5:mytype:Data:0 ", (ReadAll(args.Get())));

  // A failing unpack gains the request's trace item.
  retrieval = RobRetrievalParams{0, {}, -1, 0};
  ctl.Answer(OLESTR("[9]"));
  EXPECT_EQ(E_INVALIDARG, rules->GenerateInstructionTemplate2(nullptr, name.Get(), 0, 0, RobPos{1, 2}, &retrieval,
                                                              args.Out(), &select, &cc));
  EXPECT_EQ("CRobKorvoModuleImpl::UnpackRulesArgs. Invalid Version:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ",
            Error());
  // args held the enumerator of the first call; a failed call must not leave it there.
  EXPECT_EQ(nullptr, args.Get());
  // The controller's own failure, with its text.
  ctl.Answer(OLESTR("unknown instruction"), static_cast<HRESULT>(0xC0048401));
  EXPECT_EQ(static_cast<HRESULT>(0xC0048401),
            rules->GenerateInstructionTemplate2(nullptr, name.Get(), 0, 0, RobPos{1, 2}, &retrieval, args.Out(),
                                                &select, &cc));
  // The controller's text stands directly before the trace item, without the colon that follows
  // the module's own messages.
  EXPECT_EQ("unknown instructionRobKorvoModuleImpl[#]; ", Error());
  ctl.ClearRecords();

  ctl.SetAsync(true);
  RobInParams rip = callback.InParams(RobCallType_Async, 6);
  ctl.Answer(OLESTR("[1]2 {1} {0} {1} #{{1} {TRUE} {A} {FALSE} {x} {5} {mytype} {Data} {0}}"));
  // Reset, so that the check after the call shows whether select was written.
  select = 9;
  EXPECT_EQ(S_OK, rules->GenerateInstructionTemplate2(&rip, name.Get(), 0, 0, RobPos{1, 2}, &retrieval, args.Out(),
                                                      &select, &cc));
  // For an asynchronous call S_OK says only that the request was accepted; there is no reply to
  // read yet.
  EXPECT_EQ(9, select);
  EXPECT_EQ(kNoCC, cc);
  EXPECT_EQ(nullptr, args.Get());
  // Both waits have to succeed before the first answer is read, or the index below could reach
  // into an empty list.
  ASSERT_TRUE(ctl.WaitIdle());
  ASSERT_TRUE(callback.WaitForAnswers(1));
  const auto& heard = callback.Answers()[0];
  // The received text is wrapped in a variant again, using its stored length, because the unpack
  // methods take a variant.
  CAnswerVariant received(Utf16String(heard.raw.Get(), heard.raw.Length()));
  EXPECT_EQ(S_OK, rules->UnpackInstructionTemplate2(received.Get(), &retrieval, args.Out(), &select, &cc));
  EXPECT_EQ(2, select);
  EXPECT_EQ("1:1:A:0:x:5:mytype:Data:0 ", (ReadAll(args.Get())));
}

}  // namespace
