// A module text read only by pages is served from its open file: every answer
// is the one the held text gives, across page boundaries, after a search for
// a page elsewhere, and when the file is replaced, cut shorter or edited
// while it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/DiskFile.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "tests/connection/virtual/VcTestFolder.h"

using namespace vc_test;

namespace {

constexpr const char* kUrl = "/VC1/KORVO/T_ROB1/M";
constexpr const char* kToTheEnd = "2147483647,-1";  // what a client asks for the rest of the module

// Lines of many kinds: short and empty ones, CR LF and a lone CR, lines longer
// than a page, more lines than the reader keeps starts for, no final line end.
std::string MixedText() {
  std::string text = "MODULE M\n";
  uint32_t seed = 7;
  for (int line = 0; line < 1400; ++line) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t kind = (seed >> 16) % 8;
    const std::string body(kind == 7 ? 300 + (seed >> 8) % 400 : (seed >> 8) % 40, char('a' + line % 26));
    text += body + (kind == 1 ? "\r\n" : kind == 2 ? "\r" : kind == 3 ? "\n\n" : "\n");
  }
  return text + "ENDMODULE";
}

class PagedTextTest : public ::testing::Test {
 protected:
  void Use(const std::string& text) {
    m_text = text;
    FolderLayout layout;
    layout.settings = "name VC1\nmaxMessageSize 256\n";
    layout.modules = {{"T_ROB1/M", text}};
    m_root = MakeController(m_folder, layout);
  }
  std::shared_ptr<vc::VirtualController> Open() {
    std::string error;
    std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(m_root, {}, &error);
    EXPECT_NE(controller, nullptr) << error;
    return controller;
  }
  // A controller that holds the text: every request of it is answered from memory.
  std::shared_ptr<vc::VirtualController> OpenHeld() {
    std::shared_ptr<vc::VirtualController> controller = Open();
    std::string bytes;
    EXPECT_TRUE(controller->ModuleBytes(u"T_ROB1", u"M", &bytes));
    return controller;
  }
  static vc::Answer Ask(vc::VirtualController& controller, const std::string& resource, const std::string& args) {
    return controller.Handle(vc::Request{u"Get", U16(kUrl), U16(resource), U16(args)});
  }
  static vc::Answer Page(vc::VirtualController& controller, const std::string& begin, const std::string& end) {
    return Ask(controller, "TextRange", "-BegPos " + begin + " -EndPos " + end);
  }
  fs::path Module() const { return m_root / ("T_ROB1/M" + std::string(vc::kModuleExtension)); }
  // Whether the controller still reads the module from its file rather
  // than from a text it came to hold: only the file sees a write in place.
  bool ReadsTheFile(vc::VirtualController& controller) {
    const std::string probe = "MODULE Probe\n";
    WriteBytes(Module(), probe);
    const std::string got = U8(Page(controller, "1,0", kToTheEnd).text);
    WriteBytes(Module(), m_text);
    return got.size() >= probe.size() && got.compare(got.size() - probe.size(), probe.size(), probe) == 0;
  }

  TempFolder m_folder;
  fs::path m_root;
  std::string m_text;
};

// The pages of a whole read as a client asks them: where the last one ended,
// on the next line after a line end. The text of each, and where it ended.
struct ReadPage {
  std::string answer;
  std::string text;
  std::string next;
};

// Whether a range's end is on its first line or after it.
bool Before(const std::string& begin, const std::string& end) {
  return std::stol(begin.substr(0, begin.find(','))) <= std::stol(end.substr(0, end.find(',')));
}

bool NextPage(vc::VirtualController& controller, const std::string& begin, ReadPage* page,
              const std::string& url = kUrl) {
  const vc::Answer answer =
      controller.Handle(vc::Request{u"Get", U16(url), u"TextRange", U16("-BegPos " + begin + " -EndPos " + kToTheEnd)});
  if (answer.result != vc::kOk) return false;
  page->answer = U8(answer.text);
  // -Head l,c;l,c;status;cc;text
  size_t at = page->answer.find(';');
  const size_t lastEnd = page->answer.find(';', at + 1);
  const std::string last = page->answer.substr(at + 1, lastEnd - at - 1);
  const size_t statusEnd = page->answer.find(';', lastEnd + 1);
  const bool more = page->answer.substr(lastEnd + 1, statusEnd - lastEnd - 1) == "1";
  page->text = page->answer.substr(page->answer.find(';', statusEnd + 1) + 1);
  const size_t comma = last.find(',');
  const long line = std::stol(last.substr(0, comma));
  const long col = std::stol(last.substr(comma + 1));
  page->next = !more                       ? std::string()
               : page->text.back() == '\n' ? std::to_string(line + 1) + ",0"
                                           : std::to_string(line) + "," + std::to_string(col + 1);
  return true;
}

TEST_F(PagedTextTest, AWholeReadPageByPageIsTheHeldTextsAnswers) {
  Use(MixedText());
  std::shared_ptr<vc::VirtualController> paged = Open();
  std::shared_ptr<vc::VirtualController> held = OpenHeld();
  std::string read;
  bool splitLineEnd = false;
  int pages = 0;
  for (std::string begin = "1,0"; !begin.empty(); ++pages) {
    ReadPage got, expected;
    ASSERT_TRUE(NextPage(*held, begin, &expected)) << begin;
    ASSERT_TRUE(NextPage(*paged, begin, &got)) << begin;
    ASSERT_EQ(got.answer, expected.answer) << "page from " << begin;
    splitLineEnd =
        splitLineEnd || (got.text.back() == '\r' && !got.next.empty() && m_text[read.size() + got.text.size()] == '\n');
    read += got.text;
    // Every third page a page elsewhere first: the next one is then found
    // from the line starts kept, not from where the last page ended.
    if (pages % 3 == 2) {
      EXPECT_EQ(U8(Page(*paged, "1,3", "2,-1").text), U8(Page(*held, "1,3", "2,-1").text));
    }
    begin = got.next;
  }
  EXPECT_EQ(read, m_text);
  EXPECT_GT(pages, 40);
  EXPECT_TRUE(splitLineEnd) << "no page ended between a CR and its LF";
  EXPECT_EQ(U8(Ask(*paged, "ModuleExtension", "").text), U8(Ask(*held, "ModuleExtension", "").text));
  EXPECT_TRUE(ReadsTheFile(*paged) || !vc::kOpenFilesCanBeReplaced);
}

// Ranges of every kind, each asked of a controller that has read nothing
// yet, or one that has counted the extent (and so kept every line start):
// the same answer and refusal as the held text's.
TEST_F(PagedTextTest, AnyRangeIsTheHeldTextsAnswer) {
  Use(MixedText());
  std::shared_ptr<vc::VirtualController> held = OpenHeld();
  // ENDMODULE, without a line end, is the last line: its end point is (last,9).
  const std::string last = std::to_string(std::count(m_text.begin(), m_text.end(), '\n') + 1);
  const std::string endPoint = last + ",9";
  std::vector<std::string> begins = {"0,0", "1,-1",      "1,0",    "1,8",        "1,9",
                                     "2,0", last + ",0", endPoint, last + ",10", "99999,0"};
  std::vector<std::string> ends = {kToTheEnd,
                                   "0,0",
                                   "1,-1",
                                   "1,5",
                                   "1,99",
                                   "1,-2",
                                   "3,-1",
                                   "600,2",
                                   last + ",8",
                                   last + ",-1",
                                   endPoint,
                                   last + ",10",
                                   std::to_string(std::stoi(last) + 1) + ",0"};
  // A line longer than a page, begun on and ended on.
  int longLine = 1;
  for (size_t at = 0, next = 0; (next = m_text.find('\n', at)) - at < 300; at = next + 1) ++longLine;
  for (const std::string col : {"0", "5"}) begins.push_back(std::to_string(longLine) + "," + col);
  for (const std::string col : {"30", "280"}) ends.push_back(std::to_string(longLine) + "," + col);
  // Lines on both sides of a kept line start (every 512th), near and far.
  for (int line : {2, 513, 514, 1025, 1401}) {
    for (int col : {0, 9, 350}) begins.push_back(std::to_string(line) + "," + std::to_string(col));
  }
  for (int line : {3, 514, 1300}) {
    for (int col : {-1, 30, 2000}) ends.push_back(std::to_string(line) + "," + std::to_string(col));
  }
  int asked = 0;
  for (const std::string& begin : begins) {
    for (const std::string& end : ends) {
      std::shared_ptr<vc::VirtualController> paged = Open();
      if (++asked % 2 == 0) {
        ASSERT_EQ(Ask(*paged, "ModuleExtension", "").result, vc::kOk);
      }
      const vc::Answer got = Page(*paged, begin, end);
      const vc::Answer expected = Page(*held, begin, end);
      EXPECT_EQ(got.result, expected.result) << begin << " to " << end;
      EXPECT_EQ(U8(got.text), U8(expected.text)) << begin << " to " << end;
      // A range from a character forward is the file's to answer, not the
      // held text's.
      if (expected.result == vc::kOk && begin != endPoint && Before(begin, end)) {
        EXPECT_TRUE(ReadsTheFile(*paged) || !vc::kOpenFilesCanBeReplaced) << begin << " to " << end;
      }
    }
  }
}

TEST_F(PagedTextTest, TheExtentOfTextsOfEveryEnd) {
  for (const std::string& text : {std::string(), std::string("x"), std::string("\n"), std::string("ab\r\n"),
                                  std::string("ab\r"), std::string("a\n\nlonger\r\n"), MixedText(),
                                  std::string(65535, 'a') + "\r\nb\n"}) {  // a CR LF across two reads
    Use(text);
    std::shared_ptr<vc::VirtualController> paged = Open();
    std::shared_ptr<vc::VirtualController> held = OpenHeld();
    EXPECT_EQ(U8(Ask(*paged, "ModuleExtension", "").text), U8(Ask(*held, "ModuleExtension", "").text))
        << testing::PrintToString(text.substr(0, 20));
    EXPECT_EQ(U8(Page(*paged, "1,0", kToTheEnd).text), U8(Page(*held, "1,0", kToTheEnd).text));
  }
}

// A file replaced by a rename (not through a controller) leaves the reader
// its snapshot: the pages go on in the text they began in.
TEST_F(PagedTextTest, AFileReplacedByRenameIsReadOnAsItWas) {
  Use(MixedText());
  std::shared_ptr<vc::VirtualController> paged = Open();
  ReadPage first, second;
  ASSERT_TRUE(NextPage(*paged, "1,0", &first));
  const fs::path replacement = m_root / "T_ROB1" / "new.tmp";
  WriteBytes(replacement, "MODULE M\nENDMODULE\n");
  fs::rename(replacement, Module());
  ASSERT_TRUE(NextPage(*paged, first.next, &second));
  EXPECT_EQ(first.text + second.text, m_text.substr(0, first.text.size() + second.text.size()));
}

// A file cut shorter or made longer in place under the open file is read
// again from the start: the next page is the new text's, never a page of two.
TEST_F(PagedTextTest, AFileWrittenInPlaceIsReadAgain) {
  if (!vc::kOpenFilesCanBeReplaced) GTEST_SKIP() << "the text is held here, and a write by hand is not watched for";
  for (const std::string& now : {std::string("MODULE M\nENDMODULE\n"), "MODULE M\n  x;\n" + MixedText()}) {
    Use(MixedText());
    std::shared_ptr<vc::VirtualController> paged = Open();
    ReadPage first;
    ASSERT_TRUE(NextPage(*paged, "1,0", &first));
    WriteBytes(Module(), now);  // in place: the same file, emptied and written
    std::shared_ptr<vc::VirtualController> fresh = OpenHeld();
    for (const std::string& begin : {first.next, std::string("1,0")}) {
      const vc::Answer got = Page(*paged, begin, kToTheEnd);
      const vc::Answer expected = Page(*fresh, begin, kToTheEnd);
      EXPECT_EQ(got.result, expected.result) << begin;
      EXPECT_EQ(U8(got.text), U8(expected.text)) << begin;
    }
  }
}

// An edit by another controller raises the folder's generation: the reader
// reads the folder again and its next page is the new text's, with its count.
TEST_F(PagedTextTest, AfterAnotherControllersEditThePagesAreTheNewTexts) {
  Use(MixedText());
  std::shared_ptr<vc::VirtualController> paged = Open();
  std::shared_ptr<vc::VirtualController> writer = Open();
  ReadPage first, again;
  ASSERT_TRUE(NextPage(*paged, "1,0", &first));
  const vc::Answer edit = writer->Handle(
      vc::Request{u"Set", U16(kUrl), u"TextRange", u"-InsMode Before -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 2 x\n"});
  ASSERT_EQ(edit.result, vc::kOk) << U8(edit.text);
  ASSERT_TRUE(NextPage(*paged, "1,0", &again));
  EXPECT_EQ(again.text, ("x\n" + m_text).substr(0, again.text.size()));
  // More to come (1), and the count of the edit (1).
  EXPECT_NE(again.answer.find(";1;1;x\n"), std::string::npos) << again.answer;
}

#ifdef __linux__
size_t OpenFiles() {
  return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Reading every module of a large folder keeps a few of their files open,
// not one a module; a module whose file was closed reads on from it again.
TEST_F(PagedTextTest, AFewModuleFilesStayOpen) {
  FolderLayout layout;
  layout.settings = "name VC1\nmaxMessageSize 256\n";
  const std::string text = MixedText();
  constexpr int kModules = 40;
  for (int i = 0; i < kModules; ++i) layout.modules["T_ROB1/M" + std::to_string(i)] = text;
  m_root = MakeController(m_folder, layout);
  std::shared_ptr<vc::VirtualController> paged = Open();
  const size_t before = OpenFiles();
  std::vector<ReadPage> firsts(kModules);
  for (int i = 0; i < kModules; ++i) {
    ASSERT_TRUE(NextPage(*paged, "1,0", &firsts[i], "/VC1/KORVO/T_ROB1/M" + std::to_string(i)));
  }
  EXPECT_LE(OpenFiles(), before + vc::VirtualController::kMostPaged);
  for (int i = 0; i < kModules; ++i) {
    ReadPage second;
    ASSERT_TRUE(NextPage(*paged, firsts[i].next, &second, "/VC1/KORVO/T_ROB1/M" + std::to_string(i)));
    EXPECT_EQ(firsts[i].text + second.text, text.substr(0, firsts[i].text.size() + second.text.size())) << i;
  }
}
#endif

}  // namespace
