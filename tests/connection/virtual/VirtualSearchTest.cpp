// Symbol searches answered from the module text: golden pages over a working
// copy of the example, paging, the criteria and the refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "tests/connection/virtual/ExampleControllerTest.h"

using namespace vc_test;

namespace {

// The searches are put to this module, so without -URL its symbols are the ones searched, and -Pos
// counts lines and columns in its text.
constexpr const char* kMain = "/VC1/KORVO/T_ROB1/MainModule";

class SearchTest : public ExampleControllerTest {
 protected:
  // Returns the answer unchecked, since the tests here look at refusals as well as pages.
  vc::Answer Search(const std::string& args) { return Ask(kMain, "Get", "SearchSymbols", args); }
};

// Compares whole answers, so the order of the records counts too: symbols come in the order of the
// text, with a module's own before those inside its routines when -Recursive is given. Names are
// not merged there: CellData gives p twice, once from each of its routines.
TEST_F(SearchTest, PagesFollowTheExample) {
  const std::string main = std::string(kMain);
  const std::string cell = "/VC1/KORVO/T_ROB1/CellData";
  struct {
    // Begins with the mark to start at and the number of records wanted, -1 for all that remain;
    // the criteria follow.
    std::string args;
    // Four numbers open an answer: output level, mark reached, records in this page, and 1 when
    // the list is done. "7;2;2;0;" is therefore level 7, mark 2, two records and more to come. The
    // level adds up what a record shows: 1 the name, 2 the URL, 4 the kind, 8 the details. It is 7
    // when not given, and 0 leaves just the header. At level 15 "#2;" stands once before the
    // records and is absent when there are none.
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
      // The block at a place: the routine around it, else the module.
      {"0 9 -Pos 28,4 -Output 1", "1;2;2;1;index;target;"},
      {"0 9 -Pos 3,2 -Output 1 -SymTyp 96", "1;3;3;1;partsDone;slot;lastMessage;"},
      // Another module of the task, and one of its routines.
      {"0 9 -URL " + cell + " -Output 3 -SymTyp 1024",
       "3;2;2;1;TrayPose;" + cell + "/TrayPose;Lift;" + cell + "/Lift;"},
      {"0 9 -URL " + cell + " -Recursive -Output 1 -SymTyp 160", "1;4;4;1;index;p;p;height;"},
      {"0 9 -URL " + cell + "/TrayPose -Output 15 -SymTyp 32",
       "15;1;1;1;#2;p;" + cell + "/TrayPose/p;VAR;1;0;0;/VC1/KORVO/pose;pose;0;0;0;0;0;"},
      // The scope at a place: the routine's, the module's, the task's other
      // modules' global symbols, the catalogue's.
      {"0 10 -View 2 -Pos 28,4 -SymTyp 32", "7;3;3;1;target;" + main + "/LayPart/target;VAR;slot;" + main +
                                                "/slot;VAR;lastMessage;" + main + "/lastMessage;VAR;"},
      {"0 20 -View 2 -Pos 28,4 -Output 1 -SymTyp 1264",
       "1;15;15;1;index;target;partsDone;slot;lastMessage;feederAbove;feederPick;trayOrigin;trayColumns;trayRows;"
       "trayPitch;TrayPose;Lift;fast;slow;"},
      {"0 20 -View 2 -Recursive -Output 1 -SymTyp 3072",
       "1;11;11;1;main;TakePart;LayPart;TrayPose;Lift;Travel;GripClose;GripOpen;Log;WaitFor;WaitTime;"},
      {"0 20 -View 2 -Pos 3,2 -Output 1 -RegExp \"^tray\"", "1;4;4;1;trayOrigin;trayColumns;trayRows;trayPitch;"},
      {"0 20 -View 2 -Output 5 -SymTyp 15 -RegExp \"o\"", "5;2;2;1;bool;ATM;pose;REC;"},
      {"0 20 -View 2 -URL " + cell + "/Lift -Output 1 -SymTyp 160", "1;4;4;1;p;height;slot;lastMessage;"},
      {"0 2 -View 2 -Pos 20,4 -Output 1 -SymTyp 16 -DatTyp \"speed\"", "1;2;2;1;fast;slow;"},
  };
  for (const auto& row : rows) {
    const vc::Answer answer = Search(row.args);
    EXPECT_EQ(answer.result, vc::kOk) << row.args << ": " << U8(answer.text);
    // Compared to the last character, because the header's mark and end flag matter as much as the
    // records.
    EXPECT_EQ(U8(answer.text), row.answer) << row.args;
  }
}

// Fetches a list one record at a time and joins the pages, which must give the list fetched in one
// answer. Headers and the "#2;" differ from page to page and are cut off before comparing.
TEST_F(SearchTest, PagesOfOneAddUpToTheWholeList) {
  // Every search in this list must match something: a page with no record has a count of 0 and
  // would fail the check for the prefix below.
  for (const std::string criteria :
       {"-Output 15 -SymTyp 32767", "-Output 7 -RegExp \"a\"", "-SymTyp 1264", "-View 2 -Pos 28,4 -Output 15",
        "-URL /VC1/KORVO/T_ROB1/CellData -Recursive -Output 15"}) {
    const std::string whole = U8(Search("0 -1 " + criteria).text);
    // Steps past the fourth semicolon, the end of the header. In "7;3;3;1;main;" these stand at 1,
    // 3, 5 and 7, so the records begin at 8.
    const size_t headerEnd = whole.find(';', whole.find(';', whole.find(';', whole.find(';') + 1) + 1) + 1) + 1;
    std::string joined;
    // The loop has no bound of its own: it ends on a page whose end flag is 1, or when a header is
    // not the one expected.
    for (int mark = 0;; ++mark) {
      const std::string page = U8(Search(std::to_string(mark) + " 1 " + criteria).text);
      // A page of one record moves the mark on by one, so the page asked for at mark 2 has to read
      // "3;1;" after its level.
      const std::string prefix = std::to_string(mark + 1) + ";1;";
      // The leading semicolon keeps the match behind the output level. The check also guards the
      // substr calls below, which rely on the prefix being found.
      ASSERT_NE(page.find(";" + prefix), std::string::npos) << page;
      // The 2 skips the end flag and its semicolon.
      std::string records = page.substr(page.find(prefix) + prefix.size() + 2);
      // A level 15 page opens its records with "#2;", so it is taken from each page here and once
      // from the whole list below.
      if (records.rfind("#2;", 0) == 0) records = records.substr(3);
      joined += records;
      // The character behind the prefix is the end flag: in "7;3;1;1;" the prefix "3;1;" starts at
      // 2, which puts the flag at 6.
      if (page[page.find(prefix) + prefix.size()] == '1') break;
    }
    std::string wholeRecords = whole.substr(headerEnd);
    if (wholeRecords.rfind("#2;", 0) == 0) wholeRecords = wholeRecords.substr(3);
    EXPECT_EQ(joined, wholeRecords) << criteria;
  }
}

// Keeps the kinds of refusal apart. Arguments that cannot be read are kBadRequest, among them a
// count of -2, a level of 16 or a -SymTyp of 40000. Criteria that read well but cannot be answered
// are kNoAnswer, as are a URL that is no block and a block without a scope, such as pose under
// -View 2. A symbol that does not exist is kNotThere, and a position beyond the module
// kOutOfRange.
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
      {"0 10 -View 2 -URL /VC1/KORVO/pose -SymTyp 8", vc::kNoAnswer, "SearchSymbols: /VC1/KORVO/pose has no scope"},
      {"0 10 -URL /VC1/KORVO/T_ROB2/Station -SymTyp 8", vc::kNotThere,
       "SearchSymbols: /VC1/KORVO/T_ROB2/Station is in"},
      {"0 10 -URL /VC1/KORVO/T_ROB1/Nosuch -SymTyp 8", vc::kNotThere, "SearchSymbols: no symbol"},
      {"0 10 -View 2 -Pos 40,0 -SymTyp 8", vc::kOutOfRange, "SearchSymbols: 40,0 is outside the module"},
      {"0 10 -View 4 -SymTyp 8", vc::kBadRequest, "SearchSymbols: malformed"},
      {"0 10 -View 2 -Pos 3 -SymTyp 8", vc::kBadRequest, "SearchSymbols: malformed"},
  };
  for (const auto& row : rows) {
    const vc::Answer answer = Search(row.args);
    EXPECT_EQ(answer.result, row.result) << row.args << ": " << U8(answer.text);
    // Just the start is compared, but the full text is printed on a mismatch, as the cut one would
    // hide the reason given.
    EXPECT_EQ(U8(answer.text).substr(0, row.text.size()), row.text) << row.args << ": " << U8(answer.text);
  }
}

// The names and URLs of a search's whole list, or of its pages from mark
// on, read at output level 3.
std::vector<std::string> Records(const std::string& answer) {
  std::vector<std::string> fields;
  // Each field, the last included, has to be closed by a semicolon; then at lands exactly on the
  // answer's size and the loop ends.
  for (size_t at = 0; at < answer.size();) {
    const size_t end = answer.find(';', at);
    fields.push_back(answer.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> records;
  // Starts at 4 to pass the header and takes two fields at a time, which fits level 3 alone.
  // "3;2;2;1;a;u;b;v;" gives "a;u" and "b;v", and a header without records gives an empty list.
  for (size_t i = 4; i + 1 < fields.size(); i += 2) records.push_back(fields[i] + ";" + fields[i + 1]);
  return records;
}

// A module of many routines, each with parameters and data.
std::string Generated(const std::string& name, int routines) {
  std::string text = "MODULE " + name + "\n  VAR num total := 0;\n";
  for (int i = 0; i < routines; ++i) {
    const std::string n = std::to_string(i);
    // The number goes into the routine's name and most names inside it, so a pattern can pick out
    // some routines, while b recurs in each. A routine takes four lines.
    text += "  PROC Part" + n + "(num a" + n + ", num b)\n    VAR num count" + n + " := " + n +
            ";\n    total := total + a" + n + ";\n  ENDPROC\n";
  }
  return text + "ENDMODULE\n";
}

// Serves two controllers from one folder that differ in the largest message they may send: one can
// give a whole list in one answer, the other is forced to cut it into pages. Ask and Paged talk to
// the first unless told otherwise.
class GeneratedSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FolderLayout layout;
    // Position 3,2 lies in r, whose parameter total has the same name as the variable total of
    // module B.
    layout.modules = {{"T/A", "MODULE A\n  VAR num here;\n  PROC r(num total)\n  ENDPROC\nENDMODULE\n"},
                      {"T/B", Generated("B", 100)}};
    // Answers that hold every match, and a second controller on the folder
    // whose answers hold a few dozen.
    layout.settings = "name VC1\nmaxMessageSize 1048576\n";
    root = MakeController(folder, layout);
    // The catalogue has to be in place before either controller is opened.
    WriteBytes(root / "catalogue.txt", "type num size 8 literal number default 0\nproc Log(num n)\n");
    std::string error;
    controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
    // Rewritten between the two calls to Open, so that each controller starts with its own limit.
    WriteBytes(root / vc::kSettingsFile, "name VC1\nmaxMessageSize 1024\n");
    small = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    ASSERT_NE(small, nullptr) << error;
  }
  // Expects success, so requests that should be refused, and edits, go to Handle directly.
  std::string Ask(const std::string& module, const std::string& resource, const std::string& args,
                  vc::VirtualController* to = nullptr) {
    const vc::Answer answer =
        (to != nullptr ? to : controller.get())
            ->Handle(vc::Request{U16("Get"), U16("/VC1/KORVO/T/" + module), U16(resource), U16(args)});
    EXPECT_EQ(answer.result, vc::kOk) << args << ": " << U8(answer.text);
    return U8(answer.text);
  }
  // Pages of `count` from mark on, as the component asks for them.
  std::vector<std::string> Paged(const std::string& criteria, int count, int mark = 0,
                                 vc::VirtualController* to = nullptr) {
    std::vector<std::string> records;
    for (;;) {
      const std::string page =
          Ask("A", "SearchSymbols", std::to_string(mark) + " " + std::to_string(count) + " " + criteria, to);
      const std::vector<std::string> got = Records(page);
      records.insert(records.end(), got.begin(), got.end());
      // Moves on by what came, not by what was asked: with a count of -1 or a small message limit
      // the page's size is known only from its records.
      mark += static_cast<int>(got.size());
      // Ties the header to the records actually read. The 19 routines with a 7 in their name,
      // taken seven at a time, give "3;7;7;", "3;14;7;" and "3;19;5;".
      const std::string header = "3;" + std::to_string(mark) + ";" + std::to_string(got.size()) + ";";
      EXPECT_EQ(page.substr(0, header.size()), header);
      // An end flag of 0 means more to come; anything else ends the paging.
      if (page.substr(header.size(), 2) != "0;") break;
    }
    return records;
  }

  // Declared before the controllers and so destroyed after them, as members go in reverse order.
  TempFolder folder;
  fs::path root;
  std::shared_ptr<vc::VirtualController> controller;
  std::shared_ptr<vc::VirtualController> small;
};

// Paging goes on where the last page stopped; its answers are those of a
// search from the start, also when the text it reads changes between pages.
TEST_F(GeneratedSearchTest, PagesEqualTheWholeList) {
  for (const std::string criteria : {"-URL /VC1/KORVO/T/B -Recursive -Output 3", "-View 2 -Pos 3,2 -Output 3",
                                     "-URL /VC1/KORVO/T/B -Output 3 -RegExp \"7\" -SymTyp 2048"}) {
    // The reference list: one answer from the controller with the large limit.
    const std::vector<std::string> whole = Records(Ask("A", "SearchSymbols", "0 -1 " + criteria));
    // More than ten records make sure that counts of 1, 3 and 7 need several pages and that the
    // slice from the fifth on is not empty.
    ASSERT_GT(whole.size(), 10u) << criteria;
    EXPECT_EQ(Paged(criteria, 1), whole) << criteria;
    EXPECT_EQ(Paged(criteria, 7), whole) << criteria;
    // Asks for everything, so it is the message limit alone that cuts the pages.
    EXPECT_EQ(Paged(criteria, -1, 0, small.get()), whole) << criteria;
    // Back to an earlier mark, and a page of another search between two.
    EXPECT_EQ(Paged(criteria, 3, 5), std::vector<std::string>(whole.begin() + 5, whole.end())) << criteria;
    // Stops at mark 2, lets an unrelated search in between, then asks on from mark 2. The record
    // must be whole[2], not one of the other search.
    Ask("A", "SearchSymbols", "0 2 " + criteria);
    Ask("A", "SearchSymbols", "0 2 -Output 3 -SymTyp 2048");
    const std::vector<std::string> third = Records(Ask("A", "SearchSymbols", "2 1 " + criteria));
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0], whole[2]) << criteria;
  }
  // B gains a routine before the second page: the page is that of the new text.
  const std::string criteria = "-URL /VC1/KORVO/T/B -Output 3 -SymTyp 2048";
  // Leaves a search under way at mark 4 before the text changes.
  ASSERT_EQ(Records(Ask("A", "SearchSymbols", "0 4 " + criteria)).size(), 4u);
  const std::string added = "  PROC New()\n  ENDPROC\n  ";
  const vc::Answer edit = controller->Handle(vc::Request{
      U16("Set"), U16("/VC1/KORVO/T/B"), U16("TextRange"),
      U16("-InsMode Replace -BegPos 3,0 -EndPos 3,1 -QMode Try -Text " + std::to_string(added.size()) + " " + added)});
  ASSERT_EQ(edit.result, vc::kOk) << U8(edit.text);
  const std::vector<std::string> after = Records(Ask("A", "SearchSymbols", "0 -1 " + criteria));
  // New now stands first, so records 4 to 7 are Part3 to Part6; a list kept from the old text
  // would go on with Part4.
  EXPECT_EQ(Records(Ask("A", "SearchSymbols", "4 4 " + criteria)),
            std::vector<std::string>(after.begin() + 4, after.begin() + 8));
}

// In a scope an inner name hides the same name further out; a module of the
// task that does not read is said, not left out.
TEST_F(GeneratedSearchTest, ScopesHideOuterNamesAndNeedEveryModule) {
  // Four symbols in reach match the pattern but three are listed: the parameter total of r hides
  // the total of B. They come from the inside out: routine, module, catalogue.
  EXPECT_EQ(Ask("A", "SearchSymbols", "0 9 -View 2 -Pos 3,2 -Output 3 -RegExp \"^total$|^here$|^Log$\""),
            "3;3;3;1;total;/VC1/KORVO/T/A/r/total;here;/VC1/KORVO/T/A/here;Log;/VC1/KORVO/Log;");
  const vc::Answer edit =
      controller->Handle(vc::Request{U16("Set"), U16("/VC1/KORVO/T/B"), U16("TextRange"),
                                     U16("-InsMode Replace -BegPos 2,0 -EndPos 2,20 -QMode Try -Text 10   VAR num;")});
  ASSERT_EQ(edit.result, vc::kOk) << U8(edit.text);
  // Put to module A, which still reads: its scope takes in the global symbols of B, so the search
  // cannot be answered without B.
  const vc::Answer refused = controller->Handle(
      vc::Request{U16("Get"), U16("/VC1/KORVO/T/A"), U16("SearchSymbols"), U16("0 9 -View 2 -Output 3")});
  EXPECT_EQ(refused.result, vc::kUnreadable);
  // The first 44 characters end right after the line number, 2, which is the line the edit broke.
  EXPECT_EQ(U8(refused.text).substr(0, 44), "SearchSymbols: module T/B does not read at 2") << U8(refused.text);
}

}  // namespace
