// The virtual controller's modifiable places and rules answers from the
// model: golden answers over the example and small modules written here,
// refusals with their codes, and the answers read back by the component's
// own readers.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/com/Utf16.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "enum/EnumArray.h"
#include "modpos/ModifyPosition.h"
#include "tests/connection/virtual/ExampleControllerTest.h"

using namespace vc_test;

namespace {

// Line and column arguments count within the module the URL names, so one range can hold places in
// kCell and none in kMain. Lines count from 1 and columns from 0.
constexpr const char* kCell = "/VC1/KORVO/T_ROB1/CellData";
constexpr const char* kMain = "/VC1/KORVO/T_ROB1/MainModule";

// Rows are filled by position: the first four fields go to Ask in this order, the last two are
// what it must return.
struct Row {
  std::string url;
  std::string verb;
  std::string resource;
  std::string args;
  // The sign decides how text is compared: zero or above asks for equality with the whole answer,
  // a negative code for a matching start.
  int32_t result;
  std::string text;  // the whole answer, or for a refusal the start of its text
};

// Each test hands Check a table of requests, so that answers and refusals go through the same
// comparison. A test that needs other modules or another catalogue calls OpenSmall first.
class RulesTest : public ExampleControllerTest {
 protected:
  // Uses EXPECT rather than ASSERT, so one wrong row is reported and the remaining rows still run.
  void Check(const std::vector<Row>& table) {
    for (const Row& row : table) {
      const vc::Answer answer = Ask(row.url, row.verb, row.resource, row.args);
      const std::string text = U8(answer.text);
      EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args << ": " << text;
      // The expected code picks the comparison, not the one received, so a request that wrongly
      // succeeds is still held against the refusal's text. An answer shorter than row.text is
      // compared whole, since substr stops at the end.
      EXPECT_EQ(row.result >= 0 ? text : text.substr(0, row.text.size()), row.text) << row.resource << " " << row.args;
    }
  }
};

// Only pose is declared a position. place reaches it through an alias and path merely holds two of
// them, which gives the tests a type that counts and one that does not. The parameter of Go makes
// a routine's argument a place too.
const char kPoses[] =
    "type num size 8 builtin 2 literal number default 0\n"
    "record pose position : num x, num y\n"
    "alias place pose\n"
    "record path : pose from, pose to\n"
    "proc Go(pose p, num n)\n";

// An alias of a position, array elements and a record's components are
// places; an array of positions and a record of them are not.
const char kPlaces[] =
    "MODULE A\n"
    "  VAR pose a := [1,2];\n"
    "  VAR place b := [3,4];\n"
    "  VAR pose c{3} := [[5,6],[7,8],[9,9]];\n"
    "  VAR path d := [[1,1],[2,2]];\n"
    "  VAR num e := 3;\n"
    "  PROC r()\n"
    "    Go [9,9], 1;\n"
    "    a := [0,0];\n"
    "  ENDPROC\n"
    "ENDMODULE\n";

TEST_F(RulesTest, ModifiablePlacesFollowTheExample) {
  // An answer is the count followed by begin line, begin column, end line and end column of each
  // place. The end is the value's last character, so the value at 3,27 to 3,48 drops out when the
  // range stops at 3,47. A reversed range is a bad request, while a position beyond the module's
  // text is out of range.
  Check({
      {kCell, "GET", "Modpossible", "-BegPos 4,0 -EndPos 5,47", vc::kOk, "2 4 26 4 47 5 26 5 46"},
      {kCell, "GET", "Modpossible", "-BegPos 1,0 -EndPos 22,9", vc::kOk, "3 3 27 3 48 4 26 4 47 5 26 5 46"},
      // Wholly inside only: one character short of the value's end.
      {kCell, "GET", "Modpossible", "-BegPos 3,27 -EndPos 3,47", vc::kOk, "0"},
      {kCell, "GET", "Modpossible", "-BegPos 10,0 -EndPos 21,9", vc::kOk, "0"},
      {kMain, "GET", "Modpossible", "-BegPos 1,0 -EndPos 34,8", vc::kOk, "0"},
      {kCell, "GET", "Modpossible", "-BegPos 3,27", vc::kBadRequest,
       "Modpossible: malformed argument string \"-BegPos 3,27\", expected -BegPos line,col -EndPos line,col"},
      {kCell, "GET", "Modpossible", "-BegPos 5,0 -EndPos 3,0", vc::kBadRequest,
       "Modpossible: the range ends at 3,0, before it begins at 5,0"},
      {kCell, "GET", "Modpossible", "-BegPos 3,0 -EndPos 40,0", vc::kOutOfRange, "Modpossible: 40,0 is outside"},
  });
}

TEST_F(RulesTest, ModifiablePlacesAreAggregatesOfPositionTypes) {
  OpenSmall({{"T/A", kPlaces}}, kPoses);
  Check({
      {"/VC1/KORVO/T/A", "GET", "Modpossible", "-BegPos 1,0 -EndPos 11,8", vc::kOk,
       "9 2 16 2 20 3 17 3 21 4 20 4 24 4 26 4 30 4 32 4 36 5 17 5 21 5 23 5 27 8 7 8 11 9 9 9 13"},
  });
  // An array's elements are of its type and a record's value holds its
  // components, whatever the count of either.
  OpenSmall({{"T/A", "MODULE A\n  VAR pose f{2} := [[1,2],[3,4]];\n  VAR path h := [[5,6]];\nENDMODULE\n"}}, kPoses);
  // h gives one pose where path declares two components, and that one is still a place: 3 17 3 21.
  // The brackets around it at column 16 are not.
  Check({{"/VC1/KORVO/T/A", "GET", "Modpossible", "-BegPos 1,0 -EndPos 4,8", vc::kOk,
          "3 2 20 2 24 2 26 2 30 3 17 3 21"}});
  // A catalogue that does not tell which types are positions leads to a refusal, not to a count of
  // 0 that would read as "nothing to modify here".
  OpenSmall({{"T/A", "MODULE A\n  VAR pose a := [1,2];\nENDMODULE\n"}}, "");
  Check({{"/VC1/KORVO/T/A", "GET", "Modpossible", "-BegPos 1,0 -EndPos 3,8", vc::kNoAnswer,
          "Modpossible: which data types are positions"}});
}

// Both readers of the component take the one answer; each place read back
// is an aggregate of the text and alone answers itself.
TEST_F(RulesTest, ModifiablePlacesReadBackThroughTheComponent) {
  OpenSmall({{"T/A", kPlaces}}, kPoses);
  const char* url = "/VC1/KORVO/T/A";
  const vc::Answer answer = Ask(url, "GET", "Modpossible", "-BegPos 1,0 -EndPos 11,8");
  ASSERT_EQ(answer.result, vc::kOk);
  // The component's readers take its own string type, so the answer's code units are copied over
  // one by one.
  const Utf16String wire(answer.text.begin(), answer.text.end());
  LONG possible = 0;
  // This reader boils the answer down to yes or no: nine places still give 1.
  ASSERT_TRUE(ReadIsModPossible(wire, possible));
  EXPECT_EQ(possible, 1);
  CModPossibleCount header;
  ASSERT_TRUE(ReadModPossibleCount(wire, header));
  // Must hold before going on, because the count sizes the array that the places are read into.
  ASSERT_EQ(header.count, 9u);
  CRobEnumArray<RobPosExt> places;
  ASSERT_EQ(places.Allocate(header.count), S_OK);
  // header.next carries the reading on from behind the count, so the header has to be read first.
  ASSERT_TRUE(ReadModPossiblePlaces(wire, header.next, places));
  for (ULONG i = 0; i < places.Count(); ++i) {
    const RobPosExt& p = places[i];
    const std::string range = std::to_string(p.startPos.line) + "," + std::to_string(p.startPos.col) + " -EndPos " +
                              std::to_string(p.endPos.line) + "," + std::to_string(p.endPos.col);
    // Asks with a place's exact bounds, for instance 2,16 to 2,20, and expects "1 2 16 2 20". This
    // shows that both ends belong to the range and that an enclosing array or record is not
    // reported along with its element.
    const vc::Answer one = Ask(url, "GET", "Modpossible", "-BegPos " + range);
    ASSERT_EQ(one.result, vc::kOk) << range;
    EXPECT_EQ(U8(one.text), "1 " + std::to_string(p.startPos.line) + " " + std::to_string(p.startPos.col) + " " +
                                std::to_string(p.endPos.line) + " " + std::to_string(p.endPos.col))
        << range;
  }
}

TEST_F(RulesTest, ValuesAreCheckedAgainstTheirType) {
  // The cast makes the code negative, so Check compares just the start of these refusals.
  constexpr int32_t kInvalid = int32_t(0x80070057);
  // The first space parts type from value and the rest belongs to the value, as "a b" and "TRUE;
  // x" show; a leading space leaves no type and is malformed. A value that does not fit gets
  // kInvalid, a type that cannot be judged gets kNoAnswer. For a record the refusal names the
  // component at fault, here TRUE and not the whole pose.
  Check({
      {kMain, "Get", "ValidateData", "num -7.5", vc::kOk, "-7.5"},
      {kMain, "Get", "ValidateData", "string \"a b\"", vc::kOk, "\"a b\""},
      {kMain, "Get", "ValidateData", "bool FALSE", vc::kOk, "FALSE"},
      {kMain, "Get", "ValidateData", "pose [600,-200,400,0,180,0]", vc::kOk, "[600,-200,400,0,180,0]"},
      {kMain, "Get", "ValidateData", "pose [1,2,3]", kInvalid,
       "[1,2,3] is no value of data type pose: it has 3 elements and pose has 6 components"},
      {kMain, "Get", "ValidateData", "pose [1,2,3,4,5,TRUE]", kInvalid, "TRUE is no value of data type num"},
      {kMain, "Get", "ValidateData", "num \"7\"", kInvalid, "\"7\" is no value of data type num"},
      {kMain, "Get", "ValidateData", "bool TRUE; x", kInvalid, "TRUE; x is no value of data type bool"},
      {kMain, "Get", "ValidateData", "speed 5", vc::kNoAnswer,
       "ValidateData: data type speed has neither a literal kind nor components"},
      {kMain, "Get", "ValidateData", "nosuch 5", vc::kNoAnswer,
       "ValidateData: data type nosuch is declared in no module and the catalogue has no entry for it"},
      {kMain, "Get", "ValidateData", "num", vc::kBadRequest,
       "ValidateData: malformed argument string \"num\", expected TYPE VALUE"},
      {kMain, "Get", "ValidateData", " num 1", vc::kBadRequest, "ValidateData: malformed"},
  });
}

TEST_F(RulesTest, AParametersTypesComePaged) {
  // The header names its four numbers: with -mark 1 the single type is already passed, so 0,1,1,0
  // reports none on this page, one in all and the mark still at 1.
  const std::string head = "-noelts,all,mark,cc ";
  // A count of -1 asks for everything, while 0 is malformed. A known routine without the
  // parameter, or a known name that is no routine, is kNotThere; a name found nowhere is
  // kNoAnswer.
  Check({
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 10 -instr LayPart -param index", vc::kOk,
       head + "1,1,1,0 -name index -type num"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 1 -instr Travel -param Speed", vc::kOk,
       head + "1,1,1,0 -name Speed -type speed"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts -1 -instr Travel -param Speed", vc::kOk,
       head + "1,1,1,0 -name Speed -type speed"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 1 -instr TrayPose -param index", vc::kOk,
       head + "1,1,1,0 -name index -type num"},
      {kMain, "Get", "PrefDataTypes", "-mark 1 -noelts 10 -instr LayPart -param index", vc::kOk, head + "0,1,1,0"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 10 -instr LayPart -param nosuch", vc::kNotThere,
       "PrefDataTypes: routine LayPart has no parameter nosuch"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 10 -instr slot -param index", vc::kNotThere,
       "PrefDataTypes: slot is no routine"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 10 -instr nosuch -param index", vc::kNoAnswer,
       "PrefDataTypes: nosuch"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 0 -instr LayPart -param index", vc::kBadRequest,
       "PrefDataTypes: malformed argument string"},
      {kMain, "Get", "PrefDataTypes", "-mark 0 -noelts 10 -instr LayPart", vc::kBadRequest,
       "PrefDataTypes: malformed argument string"},
  });
}

// Builds one element with its leading space, so elements can simply be appended: number 1, name
// index, no value and type num give " #{{1} {TRUE} {index} {FALSE} {} {} {num} {Data} {0} {0}}".
std::string Element(int number, const std::string& name, const std::string& value, const std::string& type) {
  return " #{{" + std::to_string(number) + "} {TRUE} {" + name + "} {FALSE} {} {" + value + "} {" + type +
         "} {Data} {0} {0}}";
}

TEST_F(RulesTest, TemplatesOfRoutinesAndDataTypes) {
  // The template of pose lists its six components in declared order, each with the default value
  // of num.
  const std::string num0 = Element(1, "x", "0", "num") + Element(2, "y", "0", "num") + Element(3, "z", "0", "num") +
                           Element(4, "rx", "0", "num") + Element(5, "ry", "0", "num") + Element(6, "rz", "0", "num");
  // The first braces after "[2]0" hold the number of elements, 0 for GripOpen. A routine's
  // parameters come without a value; -DataType fills in defaults, and a type without components
  // gives one unnamed element. -ParNum and -AltNum are understood but refused as unanswerable,
  // whereas -Data is not taken as short for -DataType.
  Check({
      {kMain, "Get", "RulesInstr", "-Name LayPart -Line 20 -Col 4", vc::kOk,
       "[2]0 {1} {0} {1}" + Element(1, "index", "", "num")},
      {kMain, "Get", "RulesInstr", "-Name Travel -Line 29 -Col 4", vc::kOk,
       "[2]0 {2} {0} {1}" + Element(1, "ToPoint", "", "pose") + Element(2, "Speed", "", "speed")},
      {kMain, "Get", "RulesInstr", "-Name Lift -Line 29 -Col 11", vc::kOk,
       "[2]0 {2} {0} {1}" + Element(1, "p", "", "pose") + Element(2, "height", "", "num")},
      {kMain, "Get", "RulesInstr", "-Name GripOpen -Line 1 -Col 0", vc::kOk, "[2]0 {0} {0} {1}"},
      {kMain, "Get", "RulesInstr", "-Name pose -Line 3 -Col 2 -DataType", vc::kOk, "[2]0 {6} {0} {1}" + num0},
      {kMain, "Get", "RulesInstr", "-Name string -Line 3 -Col 2 -DataType", vc::kOk,
       "[2]0 {1} {0} {1}" + Element(1, "", "\"\"", "string")},
      {kMain, "Get", "RulesInstr", "-Name speed -Line 3 -Col 2 -DataType", vc::kNoAnswer,
       "RulesInstr: data type speed has no default value in the catalogue"},
      {kMain, "Get", "RulesInstr", "-Name nosuch -Line 3 -Col 2 -DataType", vc::kNoAnswer,
       "RulesInstr: data type nosuch is declared in no module"},
      {kMain, "Get", "RulesInstr", "-Name Travel -Line 20 -Col 4 -ParNum 1 -AltNum 2", vc::kNoAnswer,
       "RulesInstr: the controller numbers no alternatives"},
      {kMain, "Get", "RulesInstr", "-Name slot -Line 20 -Col 4", vc::kNotThere, "RulesInstr: slot is no routine"},
      {kMain, "Get", "RulesInstr", "-Name nosuch -Line 20 -Col 4", vc::kNoAnswer, "RulesInstr: nosuch"},
      {kMain, "Get", "RulesInstr", "-Name Travel -Line 40 -Col 0", vc::kOutOfRange, "RulesInstr: 40,0 is outside"},
      {kMain, "Get", "RulesInstr", "-Name Travel -Line 20", vc::kBadRequest, "RulesInstr: malformed argument string"},
      {kMain, "Get", "RulesInstr", "-Name Travel -Line 20 -Col 4 -Data", vc::kBadRequest,
       "RulesInstr: malformed argument string"},
  });
}

}  // namespace
