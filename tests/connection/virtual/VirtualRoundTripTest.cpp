// The virtual controller's answers from the text, read back by the
// component's own readers: at every character of every example module, and
// for every symbol those answers name. Each answer must read whole and agree
// with the text and with the other answers, not merely avoid an error.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/com/Utf16.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "core/wire/ListHeader.h"
#include "structure/Declarations.h"
#include "structure/ObjectChildren.h"
#include "structure/ObjectLookup.h"
#include "structure/RoutineArguments.h"
#include "structure/SymbolAtPosition.h"
#include "symbols/SymbolAnswers.h"
#include "base/records/RecordOwners.h"
#include "tests/connection/virtual/VcTestFolder.h"
#include "text/InitialValueWire.h"

using namespace vc_test;

namespace {

// The controller answers in vc::Text and the component's readers take Utf16String, so each answer
// is copied over unit by unit before it is read.
Utf16String Wire(const vc::Text& text) { return Utf16String(text.begin(), text.end()); }

// A position read back from an answer, in the form the text's own lookups take. The fields are
// cast because the two structs do not declare the same integer type.
vc::Pos At(const RobPos& pos) { return vc::Pos{static_cast<int32_t>(pos.line), static_cast<int32_t>(pos.col)}; }

// Casts through decltype so that it follows whatever integer type RobPosExt declares. Both ends
// belong to the range: one character is Span(l, c, l, c).
RobPosExt Span(int32_t l1, int32_t c1, int32_t l2, int32_t c2) {
  RobPosExt range{};
  range.startPos.line = static_cast<decltype(range.startPos.line)>(l1);
  range.startPos.col = static_cast<decltype(range.startPos.col)>(c1);
  range.endPos.line = static_cast<decltype(range.endPos.line)>(l2);
  range.endPos.col = static_cast<decltype(range.endPos.col)>(c2);
  return range;
}

// Each test gets its own working copy of the example folder and a controller opened on it. The
// bytes and text kept here are the yardstick: positions in the answers are looked up in them, not
// in another answer.
class RoundTripTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The parameter is "task/module": "T_ROB1/CellData" gives the URL /VC1/KORVO/T_ROB1/CellData and
  // is split at the slash for ModuleBytes. A failed ASSERT here keeps the test body from running,
  // so the tests use controller and text without checking them.
  void SetUp() override {
    std::string error;
    work = folder.Path() / "vc";
    ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
    controller = vc::VirtualController::Open(work, vc::OpenOptions(), &error);
    ASSERT_NE(controller, nullptr) << error;
    const std::string name = GetParam();
    url = std::string("/VC1/KORVO/") + name;
    ASSERT_TRUE(
        controller->ModuleBytes(U16(name.substr(0, name.find('/'))), U16(name.substr(name.find('/') + 1)), &bytes));
    text = vc::ModuleText(bytes);
  }
  // Requests go to the module's URL, whatever they are about; another symbol or block is named
  // inside args.
  vc::Answer Ask(const char* verb, const char* resource, const std::string& args) {
    return controller->Handle(vc::Request{U16(verb), U16(url), U16(resource), U16(args)});
  }
  // A refusal says why; an answer is read by the caller.
  bool Answered(const vc::Answer& answer, const std::string& asked) {
    // A negative result is a refusal, which callers may skip over, but it must carry a text and
    // must not be kNoAnswer. A result that is neither negative nor kOk fails the test and still
    // returns true, so the caller goes on to read it.
    if (answer.result < 0) {
      EXPECT_FALSE(answer.text.empty()) << asked;
      EXPECT_NE(answer.result, vc::kNoAnswer) << asked << ": " << U8(answer.text);
      return false;
    }
    EXPECT_EQ(answer.result, vc::kOk) << asked;
    return true;
  }
  // Both ends must be found in the text and stand in order. A range of one character passes, since
  // from may equal to.
  bool Inside(const RobPosExt& range) {
    size_t from = 0;
    size_t to = 0;
    return text.CharOffset(At(range.startPos), &from) && text.CharOffset(At(range.endPos), &to) && from <= to;
  }
  // The checks below accept an all-zero range as a part or list that is not there. Real lines
  // count from 1, so it cannot be mistaken for a place in the text.
  static bool Zero(const RobPosExt& r) {
    return r.startPos.line == 0 && r.startPos.col == 0 && r.endPos.line == 0 && r.endPos.col == 0;
  }
  // Compares line first, then column, with both ends included: 3,5 to 3,9 holds 3,9 to 3,9, and a
  // range holds itself.
  static bool Holds(const RobPosExt& outer, const RobPosExt& inner) {
    const auto before = [](const RobPos& a, const RobPos& b) {
      return a.line < b.line || (a.line == b.line && a.col <= b.col);
    };
    return before(outer.startPos, inner.startPos) && before(inner.endPos, outer.endPos);
  }
  // Every character of the module, line by line.
  std::vector<vc::Pos> Characters() {
    std::vector<vc::Pos> all;
    // Goes by offset rather than by line and column, so the characters of the line ends are asked
    // about too.
    for (size_t offset = 0; offset < text.Size(); ++offset) all.push_back(text.PositionOf(offset));
    return all;
  }
  // The text from a to b, with b the last character and not one past it, hence the + 1: offsets 10
  // and 12 give three bytes.
  std::string Range(const vc::Pos& a, const vc::Pos& b) {
    size_t from = 0;
    size_t to = 0;
    EXPECT_TRUE(text.CharOffset(a, &from) && text.CharOffset(b, &to));
    return bytes.substr(from, to + 1 - from);
  }

  // Declared before controller, so it is destroyed after it: the folder outlasts the controller
  // opened on it.
  TempFolder folder;
  fs::path work;
  std::shared_ptr<vc::VirtualController> controller;
  std::string url;
  std::string bytes;
  vc::ModuleText text;
};

std::string P(const vc::Pos& pos) { return std::to_string(pos.line) + "," + std::to_string(pos.col); }

TEST_P(RoundTripTest, ObjectsAtEveryCharacterReadBackInside) {
  std::set<std::string> ranges;
  for (const vc::Pos& pos : Characters()) {
    for (const char* dest : {"Inner", "Outer", "Outer2", "Before", "After", "Statement", "InnerStatement"}) {
      const std::string args = "-Pos " + P(pos) + " -Dest " + dest;
      const vc::Answer answer = Ask("Get", "Object", args);
      // Finding no object is still kOk; it shows as a record of type 0, which is skipped below
      // because it has no range to check.
      ASSERT_EQ(answer.result, vc::kOk) << args << ": " << U8(answer.text);
      const Utf16String wire = Wire(answer.text);
      CObjectRecord record;
      ASSERT_TRUE(ReadObjectRecord(wire, 3, record).IsOk()) << args << ": " << U8(answer.text);
      if (record.type == 0) continue;
      EXPECT_TRUE(Inside(record.range)) << args << ": " << U8(answer.text);
      // Only Inner is bound to hold the character asked about. Before and After, for instance, may
      // name an object elsewhere, so for the other kinds lying inside the text is all that is
      // checked.
      if (std::string(dest) == "Inner") {
        EXPECT_TRUE(Holds(record.range, Span(pos.line, pos.col, pos.line, pos.col))) << args;
      }
      // Written just as ObjectChilds takes its argument. Neighbouring characters mostly give the
      // same objects, and the set has each range asked for once in the second half.
      ranges.insert("{" + std::to_string(record.range.startPos.line) + "," + std::to_string(record.range.startPos.col) +
                    "," + std::to_string(record.range.endPos.line) + "," + std::to_string(record.range.endPos.col) +
                    "}");
    }
  }
  // The parts of every object an answer gave lie in it, as many as its type has.
  for (const std::string& range : ranges) {
    const vc::Answer answer = Ask("Get", "ObjectChilds", range);
    ASSERT_EQ(answer.result, vc::kOk) << range << ": " << U8(answer.text);
    const Utf16String wire = Wire(answer.text);
    CObjectChildren children;
    ASSERT_TRUE(ReadObjectChildren(wire, children).IsOk()) << range << ": " << U8(answer.text);
    EXPECT_EQ(children.partsRead, ObjectPartCount(children.type)) << range;
    int n[4] = {};
    // Takes the four numbers back out of the key built above, to have the whole object's range to
    // compare its parts with.
    std::sscanf(range.c_str(), "{%d,%d,%d,%d}", &n[0], &n[1], &n[2], &n[3]);
    const RobPosExt whole = Span(n[0], n[1], n[2], n[3]);
    for (unsigned i = 0; i < children.partsRead; ++i) {
      // A part the object does not have comes as zeros and still counts in partsRead, so it is let
      // through here.
      EXPECT_TRUE(Zero(children.parts[i]) || Holds(whole, children.parts[i])) << range << " part " << i;
    }
  }
}

TEST_P(RoundTripTest, SymbolsRoutinesAndArgumentsAtEveryCharacter) {
  std::set<std::string> urls;
  for (const vc::Pos& pos : Characters()) {
    for (const char* resource : {"Symbol", "Routine"}) {
      const std::string args = "-Pos " + P(pos);
      const vc::Answer answer = Ask("Get", resource, args);
      // Many characters belong to no symbol or routine. Such a refusal is checked by Answered and
      // then passed over.
      if (!Answered(answer, std::string(resource) + " " + args)) continue;
      const Utf16String wire = Wire(answer.text);
      CRecord<RobSymbol> symbol;
      ASSERT_TRUE(ReadSymbolAnswer(wire, *symbol.Get()).IsOk()) << resource << " " << args << ": " << U8(answer.text);
      // The properties of its URL are the record's properties part.
      const std::string record = U8(answer.text);
      // symbolURL is a BSTR: its length comes from SysStringLen, which gives 0 for a null one, and
      // its 16-bit units are viewed as char16_t.
      const std::string symbolUrl =
          U8(vc::TextView(reinterpret_cast<const char16_t*>(symbol->symbolURL), SysStringLen(symbol->symbolURL)));
      const vc::Answer props = Ask("Get", "SymbolProperties", symbolUrl);
      ASSERT_EQ(props.result, vc::kOk) << symbolUrl << ": " << U8(props.text);
      // Steps over the three-character head and two fields, the second being the URL. In
      // "#2;A;U;rest" the semicolons are found at 4 and 6, so the properties start at 7. The head
      // is put back below for the comparison.
      const size_t afterUrl = record.find(';', record.find(';', 3) + 1) + 1;
      EXPECT_EQ("#2;" + record.substr(afterUrl), U8(props.text)) << symbolUrl;
      // Keeps only symbols below this module, since the ranges checked later are looked up in this
      // module's text. The added slash keeps out the module itself and any module whose name
      // merely begins the same.
      if (symbolUrl.rfind(url + "/", 0) == 0) urls.insert(symbolUrl);
    }
    const std::string all = "-pos {" + P(pos) + "} -number 0 -count -1";
    const vc::Answer arguments = Ask("Get", "RoutineArguments", all);
    if (!Answered(arguments, all)) continue;
    const Utf16String wire = Wire(arguments.text);
    CListHeader header;
    size_t at = 0;
    ASSERT_TRUE(ReadArgumentListHeader<RobArgument2>(wire, header, &at).IsOk()) << all << ": " << U8(arguments.text);
    CRobEnumArray<RobArgument2> elements;
    // With no arguments there is nothing after the header, so the element reader is not called.
    if (header.noOfElts > 0) {
      ASSERT_TRUE(ReadArgumentElements<RobArgument2>(wire, at, header.noOfElts, elements).IsOk()) << all;
    }
    // Page by page, one at a time, gives the same elements.
    std::string paged;
    for (ULONG n = 0; n < header.noOfElts; ++n) {
      const vc::Answer page =
          Ask("Get", "RoutineArguments", "-pos {" + P(pos) + "} -number " + std::to_string(n) + " -count 1");
      ASSERT_EQ(page.result, vc::kOk);
      // Drops the page's own header up to and including " [2]", which is four characters, so that
      // the joined elements can be compared with the tail of the whole answer.
      paged += U8(page.text).substr(U8(page.text).find(" [2]") + 4);
    }
    const std::string whole = U8(arguments.text);
    EXPECT_EQ(paged, header.noOfElts > 0 ? whole.substr(whole.find(" [2]") + 4) : std::string()) << all;
  }
  // Without this, a controller that refused every request would pass, as the loop over urls would
  // have nothing to check.
  ASSERT_FALSE(urls.empty());
  // The module's and its task's records read as the component reads them.
  for (const std::string& unit : {url, url.substr(0, url.rfind('/'))}) {
    const vc::Answer props = Ask("Get", "SymbolProperties", unit);
    ASSERT_EQ(props.result, vc::kOk) << unit << ": " << U8(props.text);
    const Utf16String wire = Wire(props.text);
    CRecord<RobSymbolPropertiesEx2> read;
    RobSymbolType type{};
    EXPECT_TRUE(ReadSymbolProperties2Answer(wire, read, &type).IsOk()) << unit << ": " << U8(props.text);
  }

  // Every symbol of this module those answers named: its declaration, lists
  // and values read back and lie where the text has them.
  for (const std::string& symbolUrl : urls) {
    const vc::Answer decl = Ask("Get", "SymbolDecl", symbolUrl);
    ASSERT_EQ(decl.result, vc::kOk) << symbolUrl << ": " << U8(decl.text);
    const Utf16String declWire = Wire(decl.text);
    CSymbolDeclaration declaration;
    ASSERT_TRUE(ReadSymbolDeclaration(declWire, declaration).IsOk()) << symbolUrl;
    EXPECT_EQ(declaration.count, 8);
    RobPosExt declRange{};
    RobPosExt valueRange{};
    ApplySymbolDeclaration(declaration, &declRange, &valueRange);
    EXPECT_TRUE(Inside(declRange)) << symbolUrl;
    const std::string name = symbolUrl.substr(symbolUrl.rfind('/') + 1);
    // The search is exact, so the URL must spell the name as the declaration does, letter case
    // included.
    EXPECT_NE(Range(At(declRange.startPos), At(declRange.endPos)).find(name), std::string::npos) << symbolUrl;
    for (const char* list : {"DataDecls", "RtnDecls", "TypeDecls", "Attribs", "Statements", "ParDecls", "BackwardStmts",
                             "ErrorStmts", "UndoStmts"}) {
      const vc::Answer answer = Ask("Get", "ObjListExt", "-SymUrl " + symbolUrl + " -Type " + list);
      // A symbol does not have all of these lists; a refusal for one of them is fine as long as it
      // says why.
      if (!Answered(answer, symbolUrl + " " + list)) continue;
      const Utf16String wire = Wire(answer.text);
      CObjectList read;
      ASSERT_TRUE(ReadObjectList(wire, read).IsOk()) << symbolUrl << " " << list;
      if (!Zero(read.range)) {
        // Nested from the outside in: the declaration holds the list, and the list holds its first
        // and last element.
        EXPECT_TRUE(Holds(declRange, read.range) && Holds(read.range, read.first) && Holds(read.range, read.last))
            << symbolUrl << " " << list << ": " << U8(answer.text);
      }
    }
    const vc::Answer values = Ask("Get", "InitialValues", "-symbol " + symbolUrl + " -number 0 -count -1");
    if (!Answered(values, symbolUrl + " values")) continue;
    const Utf16String wire = Wire(values.text);
    CListHeader header;
    size_t at = 0;
    ASSERT_TRUE(ReadInitialValuesHeader(wire, header, &at).IsOk()) << symbolUrl << ": " << U8(values.text);
    EXPECT_EQ(header.all, 1);
    for (ULONG n = 0; n < header.noOfElts; ++n) {
      CInitValueText element;
      // Moves at past the element it read, so the elements must be taken in order, starting where
      // the header reader left it.
      ASSERT_TRUE(ReadInitialValuesElement(wire, &at, element).IsOk()) << symbolUrl;
      const std::string value(element.value.begin(), element.value.end());
      EXPECT_EQ(Range(At(element.range.startPos), At(element.range.endPos)), value) << symbolUrl;
      const vc::Answer one =
          Ask("Get", "InitialValues", "-symbol " + symbolUrl + " -number " + std::to_string(n) + " -count 1");
      ASSERT_EQ(one.result, vc::kOk);
      // Compared from " {" on, because the headers of the two answers may differ. This checks that
      // the single element occurs in the full answer, not at which place.
      EXPECT_NE(U8(values.text).find(U8(one.text).substr(U8(one.text).find(" {"))), std::string::npos) << symbolUrl;
    }
  }
}

// Every symbol type x output level over the module and each of its
// routines, and over their scopes, reads back whole; a record with its properties has the ones its
// URL has. Properties without the type (levels 8-11) are sent as asked but
// cannot be read: the reader takes the record's layout from its type.
TEST_P(RoundTripTest, SearchesOfEveryTypeAndLevelReadBack) {
  std::vector<std::string> blocks = {url};
  {
    // 7168 is 1024 + 2048 + 4096, the type bits 10, 11 and 12 of the loop below, asked for
    // together to list the module's routines.
    const vc::Answer routines = Ask("Get", "SearchSymbols", "0 -1 -Output 2 -SymTyp 7168");
    ASSERT_EQ(routines.result, vc::kOk) << U8(routines.text);
    const std::string listed = U8(routines.text);
    size_t at = 0;
    // Skips four header fields. After that each URL ends in a semicolon, so "h;a;b;c;U1;U2;" adds
    // U1 and U2.
    for (int field = 0; field < 4; ++field) at = listed.find(';', at) + 1;
    for (size_t end; (end = listed.find(';', at)) != std::string::npos; at = end + 1) {
      blocks.push_back(listed.substr(at, end - at));
    }
  }
  ASSERT_GT(blocks.size(), 1u);
  ULONG found = 0;
  for (const std::string& block : blocks) {
    for (const std::string method : {"", "-View 2 "}) {
      for (int bit = 0; bit < 15; ++bit) {
        // Fifteen types, sixteen levels and two methods make 480 searches for each block, each
        // asking for a single type.
        for (int level = 0; level <= 15; ++level) {
          const std::string args = "0 -1 " + method + "-URL " + block + " -Output " + std::to_string(level) +
                                   " -SymTyp " + std::to_string(1 << bit);
          const vc::Answer answer = Ask("Get", "SearchSymbols", args);
          ASSERT_EQ(answer.result, vc::kOk) << args << ": " << U8(answer.text);
          // Masks bits 8 and 4 and skips when only 8 is set: 9 & 12 is 8, while 13 & 12 is 12 and
          // is read. The request itself must still have succeeded.
          if ((level & 12) == 8) continue;
          const Utf16String wire = Wire(answer.text);
          CSymbolSearchHeader header;
          CRobEnumArray<RobSymbol> records;
          ASSERT_TRUE(ReadSymbolSearch(wire, header, records).IsOk()) << args << ": " << U8(answer.text);
          EXPECT_EQ(header.level, level) << args;
          EXPECT_EQ(header.last, 1) << args;
          // With the whole result asked for, it must come in one answer, so the mark has reached
          // the count.
          EXPECT_EQ(header.mark, header.count) << args;
          // Only level 15 has all four bits set, so only there are the type, URL and properties of
          // each record compared.
          if (level != 15) continue;
          found += header.count;
          for (ULONG i = 0; i < header.count; ++i) {
            EXPECT_EQ(static_cast<int>(records[i].props.type), 1 << bit) << args;
            const std::string symbolUrl = U8(vc::TextView(reinterpret_cast<const char16_t*>(records[i].symbolURL),
                                                          SysStringLen(records[i].symbolURL)));
            const vc::Answer props = Ask("Get", "SymbolProperties", symbolUrl);
            ASSERT_EQ(props.result, vc::kOk) << symbolUrl << ": " << U8(props.text);
            // substr(3) drops the head of the properties answer, leaving the fields as they follow
            // the URL in the search record.
            EXPECT_NE(U8(answer.text).find(symbolUrl + ";" + U8(props.text).substr(3)), std::string::npos)
                << symbolUrl << ": " << U8(props.text);
          }
        }
      }
    }
  }
  // Many of these searches rightly find nothing, so this makes sure the checks on records ran at
  // least once.
  EXPECT_GT(found, 0u);
}

// Each name runs all three tests as a case of its own. SetUp needs the "task/module" form, and the
// module must exist in the example folder.
INSTANTIATE_TEST_SUITE_P(Example, RoundTripTest,
                         ::testing::Values("T_ROB1/MainModule", "T_ROB1/CellData", "T_ROB2/Station",
                                           "T_ROB2/PathData"));

}  // namespace
