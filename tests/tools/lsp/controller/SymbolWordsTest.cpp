// The facts taken from the controller's URLs and error texts.
#include <gtest/gtest.h>

#include "tools/lsp/controller/SymbolWords.h"

namespace {

using lsp::OwnerModule;
using lsp::ParseReadingStop;

// The rows expect the first four segments as the owner, and only when a non-empty fifth follows:
// /VC1/KORVO/T_ROB1/MainModule with just a trailing slash has none, nor has /VC1/KORVO/pose/x,
// whose four segments end at x.
TEST(SymbolWords, OwnerModuleOfAUrl) {
  const struct {
    const char* url;
    const char* owner;  // null: none
  } cases[] = {
      {"/VC1/KORVO/T_ROB1/CellData/trayColumns", "/VC1/KORVO/T_ROB1/CellData"},
      {"/VC1/KORVO/T_ROB1/MainModule/LayPart/target", "/VC1/KORVO/T_ROB1/MainModule"},
      {"/VC1/KORVO/T_ROB1/MainModule", nullptr},
      {"/VC1/KORVO/T_ROB1/MainModule/", nullptr},
      {"/VC1/KORVO/num", nullptr},
      {"/VC1/KORVO/pose/x", nullptr},
      {"/VC1/KORVO", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto owner = OwnerModule(c.url);
    EXPECT_EQ(c.owner != nullptr, owner.has_value()) << c.url;
    if (c.owner != nullptr && owner) {
      EXPECT_EQ(c.owner, *owner) << c.url;
    }
  }
}

// A stop needs digits, a comma, digits and a colon after the fixed words. Text before them is
// ignored, and the message may be empty. 1234567890 would fit a 32-bit LONG, yet its row expects
// none, so the accepted range is narrower than the type.
TEST(SymbolWords, ReadingStopFromTheControllersText) {
  const struct {
    const char* text;
    bool found;
    // Fillers where found is false: the loop compares them only for rows that expect a stop.
    LONG line, column;
    const char* message;
  } cases[] = {
      {"Object: module T_ROB1/M does not read at 24,2: expected a statement or ENDPROC, found ENDMODULE", true, 24, 2,
       "expected a statement or ENDPROC, found ENDMODULE"},
      {"does not read at 1,0:", true, 1, 0, ""},
      {"does not read at 2: x", false, 0, 0, ""},
      {"does not read at ,3: x", false, 0, 0, ""},
      {"does not read at 1234567890,0: x", false, 0, 0, ""},
      {"does not read at 3,4", false, 0, 0, ""},
      {"no symbol at 1,0: MODULE is a keyword", false, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const auto stop = ParseReadingStop(c.text);
    EXPECT_EQ(c.found, stop.has_value()) << c.text;
    if (c.found && stop) {
      EXPECT_EQ(c.line, stop->where.line) << c.text;
      EXPECT_EQ(c.column, stop->where.column) << c.text;
      EXPECT_EQ(c.message, stop->message) << c.text;
    }
  }
}

}  // namespace
