// Symbol searches answered from the module text: golden pages over a working
// copy of the example, paging, the criteria and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "tests/connection/virtual/VcTestFolder.h"

using namespace vc_test;

namespace {

constexpr const char* kMain = "/VC1/KORVO/T_ROB1/MainModule";

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    work = folder.Path() / "vc";
    ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
    controller = vc::VirtualController::Open(work, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
  }
  vc::Answer Search(const std::string& args) {
    return controller->Handle(vc::Request{U16("Get"), U16(kMain), U16("SearchSymbols"), U16(args)});
  }

  TempFolder folder;
  fs::path work;
  std::shared_ptr<vc::VirtualController> controller;
};

TEST_F(SearchTest, PagesFollowTheExample) {
  const std::string main = std::string(kMain);
  struct {
    std::string args;
    std::string answer;
  } rows[] = {
      {"0 2 -SymTyp 7168", "7;2;2;0;main;" + main + "/main;PRC;TakePart;" + main + "/TakePart;PRC;"},
      {"2 2 -SymTyp 7168", "7;3;1;1;LayPart;" + main + "/LayPart;PRC;"},
      {"0 -1 -SymTyp 7168",
       "7;3;3;1;main;" + main + "/main;PRC;TakePart;" + main + "/TakePart;PRC;LayPart;" + main + "/LayPart;PRC;"},
      {"5 10 -SymTyp 7168", "7;5;0;1;"},
      {"0 0 -SymTyp 7168", "7;0;0;0;"},
      {"0 10 -Output 15 -RegExp \"Part$\" -SymTyp 7168",
       "15;2;2;1;#2;TakePart;" + main + "/TakePart;PRC;1;0;0;0;0;LayPart;" + main + "/LayPart;PRC;1;0;1;0;0;"},
      {"0 10 -Output 1 -RegExp \"^s\"", "1;1;1;1;slot;"},
      {"0 10 -Output 0 -SymTyp 2048", "0;3;3;1;"},
      {"0 10 -Output 15 -SymTyp 128", "15;0;0;1;"},
      {"0 10 -URL " + main + "/LayPart -Output 3 -SymTyp 160",
       "3;2;2;1;index;" + main + "/LayPart/index;target;" + main + "/LayPart/target;"},
      {"0 10 -URL " + main + " -Visi 2 -PdfCat 1 -RegExp \"^lastM\" -SymTyp 32",
       "7;1;1;1;lastMessage;" + main + "/lastMessage;VAR;"},
      {"0 9 -SymTyp 1264 -DatTyp \"num\"", "7;2;2;1;partsDone;" + main + "/partsDone;PER;slot;" + main + "/slot;VAR;"},
      {"0 9 -SymTyp 1264 -TypURL \"KORVO/num\"",
       "7;2;2;1;partsDone;" + main + "/partsDone;PER;slot;" + main + "/slot;VAR;"},
      {"0 9 -RegExp \"^l\" -SymTyp 32 -DatTyp \"\"", "7;1;1;1;lastMessage;" + main + "/lastMessage;VAR;"},
      {"0 9 -Output 1 -SymTyp 7175 -Key 0", "1;3;3;1;main;TakePart;LayPart;"},
      {"0 9 -Output 1 -SymTyp 7175 -Key 1", "1;0;0;1;"},
      {"0 9 -Recursive -Output 1 -SymTyp 160", "1;4;4;1;slot;lastMessage;index;target;"},
      {"0 9 -Recursive -Output 1 -SymTyp 1264 -DatTyp \"pose\"", "1;1;1;1;target;"},
      {"0 9 -URL /VC1/KORVO/Travel -Output 15 -SymTyp 128",
       "15;2;2;1;#2;ToPoint;/VC1/KORVO/Travel/ToPoint;PAR;1;0;/VC1/KORVO/pose;pose;1;1;0;1;0;0;"
       "Speed;/VC1/KORVO/Travel/Speed;PAR;1;0;/VC1/KORVO/speed;speed;1;1;0;2;0;0;"},
      {"0 2 -URL /VC1/KORVO/pose -Output 15 -SymTyp 8",
       "15;2;2;0;#2;x;/VC1/KORVO/pose/x;RCP;1;0;/VC1/KORVO/num;num;1;0;y;/VC1/KORVO/pose/y;RCP;1;0;/VC1/KORVO/"
       "num;num;2;8;"},
      {"0 9 -URL /VC1/KORVO/pose -Output 1 -RegExp \"^r\" -SymTyp 8", "1;3;3;1;rx;ry;rz;"},
      {"0 9 -URL /VC1/KORVO/pose -Output 1 -SymTyp 128", "1;0;0;1;"},
  };
  for (const auto& row : rows) {
    const vc::Answer answer = Search(row.args);
    EXPECT_EQ(answer.result, vc::kOk) << row.args << ": " << U8(answer.text);
    EXPECT_EQ(U8(answer.text), row.answer) << row.args;
  }
}

TEST_F(SearchTest, PagesOfOneAddUpToTheWholeList) {
  for (const std::string criteria : {"-Output 15 -SymTyp 32767", "-Output 7 -RegExp \"a\"", "-SymTyp 1264"}) {
    const std::string whole = U8(Search("0 -1 " + criteria).text);
    const size_t headerEnd = whole.find(';', whole.find(';', whole.find(';', whole.find(';') + 1) + 1) + 1) + 1;
    std::string joined;
    for (int mark = 0;; ++mark) {
      const std::string page = U8(Search(std::to_string(mark) + " 1 " + criteria).text);
      const std::string prefix = std::to_string(mark + 1) + ";1;";
      ASSERT_NE(page.find(";" + prefix), std::string::npos) << page;
      std::string records = page.substr(page.find(prefix) + prefix.size() + 2);
      if (records.rfind("#2;", 0) == 0) records = records.substr(3);
      joined += records;
      if (page[page.find(prefix) + prefix.size()] == '1') break;
    }
    std::string wholeRecords = whole.substr(headerEnd);
    if (wholeRecords.rfind("#2;", 0) == 0) wholeRecords = wholeRecords.substr(3);
    EXPECT_EQ(joined, wholeRecords) << criteria;
  }
}

TEST_F(SearchTest, RefusesWhatItCannotAnswerOrRead) {
  struct {
    std::string args;
    int32_t result;
    std::string text;  // the start of the refusal
  } rows[] = {
      {"0 10 -View 3 -Stack 1 -SymTyp 32", vc::kNoAnswer, "SearchSymbols: -View"},
      {"0 10 -Stack 1 -SymTyp 32", vc::kNoAnswer, "SearchSymbols: -Stack: a stack search needs"},
      {"0 10 -RegExp \"a\" -SymTyp 32 -DatTyp \"num\" -Source 3", vc::kNoAnswer, "SearchSymbols: -Source"},
      {"0 10 -SymTyp 32 -DatTyp \"num", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -SymTyp 32 -TypURL \"/VC1/KORVO/num\"", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -SymTyp 32 -Key", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -OnlyUsed -SymTyp 32", vc::kNoAnswer, "SearchSymbols: -OnlyUsed"},
      {"0 10 -EqRef -SymTyp 32", vc::kNoAnswer, "SearchSymbols: -EqRef"},
      {"0 10 -RegExp \"a{2}\"", vc::kBadRequest, "SearchSymbols: regular expression refused at character 1"},
      {"0 10 -RegExp \"a", vc::kBadRequest, "SearchSymbols: "},
      {"0 10 -SymTyp", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -SymTyp 40000", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -Output 16", vc::kBadRequest, "SearchSymbols: malformed"},
      {"-1 10 -SymTyp 32", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 -2 -SymTyp 32", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -Bogus 1", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10-SymTyp 32", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -URL /VC1/KORVO/T_ROB1/MainModule/slot -SymTyp 32", vc::kNoAnswer, "SearchSymbols: /VC1/KORVO"},
      {"0 10 -URL /VC1/KORVO/num -SymTyp 8", vc::kNoAnswer, "SearchSymbols: /VC1/KORVO/num is no block"},
  };
  for (const auto& row : rows) {
    const vc::Answer answer = Search(row.args);
    EXPECT_EQ(answer.result, row.result) << row.args << ": " << U8(answer.text);
    EXPECT_EQ(U8(answer.text).substr(0, row.text.size()), row.text) << row.args << ": " << U8(answer.text);
  }
}

}  // namespace
