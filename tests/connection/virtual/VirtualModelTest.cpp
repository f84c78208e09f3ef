// The virtual controller's answers from its reading of the modules: golden
// answers over a working copy of the example and small texts written here,
// every refusal with its code, and the answers moving with edits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "connection/virtual/core/model/Catalogue.h"
#include "connection/virtual/core/model/ModuleModel.h"
#include "tests/connection/virtual/VcTestFolder.h"

using namespace vc_test;

namespace {

// The last two segments are task and module, matching T_ROB1/MainModule.txt in the working folder.
// The first must be the controller's name: a symbol URL that starts with /OTHER is refused as a
// bad request.
constexpr const char* kMain = "/VC1/KORVO/T_ROB1/MainModule";
constexpr const char* kCell = "/VC1/KORVO/T_ROB1/CellData";

// One request and its expected answer. ModelTest::Check takes the sign of result to tell the two
// kinds of row apart: 0 or above is an answer, below 0 a refusal.
struct Golden {
  std::string url;
  std::string verb;
  std::string resource;
  std::string args;
  int32_t result;
  std::string text;  // the whole answer, or for a refusal the start of its text
};

// A row on the one module a test asks about.
struct Row {
  // Same meaning as in Golden but without a URL, which SmallModelTest::Check gets once for the
  // whole table.
  std::string verb;
  std::string resource;
  std::string args;
  int32_t result;
  std::string text;
};

// Runs requests against a copy of the example. GoogleTest builds a new fixture for each test, so
// an edit made in one test cannot shift the line numbers another test expects.
class ModelTest : public ::testing::Test {
 protected:
  // The copy has to be in place before Open, which reads the folder. A failed ASSERT in SetUp
  // keeps the test body from running, so the tests can use controller without a null check.
  void SetUp() override {
    std::string error;
    work = folder.Path() / "vc";
    ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
    controller = Open();
  }
  // Can be called again for a second controller on the same folder, as AnswersMoveWithEveryEdit
  // does. It uses EXPECT because GoogleTest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  std::shared_ptr<vc::VirtualController> Open() {
    std::string error;
    auto opened = vc::VirtualController::Open(work, vc::OpenOptions(), &error);
    EXPECT_NE(opened, nullptr) << error;
    return opened;
  }
  // Takes the URL first, while vc::Request wants the verb first; keep the two orders apart when
  // adding a call. With on left null the request goes to the fixture's controller.
  vc::Answer Ask(const std::string& url, const std::string& verb, const std::string& resource, const std::string& args,
                 vc::VirtualController* on = nullptr) {
    return (on ? on : controller.get())->Handle(vc::Request{U16(verb), U16(url), U16(resource), U16(args)});
  }
  // Sends the rows in table order to one controller, so a Set row changes what the rows after it
  // see. Tests rely on this to place a question behind the edit or refusal it is about.
  void Check(const std::vector<Golden>& table, vc::VirtualController* on = nullptr) {
    for (const Golden& row : table) {
      const vc::Answer answer = Ask(row.url, row.verb, row.resource, row.args, on);
      EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args << ": " << U8(answer.text);
      if (row.result >= 0) {
        EXPECT_EQ(U8(answer.text), row.text) << row.resource << " " << row.args;
      } else {
        // A refusal is compared over the length of the expected text, so a row can stop before the
        // variable or long tail of a message. An answer has to match to its last character.
        EXPECT_EQ(U8(answer.text).substr(0, row.text.size()), row.text)
            << row.resource << " " << row.args << ": " << U8(answer.text);
      }
    }
  }

  // Members are destroyed in reverse order of declaration, so controller is released before
  // folder's destructor runs. Keep folder first.
  TempFolder folder;
  fs::path work;
  std::shared_ptr<vc::VirtualController> controller;
};

TEST_F(ModelTest, StructureAnswersFollowTheExample) {
  Check({
      {kMain, "Get", "Object", "-Pos 3,2 -Dest Inner", vc::kOk, "3 2 3 25 6 0 0 num 0"},
      {kMain, "Get", "Object", "-Pos 10,6 -Dest Outer", vc::kOk, "9 4 14 11 24 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 8,4 -Dest Statement", vc::kOk, "8 4 8 13 21 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 10,6 -Dest Inner", vc::kOk, "10 6 10 14 27 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 28,14 -Dest Inner", vc::kOk, "28 14 28 28 33 0 0 pose 7"},
      {kMain, "Get", "Object", "-Pos 9,17 -Dest Inner", vc::kOk, "9 17 9 27 35 0 0 num 4"},
      {kMain, "Get", "Object", "-Pos 9,17 -Dest Outer", vc::kOk, "9 17 9 38 33 0 0 num 8"},
      {kMain, "Get", "Object", "-Pos 10,6 -Dest Statement", vc::kOk, "9 4 14 11 24 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 10,6 -Dest InnerStatement", vc::kOk, "10 6 10 14 27 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 2,5 -Dest Inner", vc::kOk, "2 2 2 69 41 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 1,0 -Dest Outer", vc::kOk, "0 0 0 0 0 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 11,6 -Dest Before", vc::kOk, "10 6 10 14 27 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 11,6 -Dest After", vc::kOk, "12 6 12 22 21 0 0 <NONE> 0"},
      {kMain, "Get", "Object", "-Pos 29,24 -Dest Inner", vc::kOk, "29 24 29 25 34 0 0 num 1"},
      {kMain, "Get", "Object", "-Pos 5,28 -Dest Inner", vc::kOk, "5 28 5 29 34 0 0 string 1"},
      {kCell, "Get", "Object", "-Pos 3,27 -Dest Inner", vc::kOk, "3 27 3 48 34 0 0 pose 2"},
      {kCell, "Get", "Object", "-Pos 13,11 -Dest Inner", vc::kOk, "13 11 13 13 35 0 0 num 5"},
      {kMain, "Get", "ObjectChilds", "{8,4,8,13}", vc::kOk, "[1] 21 {8,4,8,7} {8,12,8,12}"},
      {kMain, "Get", "ObjectChilds", "{26,2,33,8}", vc::kOk,
       "[1] 8 {0,0,0,0} {26,7,26,13} {26,15,26,23} {27,4,27,19} {28,4,32,33} {0,0,0,0} {0,0,0,0} {0,0,0,0} "
       "{33,2,33,8}"},
      {kMain, "Get", "ObjectChilds", "{9,4,14,11}", vc::kOk, "[1] 24 {9,10,9,38} {10,6,13,32} {14,4,14,11}"},
      {kMain, "Get", "ObjectChilds", "{11,14,11,17}", vc::kOk, "[1] 35"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule/main -Type Statements", vc::kOk,
       "[2] {{8,4},{16,19}} {{8,4},{8,13}} {{16,4},{16,19}}"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule -Type RtnDecls", vc::kOk,
       "[2] {{7,2},{33,8}} {{7,2},{17,8}} {{26,2},{33,8}}"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule/main -Type DataDecls", vc::kOk,
       "[2] {{0,0},{0,0}} {{0,0},{0,0}} {{0,0},{0,0}}"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule/LayPart -Type ParDecls", vc::kOk,
       "[2] {{26,15},{26,23}} {{26,15},{26,23}} {{26,15},{26,23}}"},
      {kMain, "Get", "SymbolDecl", "/VC1/KORVO/T_ROB1/MainModule/slot", vc::kOk, "4 2 4 19 4 18 4 18"},
      {kMain, "Get", "SymbolDecl", "/VC1/KORVO/T_ROB1/MainModule/LayPart/target", vc::kOk, "27 4 27 19 0 0 0 0"},
      {kMain, "Get", "RoutineArguments", "-pos {11,6} -number 0 -count 10", vc::kOk,
       "-noelts,all,mark,cc 1,1,0,0 [2] 1 0 {11,14,11,17} 35 num 0 0"},
      {kMain, "Get", "RoutineArguments", "-pos {29,4} -number 0 -count 10", vc::kOk,
       "-noelts,all,mark,cc 2,1,1,0 [2] 1 0 {29,11,29,26} 33 pose 0 0 2 0 {29,29,29,32} 35 speed 0 0"},
      {kMain, "Get", "RoutineArguments", "-pos {29,11} -number 0 -count 10", vc::kOk,
       "-noelts,all,mark,cc 2,1,1,0 [2] 1 0 {29,16,29,21} 35 pose 0 0 2 0 {29,24,29,25} 34 num 0 0"},
      {kMain, "Get", "RoutineArguments", "-pos {29,4} -number 1 -count 1", vc::kOk,
       "-noelts,all,mark,cc 1,1,1,0 [2] 2 0 {29,29,29,32} 35 speed 0 0"},
      {kMain, "Get", "RoutineArguments", "-pos {22,4} -number 0 -count 10", vc::kOk, "-noelts,all,mark,cc 0,1,0,0"},
  });
}

// The place asked about is a use, and the answer names the declaration behind it, which can lie in
// another module or be built in: 9,17 in MainModule leads to CellData/trayColumns, 20,24 to
// /VC1/KORVO/fast. Built-in symbols have URLs without a task or module.
TEST_F(ModelTest, SymbolAnswersFollowTheExample) {
  // The numbers of pose fit together and must be changed together: it has 6 components and shows
  // 48, x ends in 1;0 and rz in 6;40, so each component takes 8 and the sixth starts at 5 * 8 =
  // 40.
  Check({
      {kMain, "Get", "Symbol", "-Pos 11,6", vc::kOk, "#2;LayPart;/VC1/KORVO/T_ROB1/MainModule/LayPart;PRC;1;0;1;0;0;"},
      {kMain, "Get", "Symbol", "-Pos 9,17", vc::kOk,
       "#2;trayColumns;/VC1/KORVO/T_ROB1/CellData/trayColumns;CON;1;0;0;/VC1/KORVO/num;num;0;0;0;"},
      {kMain, "Get", "Symbol", "-Pos 20,24", vc::kOk,
       "#2;fast;/VC1/KORVO/fast;CON;1;0;0;/VC1/KORVO/speed;speed;0;2;0;"},
      {kMain, "Get", "Symbol", "-Pos 3,7", vc::kOk, "#2;num;/VC1/KORVO/num;ATM;1;8;0;/VC1/KORVO/num;num;2;2;0;"},
      {kCell, "Get", "Symbol", "-Pos 13,6", vc::kOk, "#2;x;/VC1/KORVO/pose/x;RCP;1;0;/VC1/KORVO/num;num;1;0;"},
      {kMain, "Get", "Symbol", "-Pos 26,19", vc::kOk,
       "#2;index;/VC1/KORVO/T_ROB1/MainModule/LayPart/index;PAR;1;0;/VC1/KORVO/num;num;1;1;0;1;0;0;"},
      {kMain, "Get", "Routine", "-Pos 11,6", vc::kOk, "#2;LayPart;/VC1/KORVO/T_ROB1/MainModule/LayPart;PRC;1;0;1;0;0;"},
      {kMain, "Get", "Routine", "-Pos 28,14", vc::kOk,
       "#2;TrayPose;/VC1/KORVO/T_ROB1/CellData/TrayPose;FUN;1;0;0;/VC1/KORVO/pose;pose;1;0;0;"},
      {kMain, "Get", "Routine", "-Pos 20,4", vc::kOk, "#2;Travel;/VC1/KORVO/Travel;PRC;1;0;2;0;2;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1/MainModule/partsDone", vc::kOk,
       "#2;PER;1;0;0;0;/VC1/KORVO/num;num;0;0;0;0;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1/MainModule/slot", vc::kOk,
       "#2;VAR;1;0;0;/VC1/KORVO/num;num;0;0;0;0;0;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1/MainModule/LayPart", vc::kOk, "#2;PRC;1;0;1;0;0;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1/CellData/TrayPose", vc::kOk,
       "#2;FUN;1;0;0;/VC1/KORVO/pose;pose;1;0;0;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/pose", vc::kOk, "#2;REC;1;0;48;0;6;2;8;0;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/pose/rz", vc::kOk, "#2;RCP;1;0;/VC1/KORVO/num;num;6;40;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/Travel/Speed", vc::kOk,
       "#2;PAR;1;0;/VC1/KORVO/speed;speed;1;1;0;2;0;0;"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1", vc::kOk, "#2;TSK;1;0;0;0;0;"},
  });
  // A module's record: its attribute bits, file, time, sync status and count.
  const std::string cell = U8(Ask(kMain, "Get", "SymbolProperties", kCell, controller.get()).text);
  // rfind with start 0 can match at the beginning alone, which makes this a test for a prefix. The
  // record is checked from both ends because the file's time between them differs from run to run.
  EXPECT_EQ(cell.rfind("#2;MOD;1;0;1;0;0;0;0;CellData.txt;", 0), 0u) << cell;
  // The 7 characters are the last three fields with their semicolons.
  EXPECT_EQ(cell.substr(cell.size() - 7), ";0;0;0;") << cell;
  // An edit of CellData has to show in two records: the module's tail goes from ;0;0;0; to ;1;0;1;
  // and the last field of the task's record from 0 to 1. Both are asked through MainModule's URL,
  // since the symbol in the arguments decides what is described.
  ASSERT_EQ(
      Ask(kCell, "Set", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/CellData/trayPitch 70", controller.get()).result,
      vc::kOk);
  const std::string changed = U8(Ask(kMain, "Get", "SymbolProperties", kCell, controller.get()).text);
  EXPECT_EQ(changed.substr(changed.size() - 7), ";1;0;1;") << changed;
  EXPECT_EQ(U8(Ask(kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1", controller.get()).text), "#2;TSK;1;0;0;0;1;");
}

// InitialValues opens with the number of elements given, whether the end was reached, the last
// element's number and a fourth field. Data without a value gives 0,1,0,0 here and no refusal,
// while InitialValue refuses the same target. The number before a value is its length:
// [600,-200,400,0,180,0] has 22 characters, just as columns 27 to 48 do.
TEST_F(ModelTest, InitialValuesFollowTheExample) {
  Check({
      {kMain, "Get", "InitialValues", "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone -number 0 -count 10", vc::kOk,
       "-noelts,all,mark,cc 1,1,1,0 {3,24,3,24} {1} 1 1 1 0"},
      {kCell, "Get", "InitialValues", "-symbol /VC1/KORVO/T_ROB1/CellData/feederAbove -number 0 -count 10", vc::kOk,
       "-noelts,all,mark,cc 1,1,1,0 {3,27,3,48} {1} 1 1 22 [600,-200,400,0,180,0]"},
      {kMain, "Get", "InitialValues", "-symbol /VC1/KORVO/T_ROB1/MainModule/LayPart/target -number 0 -count 10",
       vc::kOk, "-noelts,all,mark,cc 0,1,0,0"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone", vc::kOk,
       "-Head {3,24,3,24} {1} 1 1 0 1 0"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/lastMessage", vc::kOk,
       "-Head {5,28,5,29} {1} 1 1 0 2 \"\""},
  });
}

// The codes separate three cases: kBadRequest when the arguments cannot be read, kOutOfRange when
// a place lies outside the text, and kNotThere when the place or name is well formed but has
// nothing of the kind asked for. Thus "-Pos 3" is malformed, 40,0 is beyond the end at 35,0, and
// 9,16 is the blank just before the name at 9,17.
TEST_F(ModelTest, RefusalsNameWhatAndWhere) {
  // ObjectChilds wants the exact range of an object. {8,4,8,12} leaves out the semicolon of the
  // statement {8,4,8,13} and is refused, although both its ends lie in the text. SymbolDecl gives
  // ranges for the asked module's own text, so a symbol of CellData is refused when asked through
  // MainModule.
  Check({
      {kMain, "Get", "Object", "-Pos 3 -Dest Inner", vc::kBadRequest,
       "Object: malformed argument string \"-Pos 3 -Dest Inner\", expected -Pos line,col -Dest Inner|Outer|"},
      {kMain, "Get", "Object", "-Pos 3,2 -Dest Sideways", vc::kBadRequest, "Object: malformed argument string"},
      {kMain, "Get", "Object", "-Pos 40,0 -Dest Inner", vc::kOutOfRange,
       "Object: 40,0 is outside the module; the module has 34 lines and ends at 35,0"},
      {kMain, "Get", "Symbol", "-Pos 1,0", vc::kNotThere, "Symbol: no symbol at 1,0: MODULE is a keyword"},
      {kMain, "Get", "Symbol", "-Pos 8,12", vc::kNotThere, "Symbol: no symbol at 8,12: it is in a literal"},
      {kMain, "Get", "Symbol", "-Pos 2,9", vc::kNotThere, "Symbol: no symbol at 2,9: it is in a comment"},
      {kMain, "Get", "Symbol", "-Pos 1,6", vc::kNotThere, "Symbol: no symbol at 1,6: it is a blank"},
      {kMain, "Get", "Symbol", "-Pos 1,8", vc::kNotThere, "Symbol: the module's name is no symbol of the task"},
      {kMain, "Get", "Symbol", "-Pos 9,16", vc::kNotThere, "Symbol: no symbol at 9,16: it is a blank"},
      {kMain, "Get", "Routine", "-Pos 8,4", vc::kNotThere, "Routine: no routine call at 8,4"},
      {kMain, "Get", "RoutineArguments", "-pos {8,4} -number 0 -count 1", vc::kNotThere,
       "RoutineArguments: no routine call at 8,4"},
      {kMain, "Get", "RoutineArguments", "-pos {11,6} -number 0", vc::kBadRequest,
       "RoutineArguments: malformed argument string"},
      {kMain, "Get", "ObjectChilds", "{8,4,8,12}", vc::kNotThere, "ObjectChilds: no object has the range {8,4,8,12}"},
      {kMain, "Get", "ObjectChilds", "{8,4,99,1}", vc::kOutOfRange,
       "ObjectChilds: the range 8,4 to 99,1 is not inside"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule -Type Statements", vc::kNotThere,
       "ObjListExt: a module has no Statements list"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule/slot -Type DataDecls", vc::kNotThere,
       "ObjListExt: /VC1/KORVO/T_ROB1/MainModule/slot is data, which has no lists"},
      {kMain, "Get", "ObjListExt", "-SymUrl /VC1/KORVO/T_ROB1/MainModule -Type Nonsense", vc::kBadRequest,
       "ObjListExt: malformed argument string"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1/MainModule/nosuch", vc::kNotThere,
       "SymbolProperties: no symbol /VC1/KORVO/T_ROB1/MainModule/nosuch"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB2/Station/x", vc::kNotThere,
       "SymbolProperties: /VC1/KORVO/T_ROB2/Station/x is in task T_ROB2, not in task T_ROB1"},
      {kMain, "Get", "SymbolProperties", "/OTHER/KORVO/num", vc::kBadRequest, "SymbolProperties: bad symbol URL"},
      {kMain, "Get", "SymbolProperties", "/VC1/KORVO/T_ROB1/Nosuch", vc::kNotThere,
       "SymbolProperties: no symbol /VC1/KORVO/T_ROB1/Nosuch"},
      {kMain, "Get", "SymbolDecl", "/VC1/KORVO/T_ROB1/CellData/trayRows", vc::kNotThere,
       "SymbolDecl: declared in module CellData; its ranges are in that module's text"},
      {kMain, "Get", "SymbolDecl", "/VC1/KORVO/num", vc::kNotThere,
       "SymbolDecl: a built-in symbol has no place in a module's text"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/main", vc::kNotThere,
       "InitialValue: /VC1/KORVO/T_ROB1/MainModule/main is no data"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone{2}", vc::kNotThere,
       "InitialValue: partsDone has no element {2}"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/LayPart/target", vc::kNotThere,
       "InitialValue: target has no initial value in the text"},
      {kMain, "Get", "InitialValues", "-symbol /VC1/KORVO/T_ROB1/MainModule/slot -count 1", vc::kBadRequest,
       "InitialValues: malformed argument string"},
  });
}

// A refused value changes nothing: not the text, not the count, not the status.
TEST_F(ModelTest, RefusedValuesChangeNothing) {
  // Taken before the first request, as bytes, so that even a change in line ends or blanks would
  // show at the end.
  const std::string before = ReadBytes(work / "T_ROB1" / "MainModule.txt");
  // Ends in a blank because the value to set is appended directly.
  const std::string url = "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone ";
  // The character numbers in these messages count from 1 within the value: in "5; x" the semicolon
  // is character 2, in "5 ! x" the comment starts at character 3. The last two rows ask for count
  // and status after the refusals, so they would show an edit that was counted although it was
  // refused.
  Check({
      {kCell, "Set", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/CellData/feederPick [1,2,3]", vc::kBadRequest,
       "InitialValue: [1,2,3] is no value of data type pose: it has 3 elements and pose has 6 components"},
      {kMain, "Set", "InitialValue", url + "TRUE", vc::kBadRequest, "InitialValue: TRUE is no value of data type num"},
      {kMain, "Set", "InitialValue", url + "5; x", vc::kBadRequest,
       "InitialValue: 5; x is no value: ';' at character 2 ends it"},
      {kMain, "Set", "InitialValue", url + "[1,", vc::kBadRequest, "InitialValue: [1, is no value: it ends before"},
      {kMain, "Set", "InitialValue", url + "5 ! x", vc::kBadRequest,
       "InitialValue: 5 ! x is no value: a comment at character 3 cannot be part of it"},
      {kMain, "Set", "InitialValue", url + "slot", vc::kBadRequest,
       "InitialValue: slot is no value: 'slot' at character 1 is no literal"},
      {kMain, "Set", "InitialValue", url + "- 5", vc::kBadRequest, "InitialValue: - 5 is no value"},
      {kMain, "Set", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/LayPart/target 5", vc::kNotThere,
       "InitialValue: target has no initial value in the text"},
      {kMain, "Get", "ChangeCount", "", vc::kOk, "-CC 0"},
      {kMain, "Get", "SyncPersStatus", "", vc::kOk, "-Status 0"},
  });
  EXPECT_EQ(ReadBytes(work / "T_ROB1" / "MainModule.txt"), before);
}

// Each step's answers follow the text as it is after it.
TEST_F(ModelTest, AnswersMoveWithEveryEdit) {
  const std::string insert = "-InsMode Before -BegPos 3,0 -EndPos 3,0 -QMode Try -Text 9   ! note\n";
  ASSERT_EQ(Ask(kMain, "Set", "TextRange", insert).result, vc::kOk);
  // Setting 12 in place of 0 makes the value one character longer, so its range becomes 24 to 25
  // and the declaration ends at 26 where it ended at 25. The third number after {1} is the change
  // count, here 2 for the inserted line and this value.
  Check({
      {kMain, "Get", "Object", "-Pos 4,2 -Dest Inner", vc::kOk, "4 2 4 25 6 0 0 num 0"},
      {kMain, "Get", "SymbolDecl", "/VC1/KORVO/T_ROB1/MainModule/slot", vc::kOk, "5 2 5 19 5 18 5 18"},
      {kMain, "Set", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone 12", vc::kOk, "-CC 2"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone", vc::kOk,
       "-Head {4,24,4,25} {1} 1 1 2 2 12"},
      {kMain, "Get", "SymbolDecl", "/VC1/KORVO/T_ROB1/MainModule/partsDone", vc::kOk, "4 2 4 26 4 24 4 25"},
  });
  // Looks into the file itself: an edit has to reach the folder and not just the controller's
  // answers.
  EXPECT_NE(ReadBytes(work / "T_ROB1" / "MainModule.txt").find("  PERS num partsDone := 12;\n"), std::string::npos);

  // A break makes every request of the module refuse with where; text
  // requests and other modules still answer; the repair answers again.
  const std::string breakIt = "-InsMode Replace -BegPos 25,2 -EndPos 25,8 -QMode Try -Text 6 ENDPRO";
  // The edit succeeds although the module no longer reads afterwards; text edits must not depend
  // on the model, or the repair below would be refused too.
  ASSERT_EQ(Ask(kMain, "Set", "TextRange", breakIt).result, vc::kOk);
  Check({
      {kMain, "Get", "Object", "-Pos 4,2 -Dest Inner", vc::kUnreadable,
       "Object: module T_ROB1/MainModule does not read at 27,2: expected an argument or ';', found PROC"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/partsDone", vc::kUnreadable,
       "InitialValue: module T_ROB1/MainModule does not read at 27,2"},
      {kMain, "Get", "ChangeCount", "", vc::kOk, "-CC 3"},
      {"/VC1/KORVO/T_ROB2/Station", "Get", "Object", "-Pos 1,0 -Dest Inner", vc::kOk, "1 0 20 8 3 0 0 <NONE> 0"},
  });
  // The broken word is one character shorter, so the range to replace now ends at column 7.
  const std::string repair = "-InsMode Replace -BegPos 25,2 -EndPos 25,7 -QMode Try -Text 7 ENDPROC";
  ASSERT_EQ(Ask(kMain, "Set", "TextRange", repair).result, vc::kOk);
  Check({{kMain, "Get", "Object", "-Pos 4,2 -Dest Inner", vc::kOk, "4 2 4 26 6 0 0 num 0"}});

  // Another process's edit of CellData is seen through the folder: the
  // name MainModule uses is gone, then back.
  auto other = Open();
  const std::string rename = "-InsMode Replace -BegPos 7,12 -EndPos 7,19 -QMode Try -Text 9 trayLines";
  ASSERT_EQ(Ask(kCell, "Set", "TextRange", rename, other.get()).result, vc::kOk);
  Check({{kMain, "Get", "Symbol", "-Pos 10,31", vc::kNoAnswer,
          "Symbol: trayRows is declared in no module of task T_ROB1 and the catalogue has no entry for it"}});
  // trayLines has 9 characters, so the range to undo ends at column 20 where the first one ended
  // at 19.
  const std::string back = "-InsMode Replace -BegPos 7,12 -EndPos 7,20 -QMode Try -Text 8 trayRows";
  ASSERT_EQ(Ask(kCell, "Set", "TextRange", back, other.get()).result, vc::kOk);
  Check({{kMain, "Get", "Symbol", "-Pos 10,31", vc::kOk,
          "#2;trayRows;/VC1/KORVO/T_ROB1/CellData/trayRows;CON;1;0;0;/VC1/KORVO/num;num;0;0;0;"}});

  // A whole new text through the file store.
  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, "MODULE MainModule\n  VAR bool done := TRUE;\nENDMODULE\n");
  // The upload has to come first: Set Text names the stored file and takes the module's new
  // content from it.
  ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000BEEF", vc::Progress()).result, vc::kOk);
  ASSERT_EQ(Ask(kMain, "Set", "Text", "-FilePath \"(TEMP$)/0000BEEF\"").result, vc::kOk);
  // The change count goes on over the replaced text. It is 5 for MainModule: the inserted line,
  // the value 12, the break, the repair and this text. The two renames were made in CellData and
  // do not count here. The 4 after it is the length of TRUE.
  Check({
      {kMain, "Get", "Object", "-Pos 2,6 -Dest Inner", vc::kOk, "2 2 2 23 5 0 0 bool 0"},
      {kMain, "Get", "InitialValue", "-symbol /VC1/KORVO/T_ROB1/MainModule/done", vc::kOk,
       "-Head {2,19,2,22} {1} 1 1 5 4 TRUE"},
  });
}

// Modules written here: arrays, a folder without a catalogue, an element
// larger than an answer.
class SmallModelTest : public ::testing::Test {
 protected:
  // Builds a controller folder from texts in the test and opens it. The catalogue has to be
  // written before opening, which reads it; an empty string writes no file, for a controller
  // without a catalogue. The counter gives each call a folder of its own, ctl1, ctl2 and so on.
  void Open(const std::map<std::string, std::string>& modules, const std::string& catalogue,
            const std::string& settings = "name VC1\n") {
    FolderLayout layout;
    layout.settings = settings;
    layout.modules = modules;
    root = MakeController(folder, layout, "ctl" + std::to_string(++opened));
    if (!catalogue.empty()) WriteBytes(root / "catalogue.txt", catalogue);
    std::string error;
    controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
  }
  // Rows run in order on the one controller, so a Set row affects those after it. Here too a
  // refusal is compared over the length of the expected text and an answer as a whole.
  void Check(const std::string& url, const std::vector<Row>& table) {
    for (const Row& row : table) {
      const vc::Answer answer =
          controller->Handle(vc::Request{U16(row.verb), U16(url), U16(row.resource), U16(row.args)});
      EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args << ": " << U8(answer.text);
      const std::string text = U8(answer.text);
      EXPECT_EQ(row.result >= 0 ? text : text.substr(0, row.text.size()), row.text) << row.args;
    }
  }
  TempFolder folder;
  int opened = 0;
  fs::path root;
  std::shared_ptr<vc::VirtualController> controller;
};

// Comes first wherever a catalogue is put together from it, because an entry may use just the
// types of the lines above its own. With "literal number" a plain 1 in a module gets the type num;
// without a catalogue it has no type.
const char kNumbers[] = "type num size 8 builtin 2 literal number default 0\n";

// Elements are numbered row by row, the last index moving fastest: in grid{2,3} the element {2,1}
// is number 3 + 1 = 4 and {2,3} is number 6. The array odd has three values for a size of 2; the
// module still reads, and the mismatch is refused when an element is asked for.
TEST_F(SmallModelTest, ArraysAnswerElementByElement) {
  Open({{"T/A", "MODULE A\n  VAR num grid{2,3} := [[1,2,3],[4,5,6]];\n  VAR num odd{2} := [1,2,3];\nENDMODULE\n"}},
       kNumbers);
  // An index narrows the answer and -number skips elements: grid{2} with count 2 gives numbers 4
  // and 5 and reports that more remain, while -number 5 gives just the sixth. A count of -1 asks
  // for the whole array. Setting {2,2} to 50 pushes {2,3} from column 37 to 38, and the whole
  // value set later puts {2,1} back at column 33 with the count at 2.
  Check(
      "/VC1/KORVO/T/A",
      {
          {"Get", "InitialValues", "-symbol /VC1/KORVO/T/A/grid{2} -number 0 -count 2", vc::kOk,
           "-noelts,all,mark,cc 2,0,5,0 {2,33,2,33} {2,1} 4 1 1 4 {2,35,2,35} {2,2} 5 1 1 5"},
          {"Get", "InitialValues", "-symbol /VC1/KORVO/T/A/grid -number 5 -count 2", vc::kOk,
           "-noelts,all,mark,cc 1,1,6,0 {2,37,2,37} {2,3} 6 1 1 6"},
          {"Get", "InitialValues", "-symbol /VC1/KORVO/T/A/grid -number 0 -count -1", vc::kOk,
           "-noelts,all,mark,cc 6,1,6,0 {2,25,2,25} {1,1} 1 1 1 1 {2,27,2,27} {1,2} 2 1 1 2 {2,29,2,29} {1,3} 3 1 1 3 "
           "{2,33,2,33} {2,1} 4 1 1 4 {2,35,2,35} {2,2} 5 1 1 5 {2,37,2,37} {2,3} 6 1 1 6"},
          {"Get", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{1,3}", vc::kOk, "-Head {2,29,2,29} {1,3} 3 1 0 1 3"},
          {"Get", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{3,1}", vc::kNotThere,
           "InitialValue: grid has no element {3,1}"},
          {"Get", "InitialValue", "-symbol /VC1/KORVO/T/A/odd{1}", vc::kNotThere,
           "InitialValue: the value of odd does not have the shape of its dimensions {2}"},
          {"Set", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{2,2} 50", vc::kOk, "-CC 1"},
          {"Get", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{2,3}", vc::kOk, "-Head {2,38,2,38} {2,3} 6 1 1 1 6"},
          // Without an index the whole value; with part of one, refused.
          {"Set", "InitialValue", "-symbol /VC1/KORVO/T/A/grid [[7,8,9],[1,2,3]]", vc::kOk, "-CC 2"},
          {"Get", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{2,1}", vc::kOk, "-Head {2,33,2,33} {2,1} 4 1 2 1 1"},
          {"Set", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{2} 5", vc::kNotThere,
           "InitialValue: grid{2} of 2 dimensions is set whole or one element at a time"},
          {"Set", "InitialValue", "-symbol /VC1/KORVO/T/A/grid [[7,8,9]]", vc::kBadRequest,
           "InitialValue: [[7,8,9]] does not have the shape of grid: 1 elements where dimension 1 has 2"},
          {"Set", "InitialValue", "-symbol /VC1/KORVO/T/A/grid{1,1} \"x\"", vc::kBadRequest,
           "InitialValue: \"x\" is no value of data type num"},
          {"Get", "SymbolProperties", "/VC1/KORVO/T/A/grid", vc::kOk, "#2;VAR;1;0;0;/VC1/KORVO/num;num;2;0;0;0;2;3;0;"},
      });
}

// A component after an index is the element's: names inside the index are
// another reference's.
TEST_F(SmallModelTest, ComponentsResolveThroughIndexes) {
  Open({{"T/A",
         "MODULE A\n  VAR pose ps{2};\n  VAR num i := 1;\n  PROC p()\n    ps{i}.x := i;\n  ENDPROC\nENDMODULE\n"}},
       std::string(kNumbers) + "record pose : num x, num y\n");
  // In "    ps{i}.x := i;" the x stands at column 10 and the i of the index at column 7. The
  // component must be looked up in the type of ps, pose, and not in that of i. The reference as a
  // whole runs from 4 to 10, the index from 7 to 7.
  Check("/VC1/KORVO/T/A",
        {
            {"Get", "Symbol", "-Pos 5,10", vc::kOk, "#2;x;/VC1/KORVO/pose/x;RCP;1;0;/VC1/KORVO/num;num;1;0;"},
            {"Get", "Symbol", "-Pos 5,7", vc::kOk, "#2;i;/VC1/KORVO/T/A/i;VAR;1;0;0;/VC1/KORVO/num;num;0;0;0;0;0;"},
            {"Get", "Object", "-Pos 5,4 -Dest Inner", vc::kOk, "5 4 5 10 35 0 0 num 5"},
            {"Get", "Object", "-Pos 5,7 -Dest Inner", vc::kOk, "5 7 5 7 35 0 0 num 4"},
            {"Get", "SymbolProperties", "/VC1/KORVO/T/A/ps", vc::kOk, "#2;VAR;1;0;0;/VC1/KORVO/pose;pose;1;0;0;0;2;0;"},
        });
}

// No module may declare a built-in name; the rest of the task still answers
// what needs nothing of that module.
TEST_F(SmallModelTest, AModuleDeclaringABuiltInNameDoesNotRead) {
  // Module A calls the built-in Log, and B tries to declare the same name. B refuses as a whole at
  // the name's place, 2,12, and its declaration must not get in the way when A's call is resolved:
  // Log still answers with the built-in URL /VC1/KORVO/Log.
  Open({{"T/A", "MODULE A\n  VAR num a := 1;\n  PROC p()\n    Log a;\n  ENDPROC\nENDMODULE\n"},
        {"T/B", "MODULE B\n  CONST num Log := 2;\nENDMODULE\n"}},
       std::string(kNumbers) + "proc Log(num Value)\n");
  Check("/VC1/KORVO/T/B",
        {{"Get", "Object", "-Pos 2,2 -Dest Inner", vc::kUnreadable,
          "Object: module T/B does not read at 2,12: Log is a built-in name, which no module may declare"}});
  Check("/VC1/KORVO/T/A",
        {
            {"Get", "Routine", "-Pos 4,4", vc::kOk, "#2;Log;/VC1/KORVO/Log;PRC;1;0;1;0;2;"},
            {"Get", "Symbol", "-Pos 4,8", vc::kOk, "#2;a;/VC1/KORVO/T/A/a;VAR;1;0;0;/VC1/KORVO/num;num;0;0;0;0;0;"},
        });
}

// What the text itself tells still answers: ranges, the declared type of n, and the arguments of a
// call to an unknown routine. What takes a fact from the catalogue does not: the literal at 2,15
// has type <NONE>, and asking for Travel or for the data type num gives kNoAnswer.
TEST_F(SmallModelTest, WithoutACatalogueBuiltInFactsAreRefused) {
  Open({{"T/A", "MODULE A\n  VAR num n := 1;\n  PROC p()\n    Travel n;\n  ENDPROC\nENDMODULE\n"}}, "");
  Check("/VC1/KORVO/T/A",
        {
            {"Get", "Object", "-Pos 2,2 -Dest Inner", vc::kOk, "2 2 2 16 5 0 0 num 0"},
            {"Get", "Object", "-Pos 2,15 -Dest Inner", vc::kOk, "2 15 2 15 34 0 0 <NONE> 1"},
            {"Get", "Symbol", "-Pos 4,4", vc::kNoAnswer,
             "Symbol: Travel is declared in no module of task T and the controller has no catalogue"},
            {"Get", "Symbol", "-Pos 2,6", vc::kNoAnswer,
             "Symbol: data type num is unknown: the controller has no catalogue"},
            {"Get", "RoutineArguments", "-pos {4,4} -number 0 -count 1", vc::kOk,
             "-noelts,all,mark,cc 1,1,0,0 [2] 1 0 {4,11,4,11} 35 num 0 0"},
            {"Get", "SymbolProperties", "/VC1/KORVO/T/A/n", vc::kOk, "#2;VAR;1;0;0;/VC1/KORVO/num;num;0;0;0;0;0;"},
        });
}

// The value is 300 letters and two quotes, 302 characters, and a maxMessageSize of 256 leaves 255
// for an answer. An element is refused with its size and not cut, since a caller could not tell a
// shortened value from a whole one.
TEST_F(SmallModelTest, AnElementLargerThanAnAnswerIsRefused) {
  Open({{"T/A", "MODULE A\n  VAR string text := \"" + std::string(300, 'x') + "\";\nENDMODULE\n"}}, "",
       "name VC1\nmaxMessageSize 256\n");
  Check("/VC1/KORVO/T/A", {
                              {"Get", "InitialValues", "-symbol /VC1/KORVO/T/A/text -number 0 -count 1", vc::kTooLarge,
                               "InitialValues: the value of text{1} takes 302 characters; an answer holds 255"},
                              {"Get", "InitialValue", "-symbol /VC1/KORVO/T/A/text", vc::kTooLarge,
                               "InitialValue: the value of text{1} takes"},
                          });
}

// A place's neighbours at module level are the declarations and comments
// around it, whichever declaration the place is read from.
TEST_F(SmallModelTest, ModuleLevelNeighboursCrossDeclarations) {
  Open({{"T/A",
         "MODULE A ! m\n  ! c1\n  VAR num a := 1;\n  ! c2\n  ! c3\n  PROC p()\n    a := 2; ! in\n  ENDPROC\n"
         "  PROC q()\n  ENDPROC\nENDMODULE\n"}},
       kNumbers);
  Check("/VC1/KORVO/T/A",
        {
            {"Get", "Object", "-Pos 1,9 -Dest After", vc::kOk, "2 2 2 5 41 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 3,2 -Dest Before", vc::kOk, "2 2 2 5 41 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 3,2 -Dest After", vc::kOk, "4 2 4 5 41 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 4,3 -Dest Before", vc::kOk, "3 2 3 16 5 0 0 num 0"},
            {"Get", "Object", "-Pos 4,3 -Dest After", vc::kOk, "5 2 5 5 41 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 6,2 -Dest Before", vc::kOk, "5 2 5 5 41 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 6,2 -Dest After", vc::kOk, "9 2 10 8 8 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 9,2 -Dest Before", vc::kOk, "6 2 8 8 8 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 7,13 -Dest Outer", vc::kOk, "6 2 8 8 8 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 7,13 -Dest Before", vc::kOk, "7 4 7 10 21 0 0 <NONE> 0"},
            {"Get", "Object", "-Pos 11,0 -Dest Inner", vc::kOk, "1 0 11 8 3 0 0 <NONE> 0"},
            {"Get", "Symbol", "-Pos 7,4", vc::kOk, "#2;a;/VC1/KORVO/T/A/a;VAR;1;0;0;/VC1/KORVO/num;num;0;0;0;0;0;"},
            {"Get", "ObjListExt", "-SymUrl /VC1/KORVO/T/A -Type RtnDecls", vc::kOk,
             "[2] {{6,2},{10,8}} {{6,2},{8,8}} {{9,2},{10,8}}"},
            {"Get", "ObjListExt", "-SymUrl /VC1/KORVO/T/A/p -Type Statements", vc::kOk,
             "[2] {{7,4},{7,10}} {{7,4},{7,10}} {{7,4},{7,10}}"},
        });
}

// The reader: what reads, and the first place of what does not.
TEST(ModuleReaderTest, RefusesAtTheFirstPlaceItCannotRead) {
  // Most faults are a small text with one thing wrong, and the expected place is that of the first
  // token that does not fit. In the nesting case the expression starts at column 15, and the 101st
  // parenthesis, at 15 + 100 = 115, is the first one refused. Parameters and local data share a
  // scope, so p(num a) with VAR num a fails at the second a, 2,24.
  const struct {
    std::string text;
    const char* error;  // "line,col: what", empty when it reads
  } cases[] = {
      {"MODULE X\nENDMODULE", ""},
      {"! first\r\nMODULE X ! named\r\n  CONST num a := -1.5;\r\nENDMODULE\r\n! after\r\n", ""},
      {"MODULE X\n  PROC p(VAR num a, INOUT bool b)\n    WHILE a < 1 DO WHILE b DO a := (a + 1) * -2; ENDWHILE "
       "ENDWHILE\n    RETURN;\n  ENDPROC\n  FUNC num f() RETURN [1, x.y{2}, g()] MOD 2; ENDFUNC\nENDMODULE\n",
       ""},
      {"", "1,0: expected MODULE, found the end of the text"},
      {"MODULE M\n  s := \"hi\";\nENDMODULE\n", "2,2: expected a declaration, a routine or ENDMODULE, found 's'"},
      {"MODULE X\n  var num a;\nENDMODULE\n", "2,2: var reads as the keyword VAR written in another case"},
      {"MODULE X\n  VAR num " + std::string(40, 'a') + ";\nENDMODULE\n", "2,10: the name aaaaaaaaaaaaaaaa... has 40"},
      {"MODULE X\n  VAR num a{1,2,3,4};\nENDMODULE\n", "2,18: a data has at most 3 dimensions"},
      {"MODULE X\n  VAR num a{0};\nENDMODULE\n",
       "2,12: expected a dimension's size (a whole number above 0), found '0'"},
      {"MODULE X\n  VAR num a := " + std::string(101, '(') + "1" + std::string(101, ')') + ";\nENDMODULE\n",
       "2,115: expressions nested deeper than 100"},
      {"MODULE X\n  PROC p()\n    a := 1;\nENDMODULE\n", "4,0: expected a statement or ENDPROC, found ENDMODULE"},
      {"MODULE X\n  VAR num a;\n  VAR num A;\nENDMODULE\n", "3,10: A and a differ only in case in one scope"},
      {"MODULE X\n  PROC p(num a) VAR num a; ENDPROC\nENDMODULE\n", "2,24: a is declared twice in one scope"},
      {"MODULE X\nENDMODULE\nx\n", "3,0: expected the end of the text after ENDMODULE, found 'x'"},
      {"MODULE X\n  VAR string s := \"open\n;\nENDMODULE\n", "2,18: a string that does not end on its line"},
      {"MODULE X\n  VAR num a := 1 # 2;\nENDMODULE\n", "2,17: '#', which the module language does not use"},
      {"MODULE X\n  VAR num a := 1 \xE9;\nENDMODULE\n", "2,17: the byte 0xE9, which the module language"},
      {"MODULE X\n  PROC p() a := ; ENDPROC\nENDMODULE\n", "2,16: expected an expression, found ';'"},
      {"MODULE X\n  PROC p() Log ENDPROC\nENDMODULE\n", "2,15: expected an argument or ';', found ENDPROC"},
  };
  for (const auto& c : cases) {
    // Read gives back a model for a faulty text as well; Error may be asked once Reads has said
    // no.
    const auto model = vc::model::ModuleModel::Read(c.text);
    std::string error;
    if (!model->Reads()) {
      int32_t line = 0;
      int32_t col = 0;
      // The model keeps the fault as an offset into the text, which is turned into line and column
      // here to match the table.
      vc::model::LineAndColumn(c.text, model->Error().offset, &line, &col);
      error = std::to_string(line) + "," + std::to_string(col) + ": " + model->Error().what;
    }
    // With an empty expected error this compares two empty strings and holds whatever the reader
    // said. The check of Reads below is what catches a text that should read and does not.
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
    EXPECT_EQ(model->Reads(), std::string(c.error).empty()) << c.text;
  }
}

// A name counts from the line after its own, which is why "record r : r x" is refused as using an
// unknown type. Comments and blank lines are skipped but still counted, so that a message gives
// the line an editor shows.
TEST(CatalogueTest, AFaultNamesItsLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"type num\nwidget w\n", "line 2: unknown entry widget"},
      {"type num\ntype num\n", "line 2: num is named twice"},
      {"record r : thing x\n", "line 1: thing is no type of the lines above"},
      {"record r : r x\n", "line 1: r is no type of the lines above"},
      {"type a literal number\ntype b literal number\n", "line 2: a second type for literals of number"},
      {"type num\nrecord r size 8 : num x\n", "line 2: unknown option size for a record"},
      {"type num position\n", "line 1: position is for records only"},
      {"type num default 0 size 8\n", "line 1: default comes last on its line"},
      {"type num size eight\n", "line 1: size takes a number, got eight"},
      {"type num\nproc P(num a, num a)\n", "line 2: a is named twice in one entry"},
      {"type num\ndata LET num x\n", "line 2: expected CONST, VAR or PERS"},
      {"# note\n\ntype num\nfunc num F(num a) key 3\nalias n2 num\ndata PERS n2 p\n", ""},
  };
  for (const auto& c : cases) {
    // A new catalogue for each case, so that names from one text cannot clash with those of the
    // next.
    vc::model::Catalogue catalogue;
    std::string error;
    // Has to be checked beside the message, since an empty expected error matches any message in
    // the comparison below.
    EXPECT_EQ(catalogue.Parse(c.text, &error), std::string(c.error).empty()) << c.text;
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << c.text;
  }
  TempFolder folder;
  FolderLayout layout;
  const fs::path root = MakeController(folder, layout);
  // Parse sees the text alone and cannot know the task names, so this clash is tested by opening a
  // controller folder. Opening must then fail with a null result and name the file.
  WriteBytes(root / "catalogue.txt", "type T_ROB1\n");
  std::string error;
  EXPECT_EQ(vc::VirtualController::Open(root, vc::OpenOptions(), &error), nullptr);
  EXPECT_NE(error.find("catalogue.txt: T_ROB1 is the name of a task"), std::string::npos) << error;
  // Replaces the file in the same folder, and the next Open reads it afresh. A fault found by the
  // parser arrives with the file name put before its line.
  WriteBytes(root / "catalogue.txt", "type num\nrecord\n");
  EXPECT_EQ(vc::VirtualController::Open(root, vc::OpenOptions(), &error), nullptr);
  EXPECT_NE(error.find("catalogue.txt: line 2: expected a name"), std::string::npos) << error;
}

// The example's replay table holds nothing the controller answers itself.
TEST(ExampleReplayTest, HoldsNoEntryTheModelAnswers) {
  const std::string table = ReadBytes(ExampleFolder() / "replay.txt");
  // The blank after each name keeps it from matching a longer one, such as Symbol in SymbolDecl. A
  // resource that the controller comes to answer itself should be added here.
  for (const char* resource : {"Object ", "ObjectChilds ", "ObjListExt ", "SymbolDecl ", "RoutineArguments ", "Symbol ",
                               "Routine ", "SymbolProperties ", "InitialValues ", "InitialValue ", "SearchSymbols ",
                               "RulesInstr ", "ValidateData ", "PrefDataTypes ", "Modpossible "}) {
    // The search is for exact text, so both spellings of each verb are tried.
    for (const char* verb : {"> Get ", "> Set ", "> GET ", "> SET "}) {
      EXPECT_EQ(table.find(std::string(verb) + resource), std::string::npos) << verb << resource;
    }
  }
}

}  // namespace
