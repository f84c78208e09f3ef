// The client's pieces that need no component: what it accepts as a
// position or a module URL, how it reads pages, how it takes the helper's
// error text apart, what it lets reach a terminal, how often and how wide it
// draws the progress bar, and how it turns UTF-16 into UTF-8, whole or in
// pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "connection/common/Utf8.h"
#include "tools/client/ErrorText.h"
#include "tools/client/LocalFile.h"
#include "tools/robkorvo/ModuleUrl.h"
#include "tools/robkorvo/PageLoop.h"
#include "tools/robkorvo/Positions.h"
#include "tools/robkorvo/ProgressBar.h"
#include "tools/robkorvo/Terminal.h"
#include "tools/robkorvo/TextOutput.h"

namespace {

// The parser must take the whole text as exactly two decimal numbers: no blanks, plus sign, hex
// prefix, third number or trailing character. Negative values are accepted in both places. The
// rows step over both limits by one, so 2147483647 passes while 2147483648 fails, and -2147483648
// passes while -2147483649 fails. The lowest value is written as -2147483647 - 1 because
// 2147483648 by itself does not fit a 32-bit LONG.
TEST(Positions, TakeOnlyNumbersThatFitThirtyTwoBits) {
  const struct {
    const char* text;
    bool ok;
    LONG line, col;
  } cases[] = {
      {"1,0", true, 1, 0},
      {"35,-1", true, 35, -1},
      {"2147483647,2147483647", true, 2147483647, 2147483647},
      {"-2147483648,0", true, -2147483647 - 1, 0},
      // Would wrap to line 2, column 0, column 1215752191.
      {"4294967298,0", false, 0, 0},
      {"1,4294967296", false, 0, 0},
      {"1,99999999999", false, 0, 0},
      {"2147483648,0", false, 0, 0},
      {"1,-2147483649", false, 0, 0},
      {"", false, 0, 0},
      {"1", false, 0, 0},
      {"1,", false, 0, 0},
      {",1", false, 0, 0},
      {"1,2,3", false, 0, 0},
      {" 1,2", false, 0, 0},
      {"1, 2", false, 0, 0},
      {"+1,2", false, 0, 0},
      {"1,2x", false, 0, 0},
      {"0x10,0", false, 0, 0},
  };
  for (const auto& c : cases) {
    LONG line = 0, col = 0;
    // The quotes in the failure text make an empty input or a leading blank visible.
    EXPECT_EQ(c.ok, ParsePosition(c.text, line, col)) << '"' << c.text << '"';
    // For refused input only the return value is checked, so the zeros in those rows say nothing
    // about what the outputs hold.
    if (c.ok) {
      EXPECT_EQ(c.line, line) << c.text;
      EXPECT_EQ(c.col, col) << c.text;
    }
  }
}

TEST(Positions, RangeEndsAsTypedOrThroughALine) {
  const struct {
    const char* from;
    const char* to;
    bool needEnd;
    bool ok;
    CRangeArg range;
  } cases[] = {
      {"1,0", "", false, true, {1, 0, 0, 0}},
      {"1,0", "", true, false, {}},
      {"3,2", "5,8", true, true, {3, 2, 5, 8}},
      {"1,0", "40", false, true, {1, 0, 41, -1}},
      {"1,0", "2147483646", false, true, {1, 0, 2147483647, -1}},
      {"1,0", "2147483647", false, false, {}},  // no line after it
      {"1,0", "4294967298", false, false, {}},
      {"1,0", "5,99999999999", false, false, {}},
      {"1,99999999999", "5", false, false, {}},
      // Lines count from 1, columns from 0: nothing else names a place.
      {"1,0", "0", false, false, {}},
      {"1,0", "-1", false, false, {}},
      {"1,0", "0,5", false, false, {}},
      {"0,0", "", false, false, {}},
      {"1,-1", "", false, false, {}},
      {"3,0", "3,-1", true, false, {}},
  };
  for (const auto& c : cases) {
    CRangeArg range;
    std::string why;
    EXPECT_EQ(c.ok, ToRange(RangeOptions{c.from, c.to}, "--from", c.needEnd, range, why)) << c.from << " " << c.to;
    if (c.ok) {
      EXPECT_EQ(c.range.startLine, range.startLine) << c.from;
      EXPECT_EQ(c.range.startCol, range.startCol) << c.from;
      EXPECT_EQ(c.range.endLine, range.endLine) << c.to;
      EXPECT_EQ(c.range.endCol, range.endCol) << c.to;
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// Where the order is asked for, a range that ends before it begins is
// refused naming both ends as typed; an end on the start is one character.
TEST(Positions, ARangeInOrderEndsAtOrAfterItsStart) {
  const struct {
    const char* from;
    const char* to;
    const char* why;  // null: taken
  } cases[] = {
      {"5,0", "3", "--to 3 ends before --from 5,0 begins"},
      {"5,0", "4", "--to 4 ends before --from 5,0 begins"},
      {"5,0", "5", nullptr},
      {"5,3", "5,2", "--to 5,2 ends before --from 5,3 begins"},
      {"5,3", "5,3", nullptr},
      {"5,3", "4,9", "--to 4,9 ends before --from 5,3 begins"},
      {"5,3", "", nullptr},
  };
  for (const auto& c : cases) {
    CRangeArg range;
    std::string why;
    EXPECT_EQ(c.why == nullptr, ToRange(RangeOptions{c.from, c.to}, "--from", false, range, why, true)) << c.to;
    if (c.why != nullptr) {
      EXPECT_EQ(c.why, why) << c.to;
    }
  }
}

// A URL the component would cut or end early is refused; what is not of the
// form at all is left to the component, which says so itself.
TEST(ModuleUrl, RefusesWhatTheComponentCouldNotTakeWhole) {
  const std::string name63(63, 'M'), name64(64, 'M');
  const struct {
    std::string url;
    const char* why;  // part of the message; null: taken
  } cases[] = {
      {"/VC1/KORVO/T_ROB1/MainModule", nullptr},
      {"/VC1/KORVO/T_ROB1/" + name63, nullptr},
      {"/VC1/KORVO/T_ROB1/" + name64, "module name of the URL is longer than 63 characters"},
      {"/VC1/KORVO/" + name64 + "/M", "task name"},
      {"/" + name64 + "/KORVO/T/M", "controller name"},
      // 63 characters of two bytes each in UTF-8 are still 63.
      {"/VC1/KORVO/T_ROB1/" +
           [] {
             std::string s;
             for (int i = 0; i < 63; ++i) s += "\xC3\xA9";
             return s;
           }(),
       nullptr},
      {"/VC1/KORVO/T_ROB1/MainModule/CellData", "names one module"},
      {"/VC1/KORVO/T_ROB1/MainModule/", "names one module"},
      {"/VC1/MainModule", nullptr},
      {"VC1/KORVO/T_ROB1/MainModule", nullptr},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(c.why == nullptr, CheckModuleUrl(c.url, why)) << c.url;
    if (c.why != nullptr) {
      EXPECT_NE(std::string::npos, why.find(c.why)) << c.url << ": " << why;
    }
  }
}

// A list's pages as a controller answers them: each {elements, mark, last}.
struct ListAnswer {
  LONG elements;
  ULONG mark;
  LONG last;
};

TEST(PageLoop, AListEndsAtItsLastPageOrFailsWhenItCannotGoOn) {
  const struct {
    const char* what;
    std::vector<ListAnswer> answers;  // the last one repeats
    PagesEnd end;
    size_t asked;  // pages asked for
  } cases[] = {
      {"one page", {{3, 0, 1}}, PagesEnd::Read, 1},
      {"three pages", {{10, 10, 0}, {10, 20, 0}, {4, 24, 1}}, PagesEnd::Read, 3},
      {"an empty last page", {{10, 10, 0}, {0, 10, 1}}, PagesEnd::Read, 2},
      {"never last, mark kept", {{10, 0, 0}}, PagesEnd::Stuck, 1},
      {"never last, mark kept later", {{10, 10, 0}, {10, 10, 0}}, PagesEnd::Stuck, 2},
      {"never last, mark going back", {{10, 10, 0}, {10, 5, 0}}, PagesEnd::Stuck, 2},
  };
  for (const auto& c : cases) {
    std::vector<ULONG> marksSent;
    std::string why;
    const PagesEnd end = ReadListPages(
        "GetThings",
        [&](RobRetrievalParams& params) {
          EXPECT_EQ(kPageSize, params.noOfElts);
          marksSent.push_back(params.mark);
          const ListAnswer& a = c.answers[std::min(marksSent.size(), c.answers.size()) - 1];
          params.noOfElts = a.elements;
          params.mark = a.mark;
          params.bLast = a.last;
          return true;
        },
        why);
    EXPECT_EQ(c.end, end) << c.what;
    EXPECT_EQ(c.asked, marksSent.size()) << c.what;
    EXPECT_EQ(0u, marksSent.front()) << c.what;
    if (end == PagesEnd::Stuck) {
      EXPECT_NE(std::string::npos, why.find("GetThings")) << why;
    }
  }
  std::string why;
  EXPECT_EQ(PagesEnd::Failed, ReadListPages(
                                  "GetThings", [](RobRetrievalParams&) { return false; }, why));
  // A mark that goes on forever is bounded too.
  EXPECT_EQ(PagesEnd::Stuck, ReadListPages(
                                 "GetThings",
                                 [](RobRetrievalParams& params) {
                                   params.mark += 1;
                                   params.bLast = 0;
                                   return true;
                                 },
                                 why));
}

// A module of lines, paged by a fake controller whose buffer holds `page`
// characters; `edits` says at which page requests the module changes (its
// change count rises and a line is added at its top).
struct PagedModule {
  std::vector<std::u16string> lines;
  size_t page;
  std::vector<int> edits;
  int requests = 0;
  ULONG cc = 0;
  std::u16string held;

  bool Page(const RobPosExt& asked, CTextPage& got) {
    ++requests;
    for (int at : edits) {
      if (at == requests) {
        lines.insert(lines.begin(), u"! edited\n");
        ++cc;
      }
    }
    // The characters from the start on, to the end or the buffer's size.
    held.clear();
    size_t line = asked.startPos.line - 1, col = asked.startPos.col;
    RobPos last = asked.startPos;
    while (line < lines.size() && held.size() < page) {
      held += lines[line][col];
      last = {static_cast<ULONG>(line + 1), static_cast<ULONG>(col)};
      if (++col == lines[line].size()) {
        ++line;
        col = 0;
      }
    }
    got.range = {asked.startPos, last};
    got.status = line >= lines.size() ? RobRetrievalStatus_EndOfFile : RobRetrievalStatus_BufferFull;
    got.text = reinterpret_cast<const OLECHAR*>(held.data());
    got.length = held.size();
    got.cc = cc;
    return true;
  }
};

TEST(PageLoop, ATextIsOfOneVersionOfTheModule) {
  const std::vector<std::u16string> lines = {u"MODULE M\r\n", u"  x := 1;\r\n", u"ENDMODULE longest\r\n"};
  std::u16string whole;
  for (const auto& l : lines) whole += l;
  const struct {
    const char* what;
    std::vector<int> edits;
    TextEnd end;
    bool edited;  // the text read is the edited one
  } cases[] = {
      {"no edit", {}, TextEnd::Read, false},
      {"an edit before the first page", {1}, TextEnd::Read, true},
      {"an edit between pages: read again", {3}, TextEnd::Read, true},
      {"an edit while it is read each time", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, TextEnd::Changing, false},
  };
  for (const auto& c : cases) {
    PagedModule module{lines, 8, c.edits, 0, 0, {}};
    std::u16string text;
    CTextRead read;
    const RobPosExt all{{1, 0}, {0x7FFFFFFF, 0xFFFFFFFF}};
    const TextEnd end = ReadTextPages(
        all, [&](const RobPosExt& asked, CTextPage& got) { return module.Page(asked, got); },
        [&](const OLECHAR* chars, size_t length, bool start) {
          if (start) text.clear();
          text.append(reinterpret_cast<const char16_t*>(chars), length);
          return true;
        },
        read);
    EXPECT_EQ(c.end, end) << c.what;
    if (end != TextEnd::Read) continue;
    EXPECT_EQ(c.edited ? u"! edited\n" + whole : whole, text) << c.what;
    EXPECT_EQ(text.size(), read.characters) << c.what;
    EXPECT_EQ(module.cc, read.cc) << c.what;
    EXPECT_EQ(RobRetrievalStatus_EndOfFile, read.status) << c.what;
  }
}

// A sink that cannot take the text again (it has written it) stops the read
// where the module changed.
TEST(PageLoop, ASinkThatRefusesStopsTheRead) {
  const std::vector<std::u16string> lines = {u"MODULE M\r\n", u"  x := 1;\r\n", u"ENDMODULE\r\n"};
  PagedModule module{lines, 8, {2}, 0, 0, {}};
  std::u16string text;
  CTextRead read;
  const TextEnd end = ReadTextPages(
      {{1, 0}, {0x7FFFFFFF, 0xFFFFFFFF}},
      [&](const RobPosExt& asked, CTextPage& got) { return module.Page(asked, got); },
      [&](const OLECHAR* chars, size_t length, bool start) {
        if (start && !text.empty()) return false;
        text.append(reinterpret_cast<const char16_t*>(chars), length);
        return true;
      },
      read);
  EXPECT_EQ(TextEnd::Stopped, end);
  EXPECT_EQ(lines[0].substr(0, 8), text);
}

TEST(PageLoop, AFullPageThatDoesNotGoOnEndsTheText) {
  const std::u16string text = u"abc";
  const struct {
    const char* what;
    size_t length;
    RobPos end;
  } cases[] = {
      {"no text", 0, {1, 0}},
      {"an end before the start", 3, {1, 0}},
  };
  for (const auto& c : cases) {
    CTextRead read;
    const TextEnd end = ReadTextPages(
        {{1, 2}, {9, 0}},
        [&](const RobPosExt& asked, CTextPage& got) {
          got.range = {asked.startPos, c.end};
          got.status = RobRetrievalStatus_BufferFull;
          got.text = reinterpret_cast<const OLECHAR*>(text.data());
          got.length = c.length;
          return true;
        },
        [](const OLECHAR*, size_t, bool) { return true; }, read);
    EXPECT_EQ(TextEnd::NoProgress, end) << c.what;
  }
}

namespace fs = std::filesystem;

// A folder of this test's own, empty at the start.
fs::path TestFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path folder = fs::temp_directory_path() / (std::string("robkorvo-parts-") + test->name());
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The file it replaces stays as it was until the new one is whole; what is
// not committed leaves nothing behind.
TEST(ReplacingFile, ReplacesOnlyOnceWhole) {
  const fs::path folder = TestFolder();
  const fs::path target = folder / "module.mod";
  { std::ofstream(target, std::ios::binary) << "old"; }
  {
    CReplacingFile file;
    std::string why;
    ASSERT_TRUE(file.Open(target, why)) << why;
    ASSERT_TRUE(file.Write("new, not finished", 17));
    EXPECT_EQ("old", Contents(target));
  }
  EXPECT_EQ("old", Contents(target));
  EXPECT_EQ(std::vector<std::string>{"module.mod"}, Names(folder));
#ifndef _WIN32
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  {
    CReplacingFile file;
    std::string why;
    ASSERT_TRUE(file.Open(target, why)) << why;
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit(why)) << why;
  }
  EXPECT_EQ("new", Contents(target));
  EXPECT_EQ(std::vector<std::string>{"module.mod"}, Names(folder));
#ifndef _WIN32
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status(target).permissions() & fs::perms::all);
#endif
  // A folder is no file to replace.
  CReplacingFile file;
  std::string why;
  EXPECT_FALSE(file.Open(folder, why));
  EXPECT_NE(std::string::npos, why.find("not a regular file")) << why;
  fs::remove_all(folder);
}

#ifndef _WIN32
// A write beyond the file-size limit fails as a write: the old file stays,
// the part written is gone.
TEST(ReplacingFile, AWriteBeyondTheFileSizeLimitLeavesTheOldFile) {
  const fs::path folder = TestFolder();
  const fs::path target = folder / "module.mod";
  { std::ofstream(target, std::ios::binary) << "old"; }
  WritesFailInsteadOfSignals();
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  rlimit limited = before;
  limited.rlim_cur = 4096;
  const std::string big(64 * 1024, 'x');
  bool written = true;
  {
    CReplacingFile file;
    std::string why;
    ASSERT_TRUE(file.Open(target, why)) << why;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
    written = file.Write(big.data(), big.size());
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &before));
  }
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written);
  EXPECT_EQ("old", Contents(target));
  EXPECT_EQ(std::vector<std::string>{"module.mod"}, Names(folder));
  fs::remove_all(folder);
}
#endif

// TEMP set for the time of a test.
class TempSetting {
 public:
  explicit TempSetting(const fs::path& value) {
    const char* old = std::getenv("TEMP");
    m_had = old != nullptr;
    if (m_had) m_old = old;
    Set(value.string());
  }
  ~TempSetting() { m_had ? Set(m_old) : Unset(); }
  // As the component reads it (on Windows the process's, not the C
  // library's copy).
  static std::string Now() {
#ifdef _WIN32
    char value[1024];
    const DWORD n = GetEnvironmentVariableA("TEMP", value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
#else
    const char* value = std::getenv("TEMP");
    return value != nullptr ? value : "";
#endif
  }

 private:
  static void Set(const std::string& value) {
#ifdef _WIN32
    SetEnvironmentVariableA("TEMP", value.c_str());
    _putenv_s("TEMP", value.c_str());
#else
    setenv("TEMP", value.c_str(), 1);
#endif
  }
  static void Unset() {
#ifdef _WIN32
    SetEnvironmentVariableA("TEMP", nullptr);
    _putenv_s("TEMP", "");
#else
    unsetenv("TEMP");
#endif
  }
  bool m_had = false;
  std::string m_old;
};

// A run's folder holds its temporary files and goes with it; what a dead run
// left (its lock free) the next run removes, a live run's it leaves alone,
// and so a folder too young to have its lock yet.
TEST(RunFolder, TheNextRunRemovesWhatDeadRunsLeft) {
  const fs::path root = TestFolder();
  const TempSetting temp(root);
  fs::create_directories(root / "robkorvo-dead");
  { std::ofstream(root / "robkorvo-dead" / "lock") << ""; }
  { std::ofstream(root / "robkorvo-dead" / "0A1B2C3D") << "a module"; }
  fs::create_directories(root / "robkorvo-young");
  fs::create_directories(root / "other");
  std::vector<std::string> live;
  {
    CRunFolder first;
    std::string why;
    ASSERT_TRUE(first.Start(why)) << why;
    live = Names(root);
    EXPECT_EQ(live.end(), std::find(live.begin(), live.end(), "robkorvo-dead"));
    EXPECT_EQ(3u, live.size());
    {
      const TempSetting again(root);  // the first pointed TEMP at its own
      CRunFolder second;
      ASSERT_TRUE(second.Start(why)) << why;
      // The first is alive: both are there, and TEMP names the second's.
      EXPECT_EQ(live.size() + 1, Names(root).size());
      const std::string now = TempSetting::Now();
      EXPECT_TRUE(fs::exists(fs::path(now) / "lock")) << now;
    }
    EXPECT_EQ(live, Names(root));
  }
  EXPECT_EQ((std::vector<std::string>{"other", "robkorvo-young"}), Names(root));
  fs::remove_all(root);
}

// Trace items are recognised only as an unbroken run at the very end of the text, each being one
// of the two source names, a number in brackets, then a semicolon and a blank. The message can run
// straight into the first name, as in "onRobKorvoModuleImpl[20]; ", so a separator cannot be
// relied on. One ':' before the first item is dropped, but only when a trace was found.
TEST(ErrorText, SplitsTheMessageFromItsTrace) {
  const struct {
    const char* text;
    const char* message;
    // Items in the order they have in the text, without the "; " that closes each.
    std::vector<std::string> trace;
  } cases[] = {
      // A controller's answer, then the item of the report site.
      {"SearchText: \"x\" does not occur from 1,0 onRobKorvoModuleImpl[20]; ",
       "SearchText: \"x\" does not occur from 1,0 on",
       {"RobKorvoModuleImpl[20]"}},
      // A message the component formatted: ':' before the first item.
      {"Init. Invalid URL: /VC1/MainModule:RobKorvoModuleImpl[128]; ",
       "Init. Invalid URL: /VC1/MainModule",
       {"RobKorvoModuleImpl[128]"}},
      // Levels that passed it on, innermost first; both sources.
      {"bad answer:RobSymbolSearchImpl[7]; RobKorvoModuleImpl[311]; RobKorvoModuleImpl[9]; ",
       "bad answer",
       {"RobSymbolSearchImpl[7]", "RobKorvoModuleImpl[311]", "RobKorvoModuleImpl[9]"}},
      {":RobKorvoModuleImpl[5]; ", "", {"RobKorvoModuleImpl[5]"}},
      // No trace: the text stays whole, its colons too.
      {"TextRange: the range ends at 2,0:", "TextRange: the range ends at 2,0:", {}},
      {"", "", {}},
      // Only whole items of the two sources count.
      {"see OtherImpl[3]; ", "see OtherImpl[3]; ", {}},
      {"RobKorvoModuleImpl[]; ", "RobKorvoModuleImpl[]; ", {}},
      {"RobKorvoModuleImpl[4];", "RobKorvoModuleImpl[4];", {}},
      {"in RobKorvoModuleImpl[4]; then text", "in RobKorvoModuleImpl[4]; then text", {}},
  };
  for (const auto& c : cases) {
    const CErrorText split = SplitErrorText(c.text);
    EXPECT_EQ(c.message, split.message) << c.text;
    EXPECT_EQ(c.trace, split.trace) << c.text;
  }
}

// Line feed and tab pass through, and a carriage return passes only directly before a line feed.
// Multi-byte characters stay intact, so the escaping has to look at whole characters: the bytes C2
// 85 are one C1 control and come out as \x85, while C2 A0 is kept.
TEST(Terminal, ControlCharactersAreShownEscaped) {
  const struct {
    // A std::string and not a char pointer, because one row holds a NUL that would otherwise end
    // the text early.
    std::string text;
    std::string shown;
  } cases[] = {
      {"MODULE M\n\tx := 1;\r\n", "MODULE M\n\tx := 1;\r\n"},
      {"caf\xC3\xA9 \xE2\x86\x92", "caf\xC3\xA9 \xE2\x86\x92"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
      {"over\rwrite", "over\\x0Dwrite"},
      {"end\r", "end\\x0D"},
      {"\x7F", "\\x7F"},
      {"\xC2\x85\xC2\x9B\xC2\xA0", "\\x85\\x9B\xC2\xA0"},  // C1 controls; no-break space stays
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, EscapeControls(c.text)) << c.shown;
}

// The text written page by page is the text converted whole: a surrogate
// pair or a carriage return and line feed cut between two pages stay one,
// and on a terminal the controls are escaped as in the whole.
TEST(TextOutput, PagesWrittenAsTheyComeAreTheTextWritten) {
  const struct {
    std::vector<std::u16string> pages;
    bool escape;
    std::string written;
  } cases[] = {
      {{u"MODULE M\r", u"\nx\x1B", u"\r"}, false, "MODULE M\r\nx\x1B\r"},
      {{u"MODULE M\r", u"\nx\x1B", u"\r"}, true, "MODULE M\r\nx\\x1B\\x0D"},
      {{u"over\r", u"write"}, true, "over\\x0Dwrite"},
      {{u"a\xD83D",
        u"\xDE00"
        u"b",
        u""},
       true,
       "a\xF0\x9F\x98\x80"
       "b"},
      {{u"cut\xD83D"}, false, "cut\xEF\xBF\xBD"},
      // Long runs of ASCII around other characters, lone and paired
      // surrogates before ASCII, in one page and across two.
      {{u"0123456789abcdefghij\u00E9klmnopqrstuvwxyz0123"}, false, "0123456789abcdefghij\xC3\xA9klmnopqrstuvwxyz0123"},
      {{u"a\xD83D"
        u"b"},
       false,
       "a\xEF\xBF\xBD"
       "b"},
      {{u"a\xD83D", u"bcdefghijklmnopqrstuvwxyz"},
       false,
       "a\xEF\xBF\xBD"
       "bcdefghijklmnopqrstuvwxyz"},
      {{u"\xD83D\xD83D\xDE00"
        u"x"},
       false,
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"
       "x"},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    CTextOutput out(file, c.escape);
    for (const auto& page : c.pages) {
      EXPECT_TRUE(out.Write(reinterpret_cast<const OLECHAR*>(page.data()), page.size()));
    }
    EXPECT_TRUE(out.Finish());
    std::string got(64, '\0');
    std::rewind(file);
    got.resize(std::fread(got.data(), 1, got.size(), file));
    std::fclose(file);
    EXPECT_EQ(c.written, got) << c.written;
  }
}

// The bar's output and how many times it was drawn.
struct BarRun {
  std::string out;
  unsigned draws;
};

struct Step {
  // The time is the clock's absolute reading at this step, not the time since the step before.
  ULONG done, total;
  std::uint64_t ms;
};

// Plays the steps through a bar that takes its time from a variable instead of a real clock, so
// the draw counts do not depend on the speed of the machine.
BarRun RunBar(const std::vector<Step>& steps) {
  std::FILE* file = std::tmpfile();
  std::uint64_t now = 0;
  unsigned draws = 0;
  {
    // The lambda holds a reference to now, so setting now before Show is what the bar sees as the
    // current time.
    CProgressBar bar(file, true, [&now] { return now; });
    for (const Step& step : steps) {
      now = step.ms;
      bar.Show(step.done, step.total);
    }
    bar.Finish();
    // Read after Finish, so a draw made there would be counted too.
    draws = bar.Draws();
  }
  std::string out;
  // The bar is gone by now, and the rewind is also what C requires between writing a stream and
  // reading it.
  std::rewind(file);
  // c is an int so that a byte of 0xFF stays distinct from EOF.
  for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<char>(c));
  std::fclose(file);
  return {out, draws};
}

// Builds evenly spaced steps from 0 to total inclusive, so total 100 with every 1 gives 101 steps.
// The value total itself is reached only if it is a multiple of every, and every must not be 0.
std::vector<Step> Steps(ULONG total, ULONG every, std::uint64_t msEach) {
  std::vector<Step> steps;
  for (ULONG done = 0; done <= total; done += every) steps.push_back({done, total, done / every * msEach});
  return steps;
}

TEST(ProgressBar, DrawsOnlyWhatChangesAndEndsItsLine) {
  const struct {
    const char* what;
    std::vector<Step> steps;
    unsigned draws;
  } cases[] = {
      // 50,000 notifications over 5 s: one draw a percent at most.
      {"fast notifications", Steps(50000, 1, 0), 2},
      {"one percent each 200 ms", Steps(100, 1, 200), 101},
      {"one percent each 10 ms", Steps(100, 1, 10), 11},
      {"the same value again", {{5, 10, 0}, {5, 10, 500}, {5, 10, 1000}}, 1},
      {"100 % is always drawn", {{0, 10, 0}, {10, 10, 1}}, 2},
  };
  for (const auto& c : cases) {
    const BarRun run = RunBar(c.steps);
    EXPECT_EQ(c.draws, run.draws) << c.what;
    ASSERT_FALSE(run.out.empty()) << c.what;
    EXPECT_EQ('\n', run.out.back()) << c.what;
    EXPECT_EQ(1u, static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n'))) << c.what;
  }
}

// However narrow the terminal, one drawing fits in a line less one column,
// so that a wrap never leaves pieces of the bar behind.
TEST(ProgressBar, FitsTheTerminalItDrawsOn) {
  for (int columns : {200, 80, 48, 47, 20, 13, 12, 6, 1}) {
    std::FILE* file = std::tmpfile();
    {
      CProgressBar bar(
          file, true, [] { return std::uint64_t(0); }, columns);
      bar.Show(10, 10);
    }
    std::string out;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(static_cast<char>(c));
    std::fclose(file);
    ASSERT_GE(out.size(), 2u);
    const std::string drawn = out.substr(1, out.size() - 2);  // between the \r and the line end
    EXPECT_EQ('\r', out.front());
    EXPECT_NE(std::string::npos, drawn.find("100%")) << columns;
    EXPECT_LE(static_cast<int>(drawn.size()), std::max(columns - 1, 4)) << columns << ": " << drawn;
    EXPECT_LE(drawn.size(), 47u) << columns;
  }
}

TEST(ProgressBar, OffTheTerminalItWritesNothing) {
  std::FILE* file = std::tmpfile();
  {
    CProgressBar bar(file, false, [] { return std::uint64_t(0); });
    bar.Show(1, 2);
    bar.Finish();
  }
  // The position is still 0 after the bar's destruction, so the destructor wrote nothing either.
  EXPECT_EQ(0L, std::ftell(file));
  std::fclose(file);
}

// UTF-8 as a plain loop writes it, one character at a time: the reference.
std::string PlainUtf8(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The bound on i + 1 comes first, so a high surrogate at the end never reads past the text.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // A surrogate that is still here had no partner and becomes U+FFFD, three bytes in UTF-8.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// A small generator with a fixed seed gives the same texts on every run, so a failure can be
// repeated. The shift drops the low bits, which repeat after very few steps in a generator of this
// kind.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// Mostly ASCII runs of every length, with Latin-1, other BMP characters,
// surrogate pairs and lone surrogates among them.
std::u16string RandomUtf16(Random& random, size_t length) {
  std::u16string text;
  while (text.size() < length) {
    const uint32_t kind = random.Next() % 16;
    if (kind < 9) {
      const size_t run = random.Next() % 40;
      for (size_t i = 0; i < run; ++i) text += static_cast<char16_t>(random.Next() % 0x80);
    } else if (kind < 11) {
      text += static_cast<char16_t>(0x80 + random.Next() % 0x80);
    } else if (kind < 13) {
      // Ends at 0xD7FF, just below the surrogates.
      text += static_cast<char16_t>(0x100 + random.Next() % 0xD700);
    } else if (kind < 14) {
      text += static_cast<char16_t>(0xD800 + random.Next() % 0x400);
      text += static_cast<char16_t>(0xDC00 + random.Next() % 0x400);
    } else if (kind < 15) {
      text += static_cast<char16_t>(0xD800 + random.Next() % 0x800);  // alone
    } else {
      text += static_cast<char16_t>(0xE000 + random.Next() % 0x2000);
    }
  }
  return text;
}

// Only reinterprets the pointer, so OLECHAR must be 16 bits wide, and the result is valid only
// while the string lives unchanged.
const OLECHAR* Units(const std::u16string& text) { return reinterpret_cast<const OLECHAR*>(text.data()); }

TEST(Utf8, WholeTextsAsThePlainLoopWritesThem) {
  Random random{7};
  std::vector<std::u16string> texts = {u"",
                                       u"a",
                                       u"MODULE M\n",
                                       std::u16string(40000, u'x'),
                                       std::u16string(1, char16_t(0xD800)),
                                       std::u16string(1, char16_t(0xDC00)),
                                       u"\u00e9t\u00e9 \u20ac",
                                       std::u16string(u"ab") + char16_t(0xD83D)};
  for (int n = 0; n < 200; ++n) texts.push_back(RandomUtf16(random, random.Next() % (n < 150 ? 100 : 40000)));
  for (const std::u16string& text : texts) EXPECT_EQ(ToUtf8(Units(text), text.size()), PlainUtf8(text));
}

// Cut anywhere, a surrogate pair between two pieces too, the pieces give
// what the whole text gives; a high surrogate at the very end becomes U+FFFD.
TEST(Utf8, PiecesAppendAsTheWholeText) {
  Random random{11};
  for (int n = 0; n < 200; ++n) {
    std::u16string text = RandomUtf16(random, random.Next() % (n < 150 ? 200 : 30000));
    if (n % 5 == 0) text += char16_t(0xDA00);
    std::string out = "kept:";
    CUtf8Appender append(out);
    for (size_t at = 0; at < text.size();) {
      const size_t piece = std::min<size_t>(text.size() - at, random.Next() % (n % 2 == 0 ? 5 : 5000));
      append.Append(Units(text) + at, piece);
      at += piece;
    }
    append.Finish();
    EXPECT_EQ(out, "kept:" + PlainUtf8(text));
  }
  std::string out;
  CUtf8Appender append(out);
  const std::u16string pair = {char16_t(0xD83D), char16_t(0xDE00)};
  append.Append(Units(pair), 1);
  append.Append(Units(pair), 0);
  append.Append(Units(pair) + 1, 1);
  append.Finish();
  EXPECT_EQ(out, "\xF0\x9F\x98\x80");
  const std::u16string highThenA = {char16_t(0xD83D), u'a'};
  append.Append(Units(highThenA), 1);
  append.Append(Units(highThenA) + 1, 1);
  append.Finish();
  EXPECT_EQ(out,
            "\xF0\x9F\x98\x80\xEF\xBF\xBD"
            "a");
}

// A malformed sequence is one U+FFFD and the bytes after it are still read,
// a sequence cut short by the end or by another byte too.
TEST(Utf8, MalformedBytesBecomeOneReplacementEach) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"caf\xc3\xa9", u"caf\u00e9"},
      {"caf\xe9\n", u"caf\uFFFD\n"},
      {"caf\xe9", u"caf\uFFFD"},
      {"\xf0\x9f\x98", u"\uFFFD"},
      {"a\xe2\x82z", u"a\uFFFDz"},
      {"\x80x", u"\uFFFDx"},
      {"\xf8\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xf0\x9f\x98\x80!", u"\U0001F600!"},
  };
  for (const auto& c : cases) {
    const Utf16String text = FromUtf8(c.bytes);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size()), c.text) << c.bytes;
  }
}

}  // namespace
