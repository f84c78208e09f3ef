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

constexpr const char* kMain = "/VC1/KORVO/T_ROB1/MainModule";
constexpr const char* kCell = "/VC1/KORVO/T_ROB1/CellData";

struct Golden {
  const char* url;
  const char* verb;
  const char* resource;
  const char* args;
  int32_t result;
  const char* text;  // the whole answer, or for a refusal the start of its text
};

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    work = folder.Path() / "vc";
    ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
    controller = Open();
  }
  std::shared_ptr<vc::VirtualController> Open() {
    std::string error;
    auto opened = vc::VirtualController::Open(work, vc::OpenOptions(), &error);
    EXPECT_NE(opened, nullptr) << error;
    return opened;
  }
  vc::Answer Ask(const std::string& url, const std::string& verb, const std::string& resource, const std::string& args,
                 vc::VirtualController* on = nullptr) {
    return (on ? on : controller.get())->Handle(vc::Request{U16(verb), U16(url), U16(resource), U16(args)});
  }
  void Check(const std::vector<Golden>& table, vc::VirtualController* on = nullptr) {
    for (const Golden& row : table) {
      const vc::Answer answer = Ask(row.url, row.verb, row.resource, row.args, on);
      EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args << ": " << U8(answer.text);
      if (row.result >= 0) {
        EXPECT_EQ(U8(answer.text), row.text) << row.resource << " " << row.args;
      } else {
        EXPECT_EQ(U8(answer.text).rfind(row.text, 0), 0u) << row.resource << " " << row.args << ": " << U8(answer.text);
      }
    }
  }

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

TEST_F(ModelTest, SymbolAnswersFollowTheExample) {
  Check({
      {kMain, "Get", "Symbol", "-Pos 11,6", vc::kOk, "#2;LayPart;/VC1/KORVO/T_ROB1/MainModule/LayPart;PRC;1;0;1;0;0;"},
      {kMain, "Get", "Symbol", "-Pos 9,17", vc::kOk,
       "#2;trayColumns;/VC1/KORVO/T_ROB1/CellData/trayColumns;CON;1;0;0;/VC1/KORVO/num;num;0;0;0;"},
      {kMain, "Get", "Symbol", "-Pos 20,24", vc::kOk, "#2;fast;/VC1/KORVO/fast;CON;1;0;0;/VC1/KORVO/speed;speed;0;2;0;"},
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
  });
}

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

}  // namespace
