// Data validation and preferable data types: the requests, their refusals
// and the answers.
#include <functional>
#include <string>

#include "tests/rules/RulesFixture.h"

namespace {

// Two pairs of request and unpack methods are tested. ValidateData hands the reply back as plain
// text, whereas GetPreferableDataTypes parses it into a header and an enumerator of name and type
// pairs. They also treat refusals differently: ValidateData reports a missing argument to the
// callback, GetPreferableDataTypes does not.
class ValidationTest : public RulesTest {};

// Type and value follow the command by position, without option names, and the reply comes back
// unchanged.
TEST_F(ValidationTest, ValidateDataSendsTypeAndValueAndHandsBackTheAnswer) {
  Bind();
  CBstr type = Bstr("mytype");
  CBstr value = Bstr("12");
  // 2502 characters with the brackets.
  const std::string longValue = "[" + std::string(2500, '1') + "]";
  CBstr big = Bstr(longValue.c_str());
  ctl.Answer(OLESTR("ok: 12 fits mytype"));
  CBstr component;
  EXPECT_EQ(S_OK, rules->ValidateData(nullptr, type.Get(), value.Get(), component.Out()));
  EXPECT_EQ("Get ValidateData mytype 12", OnlyRequest());
  EXPECT_EQ("ok: 12 fits mytype", Text(component.Get()));
  // No 2000-character buffer: a long value goes whole.
  ctl.Answer(OLESTR(""));
  EXPECT_EQ(S_OK, rules->ValidateData(nullptr, type.Get(), big.Get(), component.Out()));
  EXPECT_EQ("Get ValidateData mytype " + longValue, OnlyRequest());
  EXPECT_EQ("", Text(component.Get()));
  // An empty reply must give an empty string and not a null BSTR; the text comparison alone need
  // not tell them apart.
  EXPECT_FALSE(component.IsNull());
}

// The checks run in the order out pointer, binding, type, value. The row without type and value
// shows the last step: it names the type.
TEST_F(ValidationTest, ValidateDataNeedsATypeAndAValue) {
  CBstr type = Bstr("mytype");
  CBstr value = Bstr("12");
  CBstr empty = Bstr("");
  // A made-up address that is only compared, never followed. It shows whether a refused call wrote
  // to component.
  BSTR untouched = reinterpret_cast<BSTR>(0x10);
  BSTR component = untouched;
  // A synchronous call with a callback, so that each failure is delivered as well as returned.
  RobInParams rip = callback.InParams(RobCallType_Sync, 8);
  EXPECT_EQ(E_POINTER, rules->ValidateData(&rip, type.Get(), value.Get(), nullptr));
  EXPECT_EQ(E_ABORT, rules->ValidateData(&rip, type.Get(), value.Get(), &component));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  Bind();
  struct Case {
    BSTR type, value;
    const char* error;
  };
  const Case cases[] = {
      {nullptr, value.Get(), "ValidateData(). No datatype given:RobKorvoModuleImpl[#]; "},
      {empty.Get(), value.Get(), "ValidateData(). No datatype given:RobKorvoModuleImpl[#]; "},
      {empty.Get(), nullptr, "ValidateData(). No datatype given:RobKorvoModuleImpl[#]; "},
      {type.Get(), nullptr, "ValidateData(). No value given:RobKorvoModuleImpl[#]; "},
      {type.Get(), empty.Get(), "ValidateData(). No value given:RobKorvoModuleImpl[#]; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(E_INVALIDARG, rules->ValidateData(&rip, c.type, c.value, &component));
    EXPECT_EQ(c.error, Error());
  }
  EXPECT_EQ(untouched, component);  // no preset
  EXPECT_EQ("", OnlyRequest());
  // Every failure reached the callback.
  ASSERT_EQ(7u, callback.Answers().size());
  EXPECT_EQ(E_INVALIDARG, callback.Answers()[6].result);
}

// The text is not interpreted: a leading "-CC 4" and a trailing newline come back as they were.
TEST_F(ValidationTest, UnpackValidateDataCopiesTheWholeText) {
  Bind();
  struct Case {
    const char* answer;
    HRESULT hr;
    const char* component;
    const char* error;
  };
  const Case cases[] = {
      {"ok", S_OK, "ok", "<null>"},
      {"", S_OK, "", "<null>"},
      {"-CC 4 value out of range\n", S_OK, "-CC 4 value out of range\n", "<null>"},
      {nullptr, E_FAIL, "untouched", "UnpackValidateData. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    // A fresh string for each row, so a null afterwards means the call did not write it. The row
    // with the empty reply therefore needs a real empty string, or it would show "untouched".
    CBstr component;
    EXPECT_EQ(c.hr, rules->UnpackValidateData(answer.Get(), component.Out()));
    EXPECT_EQ(c.component, component.IsNull() ? std::string("untouched") : Text(component.Get()));
    EXPECT_EQ(c.error, Error());
  }
  // The out pointer is checked before the variant, and the failure leaves a trace item, unlike the
  // null pointers of UnpackPreferableDataTypes.
  EXPECT_EQ(E_POINTER, rules->UnpackValidateData(nullptr, nullptr));
  EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
}

// retrieval works in both directions: mark 0 and count 10 go into the command, then the reply's
// header "2,1,0,7" overwrites them with count 2, last flag 1 and mark 0. The fourth number, cc,
// has no out parameter here.
TEST_F(ValidationTest, PreferableDataTypesAreAskedForOneParameter) {
  Bind();
  CBstr instr = Bstr("MyInstr");
  CBstr param = Bstr("P1");
  RobRetrievalParams retrieval{0, {}, 10, 0};
  ComPtr<IEnumRobPreferableDataTypes> types;
  ctl.Answer(OLESTR("-noelts,all,mark,cc 2,1,0,7 -name a -type t1 -name b -type t2"));
  EXPECT_EQ(S_OK, rules->GetPreferableDataTypes(nullptr, instr.Get(), param.Get(), &retrieval, types.Out()));
  EXPECT_EQ("Get PrefDataTypes -mark 0 -noelts 10 -instr MyInstr -param P1", OnlyRequest());
  EXPECT_EQ("a/t1 b/t2 ", (ReadAll(types.Get())));
  EXPECT_EQ("2,1,0", ShowRetrieval(retrieval));

  // No 300-character buffer.
  const std::string longParam(400, 'p');
  CBstr big = Bstr(longParam.c_str());
  // Set up afresh because the call before overwrote it with the reply's header. The mark is
  // printed as a signed number, so 0xFFFFFFFF is sent as -1.
  retrieval = RobRetrievalParams{0xFFFFFFFF, {}, -1, 0};
  ctl.Answer(OLESTR("-noelts,all,mark,cc 0,1,0,7"));
  EXPECT_EQ(S_OK, rules->GetPreferableDataTypes(nullptr, instr.Get(), big.Get(), &retrieval, types.Out()));
  EXPECT_EQ("Get PrefDataTypes -mark -1 -noelts -1 -instr MyInstr -param " + longParam, OnlyRequest());
  EXPECT_EQ("", (ReadAll(types.Get())));

  // Failure inside the request: the request's trace item is added.
  ctl.Answer(OLESTR("-noelts,all,mark,cc 2,0,5,7 -name a -type t1"));
  // The header announces two pairs and only one follows.
  EXPECT_EQ(E_FAIL, rules->GetPreferableDataTypes(nullptr, instr.Get(), param.Get(), &retrieval, types.Out()));
  EXPECT_EQ("UnpackPreferableDataTypes. Invalid data:RobKorvoModuleImpl[#]; RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(nullptr, types.Get());
}

// Four refusals in the order they are checked: null pointer, unbound helper, wrong riid, missing
// name. The first two reach the callback and the last two do not, which is why the count of
// answers is 2 both before Bind() and at the end.
TEST_F(ValidationTest, AnEmptyInstructionOrParameterIsNotDeliveredToTheCallback) {
  CBstr instr = Bstr("MyInstr");
  CBstr param = Bstr("P1");
  CBstr empty = Bstr("");
  RobRetrievalParams retrieval{0, {}, 10, 0};
  auto* sentinel = reinterpret_cast<IEnumRobPreferableDataTypes*>(0x10);
  // A raw pointer, because a ComPtr would try to release the made-up address.
  IEnumRobPreferableDataTypes* types = sentinel;
  RobInParams rip = callback.InParams(RobCallType_Sync, 3);
  // The skeleton's checks come first and are delivered.
  EXPECT_EQ(E_POINTER, rules->GetPreferableDataTypes(&rip, instr.Get(), empty.Get(), nullptr, &types));
  EXPECT_EQ(E_ABORT, rules->GetPreferableDataTypes(&rip, instr.Get(), empty.Get(), &retrieval, &types));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(nullptr, types);
  EXPECT_EQ(2u, callback.Answers().size());
  Bind();
  // The parameter is empty in this call as well, and both refusals return E_INVALIDARG. types
  // tells them apart: the wrong riid leaves the sentinel, a missing name sets it to null.
  RobInParams wrong = rip;
  wrong.riid = &IID_IUnknown;
  types = sentinel;
  EXPECT_EQ(E_INVALIDARG, rules->GetPreferableDataTypes(&wrong, instr.Get(), empty.Get(), &retrieval, &types));
  EXPECT_EQ(sentinel, types);  // refused before the presets
  // The casts make all three pairs the same type, which the braced list needs.
  for (const auto& pair : {std::make_pair(empty.Get(), param.Get()), std::make_pair(instr.Get(), BSTR(nullptr)),
                           std::make_pair(BSTR(nullptr), param.Get())}) {
    SetError("before");
    types = sentinel;
    EXPECT_EQ(E_INVALIDARG, rules->GetPreferableDataTypes(&rip, pair.first, pair.second, &retrieval, &types));
    // The old text is replaced, but only by a trace item without a message.
    EXPECT_EQ(":RobKorvoModuleImpl[#]; ", Error());
    EXPECT_EQ(nullptr, types);
  }
  EXPECT_EQ(2u, callback.Answers().size());
  EXPECT_EQ("", OnlyRequest());
}

// retrieval shows how far the unpack came. "9,9,9" means the header was not accepted; any other
// value was taken from the header, even if the pairs after it then failed.
struct TypesCase {
  const char* answer;
  HRESULT hr;
  const char* retrieval;
  const char* types;
  const char* error;
};

// Unlike the template unpack, this one writes the header to retrieval before it reads the pairs.
// All four header numbers must be there, and each pair must be -name followed by -type; the
// reverse order fails.
TEST_F(ValidationTest, UnpackPreferableDataTypesReadsNameAndTypePairs) {
  Bind();
  const std::string name32(32, 'n');
  // One character over the limit: 32 characters pass for name and type, a name of 33 fails.
  const std::string name33(33, 'n');
  const std::string with32 = "-noelts,all,mark,cc 1,1,0,7 -name " + name32 + " -type " + name32;
  const std::string with33 = "-noelts,all,mark,cc 1,1,0,7 -name " + name33 + " -type t";
  const std::string shown32 = name32 + "/" + name32 + " ";
  const char* invalid = "UnpackPreferableDataTypes. Invalid data:RobKorvoModuleImpl[#]; ";
  // Tabs and newlines separate as well as blanks do. A last flag of 7 is stored as 1, whereas the
  // template unpack keeps such a value. The count 4294967295 shows as -1 and fails, as a single
  // pair follows.
  const TypesCase cases[] = {
      {"-noelts,all,mark,cc 2,1,0,7 -name a -type t1 -name b -type t2", S_OK, "2,1,0", "a/t1 b/t2 ", "<null>"},
      {"-noelts,all,mark,cc 2,7,3,7\n-name a\t-type t1\n\n-name b -type t2\n", S_OK, "2,1,3", "a/t1 b/t2 ", "<null>"},
      {"-noelts,all,mark,cc 0,1,0,7", S_OK, "0,1,0", "", "<null>"},
      {with32.c_str(), S_OK, "1,1,0", shown32.c_str(), "<null>"},
      {with33.c_str(), E_FAIL, "1,1,0", "<no enum>", invalid},
      {"-noelts,all,mark,cc 2,0,5,7 -name a -type t1", E_FAIL, "2,0,5", "<no enum>", invalid},
      {"-noelts,all,mark,cc 1,0,5,7 -name a", E_FAIL, "1,0,5", "<no enum>", invalid},
      {"-noelts,all,mark,cc 1,0,5,7 -type t -name a", E_FAIL, "1,0,5", "<no enum>", invalid},
      {"-noelts,all,mark,cc 4294967295,0,5,7 -name a -type t", E_FAIL, "-1,0,5", "<no enum>", invalid},
      {"-noelts,all,mark,cc 2,1,0 -name a -type t", E_FAIL, "9,9,9", "<no enum>",
       "UnpackPreferableDataTypes. Invalid data header:RobKorvoModuleImpl[#]; "},
      {nullptr, E_FAIL, "9,9,9", "<no enum>", "UnpackPreferableDataTypes. Empty variant:RobKorvoModuleImpl[#]; "},
  };
  for (const TypesCase& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "(not a BSTR)");
    ClearError();
    CAnswerVariant answer(c.answer);
    RobRetrievalParams retrieval{9, {1, 2, 3, 4}, 9, 9};
    ComPtr<IEnumRobPreferableDataTypes> types;
    EXPECT_EQ(c.hr, rules->UnpackPreferableDataTypes(answer.Get(), &retrieval, types.Out()));
    EXPECT_EQ(c.retrieval, ShowRetrieval(retrieval));
    EXPECT_EQ(4u, retrieval.cursor[3]);
    EXPECT_EQ(c.types, (ReadAll(types.Get())));
    EXPECT_EQ(c.error, Error());
  }
  SetError("before");
  CAnswerVariant answer("-noelts,all,mark,cc 0,1,0,7");
  ComPtr<IEnumRobPreferableDataTypes> types;
  RobRetrievalParams retrieval{};
  EXPECT_EQ(E_POINTER, rules->UnpackPreferableDataTypes(answer.Get(), nullptr, types.Out()));
  EXPECT_EQ(E_POINTER, rules->UnpackPreferableDataTypes(answer.Get(), &retrieval, nullptr));
  EXPECT_EQ("before", Error());
  // Not bound is reported.
  ComPtr<IRobKorvoModule> unbound = CreateHelper();
  ComPtr<IRobKorvoRules3> fresh = As<IRobKorvoRules3>(unbound.Get(), IID_IRobKorvoRules3);
  EXPECT_EQ(E_ABORT, fresh->UnpackPreferableDataTypes(answer.Get(), &retrieval, types.Out()));
  EXPECT_EQ("Helper used before Initialized:RobKorvoModuleImpl[#]; ", LastError(unbound.Get()));
}

}  // namespace
