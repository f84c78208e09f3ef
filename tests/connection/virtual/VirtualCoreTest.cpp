// The virtual controller's core: its answers to the text resources, its
// refusal of every malformed request, its replay table and its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "connection/virtual/core/FileStore.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/VirtualController.h"
#include "tests/connection/virtual/VcTestFolder.h"

using namespace vc_test;

namespace {

// The parts are the controller name, a fixed KORVO segment, the task and the module. The bad-URL
// rows vary one part at a time: another controller, task or module name gives kNoModule, while a
// wrong segment or a wrong number of parts gives kBadRequest.
constexpr const char* kUrl = "/VC1/KORVO/T_ROB1/M";

// Each case gets a controller on a fresh folder from SetUp, talks to it through Ask, and compares
// the module's bytes through Module. Cases that need other files call Open again with their own
// layout. Cases that check what was persisted call Reopen, which drops the controller and loads
// the same folder again, so that only what reached the disk can answer.
class CoreTest : public ::testing::Test {
 protected:
  // The default layout is opened for every case, so a case that calls Open(layout) itself is
  // already working in its second folder.
  void SetUp() override { Open(); }

  // Each time a new folder, so that every case starts from its own files.
  void Open(const FolderLayout& layout = FolderLayout()) {
    // The counter goes up before its use, so the folders are ctl1, ctl2 and so on under one
    // temporary folder. Root moves to the new one, and Reopen then follows root.
    root = MakeController(folder, layout, "ctl" + std::to_string(++opened));
    Reopen();
  }
  // Files and root stay as they are. The buffer and any text held in memory go with the old
  // controller, so a check made after this call sees the persisted state.
  void Reopen() {
    std::string error;
    // The old controller is let go first. With the assignment alone, the new one would open the
    // folder while the old one still held it.
    controller.reset();
    controller = vc::VirtualController::Open(root, vc::OpenOptions(), &error);
    // A fatal failure here leaves only this helper. In SetUp gtest then skips the case, but a case
    // that called Open or Reopen itself runs on with a null controller.
    ASSERT_NE(controller, nullptr) << error;
  }

  // Takes and hands over UTF-8 test strings as UTF-16, which is what the controller speaks. The
  // defaults fit a request without arguments on module M.
  vc::Answer Ask(const std::string& verb, const std::string& resource, const std::string& args = "",
                 const std::string& url = kUrl) {
    // The fields of Request are in the order verb, URL, resource, arguments, unlike the parameters
    // of Ask. All four are strings of one type, so a swap would compile.
    return controller->Handle(vc::Request{U16(verb), U16(url), U16(resource), U16(args)});
  }
  std::string Module(const char* task = "T_ROB1", const char* name = "M") {
    std::string bytes;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns a string. After a failure the case goes on with whatever bytes holds.
    EXPECT_TRUE(controller->ModuleBytes(U16(task), U16(name), &bytes));
    return bytes;
  }

  // Declared before the controller, and members are destroyed in reverse order, so the controller
  // is gone before the folder it works in.
  TempFolder folder;
  int opened = 0;
  fs::path root;
  std::shared_ptr<vc::VirtualController> controller;
};

// One row of a table of requests: what is asked, and the result and whole text expected back. The
// text is compared in full, so header, change count and line ends all have to match.
struct Exchange {
  const char* verb;
  const char* resource;
  const char* args;
  int32_t result;
  std::string text;
};

// Requests that read: answered exactly so, in any order, changing nothing.
TEST_F(CoreTest, ReadRequestsAnswerInTheirGrammar) {
  const std::vector<Exchange> table = {
      {"Get", "ModInfo", "", vc::kOk, "000000"},
      {"Get", "ModuleExtension", "", vc::kOk, "4,12 -CC 0"},
      {"Get", "ChangeCount", "", vc::kOk, "-CC 0"},
      {"GET", "ChangeCount", " ", vc::kOk, "-CC 0"},  // verbs in any case, blank arguments
      {"Get", "SyncPersStatus", "", vc::kOk, "-Status 0"},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1,5", vc::kOk, "-Head 1,0;1,5;0;0;MODULE"},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1,8", vc::kOk, "-Head 1,0;1,8;0;0;MODULE M\n"},
      {"Get", "TextRange", "-BegPos 2,7 -EndPos 3,3", vc::kOk, "-Head 2,7;3,3;0;0;\"hi\";\n  a "},
      // past its line: to the line's end; past the module: to its end
      {"Get", "TextRange", "-BegPos 1,7 -EndPos 1,99", vc::kOk, "-Head 1,7;1,8;0;0;M\n"},
      {"Get", "TextRange", "-BegPos 4,0 -EndPos 4,9", vc::kOk, "-Head 4,0;4,9;2;0;ENDMODULE\n"},
      {"Get", "TextRange", "-BegPos 4,3 -EndPos 99,0", vc::kOk, "-Head 4,3;4,9;2;0;MODULE\n"},
      {"Get", "TextRange", "-BegPos 3,2 -EndPos 3,1", vc::kOk, "-Head 3,2;3,1;0;0;"},
      {"Get", "TextRange", "-BegPos 5,0 -EndPos 5,-1", vc::kOk, "-Head 5,0;5,-1;2;0;"},
      {"Get", "SearchText", "-BegPos 1,0 -Text \"a :=\"", vc::kOk, "3,2 -CC 0"},
      {"Get", "SearchText", "-BegPos 2,7 -Text \"\"hi\"\"", vc::kOk, "2,7 -CC 0"},  // quotes inside stand as they are
      {"Get", "SearchText", "-BegPos 1,0 -Text \"\n  a\"", vc::kOk, "2,12 -CC 0"},
      {"Get", "Text", "", vc::kOk, "-CC 0 -Text;" + kModuleM},
  };
  // The second pass sends the same requests to the same controller. An answer that depended on
  // what had been read before, or a read that raised the count, would differ here.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Exchange& row : table) {
      const vc::Answer answer = Ask(row.verb, row.resource, row.args);
      EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args;
      EXPECT_EQ(U8(answer.text), row.text) << row.resource << " " << row.args;
    }
  }
  EXPECT_EQ(Module(), kModuleM);
}

// Every malformed or impossible request: a negative result and a text that
// says what was wrong; the module, its count and the buffer stay as they were.
TEST_F(CoreTest, BadRequestsAreRefusedAndChangeNothing) {
  // The URL comes last and has a default, so only the rows about URLs name one.
  struct Bad {
    const char* verb;
    const char* resource;
    // A std::string, unlike its neighbours, because one row carries a NUL byte inside the
    // arguments and is built with an explicit length of 24: 23 visible characters and the NUL. A C
    // string would end before it and make the request valid.
    std::string args;
    int32_t result;
    const char* url = kUrl;
  };
  // The valid beginning of an edit at 1,0. The TextRange rows add a faulty -Text part to it.
  // PasteFromBuffer takes it as it stands, since its text comes from the buffer, and refuses an
  // added -Text.
  const char* edit = "-InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Try";
  // A request that cannot be parsed gives kBadRequest, and one that parses but names a place the
  // module lacks gives kOutOfRange. The numbers mark that border: 2147483648 is one more than a
  // 32-bit signed integer holds and is refused as malformed, while -2147483648 still fits and is
  // only out of range. The count after -Text must equal the characters that follow, so "5 ab" and
  // "1 ab" both fail.
  const std::vector<Bad> table = {
      {"Get", "ModInfo", "x", vc::kBadRequest},
      {"Get", "ChangeCount", "-CC 3", vc::kBadRequest},
      {"Set", "SyncPers", "now", vc::kBadRequest},
      {"Get", "Text", "-Text;", vc::kBadRequest},
      // ranges that do not parse
      {"Get", "TextRange", "", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos 1,0", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1,x", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1,0 and more", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos 4294967297,0 -EndPos 1,0", vc::kBadRequest},  // would wrap to 1
      {"Get", "TextRange", "-BegPos 2147483648,0 -EndPos 1,0", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos +1,0 -EndPos 1,0", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos 1, 0 -EndPos 1,0", vc::kBadRequest},
      {"Get", "TextRange", "-BegPos1,0 -EndPos 1,0", vc::kBadRequest},
      {"Get", "TextRange", "-begpos 1,0 -EndPos 1,0", vc::kBadRequest},
      {"Get", "TextRange", std::string("-BegPos 1,0 -EndPos 1,0\0", 24), vc::kBadRequest},
      // ranges outside the module
      {"Get", "TextRange", "-BegPos 0,0 -EndPos 1,0", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos 1,-1 -EndPos 1,0", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos 1,9 -EndPos 1,9", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos 6,0 -EndPos 6,0", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos -2147483648,-2147483648 -EndPos 1,0", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos 2,0 -EndPos 1,3", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 0,0", vc::kOutOfRange},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1,-2", vc::kOutOfRange},
      // edits that do not parse
      {"Set", "TextRange", "-InsMode Sideways -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 1 x", vc::kBadRequest},
      {"Set", "TextRange", "-InsMode Replace -BegPos 1,0 -EndPos 1,0 -QMode Maybe -Text 1 x", vc::kBadRequest},
      {"Set", "TextRange", "-InsMode Replace -BegPos 1,0 -EndPos 1,0 -Text 1 x", vc::kBadRequest},
      {"Set", "TextRange", std::string(edit), vc::kBadRequest},
      {"Set", "TextRange", std::string(edit) + " -Text 5 ab", vc::kBadRequest},  // the count says more than came
      {"Set", "TextRange", std::string(edit) + " -Text 1 ab", vc::kBadRequest},
      {"Set", "TextRange", std::string(edit) + " -Text -1 ", vc::kBadRequest},
      {"Set", "TextRange", std::string(edit) + " -Text 2ab", vc::kBadRequest},
      {"Set", "TextRange", std::string(edit) + " -Text x ab", vc::kBadRequest},
#ifndef _WIN32  // on Windows, the euro sign is byte 0x80 of the usual code page
      {"Set", "TextRange", std::string(edit) + " -Text 1 \xE2\x82\xAC", vc::kNotLatin1},
#endif
      {"Set", "TextRange", std::string(edit) + " -Text 1 \xE2\x86\x92", vc::kNotLatin1},  // no code page has the arrow
      {"Set", "TextRange", "-InsMode Replace -BegPos 9,0 -EndPos 9,0 -QMode Try -Text 1 x", vc::kOutOfRange},
      {"Set", "TextRange", "-InsMode After -BegPos 2,0 -EndPos 1,0 -QMode Try -Text 1 x", vc::kOutOfRange},
      {"Set", "TextRange", "-InsMode Replace -BegPos 5,0 -EndPos 5,0 -QMode Try -Text 1 x", vc::kOutOfRange},
      {"Set", "PasteFromBuffer", std::string(edit) + " -Text 1 x", vc::kBadRequest},
      {"Set", "PasteFromBuffer", edit, vc::kBufferEmpty},
      // search
      {"Get", "SearchText", "-BegPos 1,0 -Text hi", vc::kBadRequest},
      {"Get", "SearchText", "-BegPos 1,0 -Text \"hi", vc::kBadRequest},
      {"Get", "SearchText", "-BegPos 1,0 -Text \"", vc::kBadRequest},
      {"Get", "SearchText", "-BegPos 1,0 -Text \"\"", vc::kBadRequest},
      {"Get", "SearchText", "-BegPos 1,0", vc::kBadRequest},
      {"Get", "SearchText", "-BegPos 7,0 -Text \"hi\"", vc::kOutOfRange},
      {"Get", "SearchText", "-BegPos 2,8 -Text \"\"hi\"\"", vc::kNotFound},
      {"Get", "SearchText", "-BegPos 1,0 -Text \"\xE2\x82\xAC\"", vc::kNotFound},
      // the edit buffer and the file store
      {"Set", "CopyToBuffer", "-BegPos 1,0", vc::kBadRequest},
      {"Set", "CopyToBuffer", "-BegPos 1,0 -EndPos 9,0", vc::kOutOfRange},
      {"SET", "CopyFileToBuffer", "", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/nothere.txt", vc::kNoFile},
      {"SET", "CopyFileToBuffer", "(TEMP$)/1A2B3C4D", vc::kNoFile},
      {"SET", "CopyFileToBuffer", "../state.txt", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/home/../../controller.txt", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "(TEMP$)/../controller.txt", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "(TEMP$)/", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "(TEMP$)/a/b", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "C:\\Windows\\win.ini", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "C:/Windows/win.ini", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "//server/share", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/home//buf.txt", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/home/CON", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/home/nul.txt", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/home/buf.", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "/home/.hidden", vc::kBadRequest},
      {"SET", "CopyFileToBuffer", "\"/home/buf.txt\"", vc::kBadRequest},
      {"Set", "Text", "", vc::kBadRequest},
      {"Set", "Text", "-FilePath (TEMP$)/1A2B3C4D", vc::kBadRequest},
      {"Set", "Text", "-FilePath \"\"", vc::kBadRequest},
      {"Set", "Text", "-FilePath \"(TEMP$)/1A2B3C4D", vc::kBadRequest},
      {"Set", "Text", "-FilePath \"(TEMP$)/1A2B3C4D\" x", vc::kBadRequest},
      {"Set", "Text", "-FilePath \"(TEMP$)/1A2B3C4D\"", vc::kNoFile},
      {"Set", "Text", "-FilePath \"../T_ROB2/Other.txt\"", vc::kBadRequest},
      // URLs
      {"Get", "ChangeCount", "", vc::kNoModule, "/VC2/KORVO/T_ROB1/M"},
      {"Get", "ChangeCount", "", vc::kNoModule, "/VC1/KORVO/T_ROB9/M"},
      {"Get", "ChangeCount", "", vc::kNoModule, "/VC1/KORVO/T_ROB1/N"},
      {"Get", "ChangeCount", "", vc::kNoModule, "/VC1/KORVO/T_ROB1/m"},
      {"Get", "ChangeCount", "", vc::kBadRequest, ""},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/korvo/T_ROB1/M"},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/KORVO/T_ROB1/M/extra"},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/KORVO/T_ROB1"},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/KORVO/../M"},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/KORVO/T_ROB1/.."},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/KORVO/T_ROB1/M.txt"},
      {"Get", "ChangeCount", "", vc::kBadRequest, "/VC1/KORVO/T_ROB1/CON"},
      {"Get", "ChangeCount", "", vc::kBadRequest, "VC1/KORVO/T_ROB1/M"},
      // neither served nor recorded
      {"Set", "Modpos", "-BegPos 1,0 -EndPos 1,5", vc::kNoAnswer},
      {"Set", "ModInfo", "", vc::kNoAnswer},
      {"Put", "Text", "", vc::kNoAnswer},
  };
  // The rows share one controller and are not separated by Open. A refused request that still
  // changed the module, the count or the buffer would show in a later row or in the checks after
  // the loop.
  for (const Bad& row : table) {
    const vc::Answer answer = Ask(row.verb, row.resource, row.args, row.url);
    EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args << " on " << row.url << ": "
                                         << U8(answer.text);
    // The reason is required as well as the code, since the text is what tells a client which part
    // of the request was wrong.
    EXPECT_FALSE(answer.text.empty()) << row.resource << " " << row.args;
  }
  EXPECT_EQ(Module(), kModuleM);
  EXPECT_EQ(U8(Ask("Get", "ChangeCount").text), "-CC 0");
  // Still empty after the refused CopyToBuffer and CopyFileToBuffer rows, so none of them put
  // anything into the buffer.
  EXPECT_EQ(Ask("Set", "PasteFromBuffer", edit).result, vc::kBufferEmpty);
  EXPECT_TRUE(TemporaryFiles(root).empty());
}

TEST_F(CoreTest, RefusalsSayWhatWasNotFound) {
  // The message repeats verb, resource, arguments and URL, which together are what an entry of the
  // replay table would have to match.
  const vc::Answer missing = Ask("Set", "Modpos", "-BegPos 12,5 -EndPos 12,6");
  EXPECT_EQ(U8(missing.text),
            "no answer for Set Modpos \"-BegPos 12,5 -EndPos 12,6\" on /VC1/KORVO/T_ROB1/M: the virtual controller "
            "does not serve it and its replay table has no entry for it");
  // Four lines that all end in LF put the end point at 5,0, one line beyond the last. The message
  // gives both numbers so that the caller can correct the range.
  const vc::Answer range = Ask("Get", "TextRange", "-BegPos 9,0 -EndPos 9,1");
  EXPECT_EQ(U8(range.text),
            "TextRange: the range begins at 9,0, outside the module; the module has 4 lines and ends at 5,0");
  // A position such as 5,0 can begin a range but cannot end a Replace, because an end names the
  // last character taken and no character stands there. The message therefore differs from the one
  // for a position outside the module.
  const vc::Answer endPoint = Ask("Set", "TextRange", "-InsMode Replace -BegPos 4,0 -EndPos 5,0 -QMode Try -Text 1 x");
  EXPECT_EQ(U8(endPoint.text),
            "TextRange: the range ends at 5,0, the module's end point, which is no character it can end at; the "
            "module has 4 lines and ends at 5,0");
  // This local answer hides the fixture's controller member up to the end of the test. Ask uses
  // the member and is not affected.
  const vc::Answer controller = Ask("Get", "ChangeCount", "", "/OTHER/KORVO/T_ROB1/M");
  EXPECT_EQ(U8(controller.text), "no controller \"OTHER\" here; this folder holds controller VC1");
  const vc::Answer malformed = Ask("Get", "TextRange", "-BegPos x");
  EXPECT_EQ(U8(malformed.text),
            "TextRange: malformed argument string \"-BegPos x\", expected -BegPos line,col -EndPos line,col");
}

// Each edit from the same module, with what the module reads afterwards.
TEST_F(CoreTest, EditsApplyEveryModeAndRaiseTheCount) {
  struct Edit {
    const char* resource;
    std::string args;
    std::string after;
  };
  const std::string head = "MODULE M\n  s := \"hi\";\n";
  // Replace swaps the range for the text, Before inserts at its begin, After inserts behind its
  // last character: X after 3,2 to 3,7 lands between the 2 and the semicolon. With the empty range
  // 3,2 to 3,1 After inserts at 3,2, as nothing precedes the insert. A range ending at 3,9 takes
  // the LF along and so removes the line. At 5,0 to 5,0 Before is accepted though Replace is
  // refused, because an insert takes no character out.
  const std::vector<Edit> table = {
      {"TextRange", "-InsMode Replace -BegPos 3,2 -EndPos 3,2 -QMode Try -Text 1 b", head + "  b := 2;\nENDMODULE\n"},
      {"TextRange", "-InsMode Replace -BegPos 3,2 -EndPos 3,1 -QMode Force -Text 2 xy",
       head + "  xya := 2;\nENDMODULE\n"},
      {"TextRange", "-InsMode Before -BegPos 3,2 -EndPos 3,7 -QMode Try -Text 1 X", head + "  Xa := 2;\nENDMODULE\n"},
      {"TextRange", "-InsMode After -BegPos 3,2 -EndPos 3,7 -QMode Force -Text 1 X", head + "  a := 2X;\nENDMODULE\n"},
      {"TextRange", "-InsMode After -BegPos 3,2 -EndPos 3,1 -QMode Try -Text 1 X", head + "  Xa := 2;\nENDMODULE\n"},
      {"TextRange", "-InsMode Replace -BegPos 3,0 -EndPos 3,9 -QMode Try -Text 0 ", head + "ENDMODULE\n"},
      {"TextRange", "-InsMode Replace -BegPos 3,0 -EndPos 3,9 -QMode Try -Text 0", head + "ENDMODULE\n"},
      {"TextRange", "-InsMode Replace -BegPos 2,0 -EndPos 3,9 -QMode Try -Text 6   b;\n\n",
       "MODULE M\n  b;\n\nENDMODULE\n"},
      {"TextRange", "-InsMode Replace -BegPos 1,0 -EndPos 1,-1 -QMode Try -Text 3 !\r\n", "!\r\n" + kModuleM},
      {"TextRange", "-InsMode Replace -BegPos 5,0 -EndPos 5,-1 -QMode Try -Text 2 !\n", kModuleM + "!\n"},
      {"TextRange", "-InsMode Before -BegPos 5,0 -EndPos 5,-1 -QMode Try -Text 1 \xC3\xA9",
       kModuleM + "\xE9"},  // é, one byte in the module
      {"TextRange", "-InsMode Replace -BegPos 1,0 -EndPos 4,9 -QMode Try -Text 0 ", ""},
      // before the end point, named as the whole range (as coclasses 5 on send an insert)
      {"TextRange", "-InsMode Before -BegPos 5,0 -EndPos 5,0 -QMode Try -Text 4 tail", kModuleM + "tail"},
  };
  for (const Edit& row : table) {
    // A new folder for each row, so every edit starts from the same text and its count is 1,
    // whatever the rows before it did.
    Open();
    const vc::Answer answer = Ask("Set", row.resource, row.args);
    EXPECT_EQ(answer.result, vc::kOk) << row.args << ": " << U8(answer.text);
    EXPECT_EQ(U8(answer.text), "-CC 1") << row.args;
    EXPECT_EQ(Module(), row.after) << row.args;
    // Read back by a controller that opens the folder afresh.
    Reopen();
    EXPECT_EQ(Module(), row.after) << row.args;
    EXPECT_EQ(U8(Ask("Get", "ChangeCount").text), "-CC 1") << row.args;
    EXPECT_TRUE(TemporaryFiles(root).empty());
  }
}

// Device names are refused as what they are, whatever their case or extension.
TEST_F(CoreTest, DeviceNamesAreRefusedAsDeviceNames) {
  // The names come as module and as task, in mixed case, and once with an extension. The code
  // alone would not prove the rule, since other malformed URLs give kBadRequest too, so the text
  // is checked as well.
  for (const char* url :
       {"/VC1/KORVO/T_ROB1/Nul", "/VC1/KORVO/T_ROB1/CON", "/VC1/KORVO/T_ROB1/prn", "/VC1/KORVO/T_ROB1/Aux",
        "/VC1/KORVO/T_ROB1/com1", "/VC1/KORVO/T_ROB1/LPT9", "/VC1/KORVO/nul/M", "/VC1/KORVO/T_ROB1/nul.txt"}) {
    const vc::Answer answer = Ask("Get", "ChangeCount", "", url);
    EXPECT_EQ(answer.result, vc::kBadRequest) << url;
    EXPECT_NE(U8(answer.text).find("is a reserved device name"), std::string::npos) << url << ": " << U8(answer.text);
  }
  // Only the whole name is reserved. CONSOLE begins with CON but is an ordinary name, and the
  // answer is merely that no such module exists.
  EXPECT_EQ(Ask("Get", "ChangeCount", "", "/VC1/KORVO/T_ROB1/CONSOLE").result, vc::kNoModule);
}

// Edits that put nothing in and take nothing out are no edits: no count, no
// sync status, nothing written.
TEST_F(CoreTest, EmptyInsertsChangeNothing) {
  // Each mode occurs with a count of 0. The Replace row needs the empty range 2,3 to 2,2, since a
  // Replace of a real range with nothing would delete text and count as an edit.
  for (const char* args : {"-InsMode Before -BegPos 2,3 -EndPos 2,3 -QMode Try -Text 0 ",
                           "-InsMode After -BegPos 2,3 -EndPos 2,5 -QMode Force -Text 0",
                           "-InsMode Replace -BegPos 2,3 -EndPos 2,2 -QMode Try -Text 0 ",
                           "-InsMode Before -BegPos 5,0 -EndPos 5,0 -QMode Try -Text 0 "}) {
    const vc::Answer answer = Ask("Set", "TextRange", args);
    EXPECT_EQ(answer.result, vc::kOk) << args << ": " << U8(answer.text);
    EXPECT_EQ(U8(answer.text), "-CC 0") << args;
  }
  // An end one column before the begin copies zero characters and is accepted. The buffer then
  // holds an empty text, which differs from holding nothing: the paste below answers with the
  // count and not with kBufferEmpty.
  ASSERT_EQ(Ask("Set", "CopyToBuffer", "-BegPos 2,3 -EndPos 2,2").result, vc::kOk);  // an empty copy
  EXPECT_EQ(U8(Ask("Set", "PasteFromBuffer", "-InsMode After -BegPos 1,0 -EndPos 1,3 -QMode Try").text), "-CC 0");
  EXPECT_EQ(U8(Ask("Get", "SyncPersStatus").text), "-Status 0");
  EXPECT_EQ(Module(), kModuleM);
  // The fixture's folder starts without a state file, and an edit that changes nothing must not
  // create one.
  EXPECT_FALSE(fs::exists(root / vc::kStateFile));
}

// The empty module has one point, (1,0): it is read, searched and edited there.
TEST_F(CoreTest, TheEmptyModuleIsServed) {
  FolderLayout layout;
  // Replaces the layout's list of modules, so this folder holds M alone, with zero bytes.
  layout.modules = {{"T_ROB1/M", ""}};
  Open(layout);
  // No lines and no longest line make the extent 0,0. Ends at 0,0 and at 99,0 are both brought
  // back to 1,-1, the empty range at 1,0, with status 2 because the module's end is reached. A
  // begin at 1,1 is refused, since 1,0 is the only point.
  const std::vector<Exchange> reads = {
      {"Get", "ModuleExtension", "", vc::kOk, "0,0 -CC 0"},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 0,0", vc::kOk, "-Head 1,0;1,-1;2;0;"},  // to its extent's end
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 1,-1", vc::kOk, "-Head 1,0;1,-1;2;0;"},
      {"Get", "TextRange", "-BegPos 1,0 -EndPos 99,0", vc::kOk, "-Head 1,0;1,-1;2;0;"},
      {"Get", "Text", "", vc::kOk, "-CC 0 -Text;"},
      {"Get", "SearchText", "-BegPos 1,0 -Text \"x\"", vc::kNotFound, ""},
      {"Get", "TextRange", "-BegPos 1,1 -EndPos 1,0", vc::kOutOfRange, ""},
  };
  for (const Exchange& row : reads) {
    const vc::Answer answer = Ask(row.verb, row.resource, row.args);
    EXPECT_EQ(answer.result, row.result) << row.resource << " " << row.args << ": " << U8(answer.text);
    // Only accepted requests have their text compared. For the refused ones the table leaves the
    // text empty, which is not what is expected back.
    if (row.result == vc::kOk) {
      EXPECT_EQ(U8(answer.text), row.text) << row.resource << " " << row.args;
    }
  }
  // An insert as every coclass sends it.
  for (const char* args : {"-InsMode Before -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 2 x\n",
                           "-InsMode Replace -BegPos 1,0 -EndPos 1,-1 -QMode Try -Text 2 x\n"}) {
    // Both forms of the insert have to meet an empty module. Without a new folder the second one
    // would find the x of the first and answer with count 2.
    Open(layout);
    EXPECT_EQ(U8(Ask("Set", "TextRange", args).text), "-CC 1") << args;
    EXPECT_EQ(Module(), "x\n") << args;
  }
}

TEST_F(CoreTest, SyncStatusFollowsEditsAndSyncs) {
  EXPECT_EQ(U8(Ask("Get", "SyncPersStatus").text), "-Status 0");
  ASSERT_EQ(Ask("Set", "TextRange", "-InsMode Replace -BegPos 3,7 -EndPos 3,7 -QMode Try -Text 1 5").result, vc::kOk);
  EXPECT_EQ(U8(Ask("Get", "SyncPersStatus").text), "-Status 1");
  // The status has to outlast the controller, both here while it is 1 and below after the sync has
  // set it back to 0.
  Reopen();
  EXPECT_EQ(U8(Ask("Get", "SyncPersStatus").text), "-Status 1");
  EXPECT_EQ(U8(Ask("Set", "SyncPers").text), "-CC 1");  // changes no text, so no count
  EXPECT_EQ(U8(Ask("Get", "SyncPersStatus").text), "-Status 0");
  Reopen();
  EXPECT_EQ(U8(Ask("Get", "SyncPersStatus").text), "-Status 0");
  EXPECT_EQ(U8(Ask("Get", "ChangeCount").text), "-CC 1");
}

TEST_F(CoreTest, EveryEditCountsOnce) {
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(Ask("Set", "TextRange", "-InsMode Before -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 1 x").result, vc::kOk);
  }
  EXPECT_EQ(U8(Ask("Get", "ModuleExtension").text), "4,12 -CC 3");
  // Other modules keep their own count.
  EXPECT_EQ(U8(Ask("Get", "ChangeCount", "", "/VC1/KORVO/T_ROB2/Other").text), "-CC 0");
}

TEST_F(CoreTest, BufferCopiesAndPastes) {
  ASSERT_EQ(U8(Ask("Set", "CopyToBuffer", "-BegPos 2,0 -EndPos 2,12").text), "-CC 0");
  const vc::Answer pasted = Ask("Set", "PasteFromBuffer", "-InsMode Replace -BegPos 4,0 -EndPos 4,-1 -QMode Try");
  EXPECT_EQ(U8(pasted.text), "-CC 1");
  EXPECT_EQ(Module(), "MODULE M\n  s := \"hi\";\n  a := 2;\n  s := \"hi\";\nENDMODULE\n");
  // The buffer is the controller's: it pastes into another module too.
  ASSERT_EQ(
      Ask("Set", "PasteFromBuffer", "-InsMode After -BegPos 1,0 -EndPos 1,12 -QMode Force", "/VC1/KORVO/T_ROB2/Other")
          .result,
      vc::kOk);
  EXPECT_EQ(Module("T_ROB2", "Other"), "MODULE Other\n  s := \"hi\";\nENDMODULE\n");

  WriteBytes(root / vc::kFilesFolder / "home" / "snippet.txt", "  b := 3;\n");
  // Filling the buffer from a file replaces the line copied earlier: the paste that follows gives
  // "  b := 3;" and nothing of the old text.
  ASSERT_EQ(Ask("SET", "CopyFileToBuffer", "/home/snippet.txt").result, vc::kOk);
  ASSERT_EQ(Ask("Set", "PasteFromBuffer", "-InsMode Replace -BegPos 3,0 -EndPos 3,9 -QMode Try").result, vc::kOk);
  EXPECT_EQ(Module(), "MODULE M\n  s := \"hi\";\n  b := 3;\n  s := \"hi\";\nENDMODULE\n");
}

// A range larger than an answer comes in pieces that join to the module.
TEST_F(CoreTest, LongRangesArriveInPieces) {
  // Forty lines of about 25 bytes make roughly 1000 bytes, several times the message size set
  // below, so the range cannot come in one answer.
  std::string big;
  for (int i = 0; i < 40; ++i) big += "  VAR num value" + std::to_string(i) + " := " + std::to_string(i * 7) + ";\n";
  FolderLayout layout;
  // 256 is the smallest size the settings accept; the table of faulty folders has 10 refused.
  layout.settings = "name VC1\nmaxMessageSize 256\n";
  layout.modules = {{"T_ROB1/M", big}};
  Open(layout);

  std::string joined;
  vc::Pos next{1, 0};
  // The bound only keeps a controller that never reports the end from looping for ever. A handful
  // of pieces is enough here.
  for (int piece = 0; piece < 100; ++piece) {
    // The end lies far beyond the module and is the same for every piece. The controller cuts the
    // range to what fits and says in the header where the piece really ended.
    const vc::Answer answer =
        Ask("Get", "TextRange",
            "-BegPos " + std::to_string(next.line) + "," + std::to_string(next.col) + " -EndPos 9999,0");
    ASSERT_EQ(answer.result, vc::kOk) << U8(answer.text);
    // The limit covers the whole answer, header included, and is counted in UTF-16 units, before
    // the conversion to UTF-8.
    ASSERT_LT(answer.text.size(), 256u);
    const std::string text = U8(answer.text);
    int line0, col0, line1, col1, status;
    unsigned count;
    int header = 0;
    // The %n stores how many characters the header took and is not counted in sscanf's return
    // value, so six conversions are expected although seven pointers are passed. The text begins
    // right at that offset.
    ASSERT_EQ(
        std::sscanf(text.c_str(), "-Head %d,%d;%d,%d;%d;%u;%n", &line0, &col0, &line1, &col1, &status, &count, &header),
        6);
    joined += text.substr(static_cast<size_t>(header));
    if (status == 2) break;
    ASSERT_EQ(status, 1);
    // The next piece begins after the last character of this one.
    next = joined.back() == '\n' ? vc::Pos{line1 + 1, 0} : vc::Pos{line1, col1 + 1};
  }
  EXPECT_EQ(joined, big);
}

TEST_F(CoreTest, WholeTextGoesThroughTheFileStoreWhenLarge) {
  // 200,001 bytes with the LF, far too large for one answer, so the controller puts the text into
  // a transfer file and answers with its path.
  std::string big(200000, 'x');
  big += "\n";
  FolderLayout layout;
  layout.modules = {{"T_ROB1/M", big}};
  Open(layout);
  const std::string answer = U8(Ask("Get", "Text").text);
  ASSERT_EQ(answer.rfind("-CC 0 -FilePath \"(TEMP$)/", 0), 0u) << answer;
  // Compared by length only, because the eight characters of the file name are the controller's
  // choice. The digits here merely hold their place.
  ASSERT_EQ(answer.size(), std::string("-CC 0 -FilePath \"(TEMP$)/12345678\"").size()) << answer;
  // The text up to and including the opening quote is 17 characters long. Taking 18 off the size
  // leaves out the closing quote too: of 34 characters the path is 16.
  const std::string path = answer.substr(17, answer.size() - 18);

  const fs::path local = folder.Path() / "downloaded";
  // Longer than the 200,001 bytes to come. If the download did not cut the file, the last y
  // characters would remain behind the text.
  WriteBytes(local, std::string(300000, 'y'));  // emptied first
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  const vc::TransferOutcome got =
      controller->GetFile(U16(path), local, [&](uint64_t done, uint64_t total) { progress.emplace_back(done, total); });
  ASSERT_EQ(got.result, vc::kOk) << U8(got.message);
  EXPECT_EQ(ReadBytes(local), big);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), std::make_pair(uint64_t(0), uint64_t(big.size())));
  EXPECT_EQ(progress.back(), std::make_pair(uint64_t(big.size()), uint64_t(big.size())));
  // 200,001 bytes are three full pieces of 65,536 and a rest of 3,393, so four calls follow the
  // first one, which reports 0 before anything is copied.
  EXPECT_EQ(progress.size(), 5u) << "after every piece of 64 KiB";
  // Reading a transfer file does not delete it; the client does so when it is done. The second
  // removal finds nothing and says so.
  EXPECT_EQ(controller->RemoveFile(U16(path)).result, vc::kOk);
  EXPECT_EQ(controller->RemoveFile(U16(path)).result, vc::kNoFile);
}

TEST_F(CoreTest, WholeTextIsReplacedFromAnUploadedFile) {
  const fs::path local = folder.Path() / "upload";
  // The file holds Latin-1, one byte E9 for each é. The module keeps these bytes as they are,
  // while the answer to Get Text below gives the same letters as characters, two bytes each once
  // turned into UTF-8.
  const std::string text = "MODULE M\n  \xE9t\xE9 := 1;\nENDMODULE\n";
  WriteBytes(local, text);
  // A default-made Progress holds no callback, so a transfer has to work without anyone listening.
  ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000BEEF", vc::Progress()).result, vc::kOk);
  const vc::Answer answer = Ask("Set", "Text", "-FilePath \"(TEMP$)/0000BEEF\"");
  EXPECT_EQ(U8(answer.text), "-CC 1");
  EXPECT_EQ(Module(), text);
  EXPECT_FALSE(fs::exists(root / vc::kTempFolder / "0000BEEF"));  // served its purpose
  EXPECT_EQ(U8(Ask("Get", "Text").text), "-CC 1 -Text;MODULE M\n  \xC3\xA9t\xC3\xA9 := 1;\nENDMODULE\n");
  Reopen();
  EXPECT_EQ(Module(), text);
}

// A module whose text was read (and changed) goes through the store from
// memory; one not read yet from its file. Both give what the module holds.
TEST_F(CoreTest, WholeTextGoesThroughTheStoreReadOrNot) {
  // About 4 KB, small on disk but too large for one answer under these settings, so every Get Text
  // here goes through the file store.
  std::string big;
  for (int i = 0; i < 400; ++i) big += "  line " + std::to_string(i) + "\n";
  FolderLayout layout;
  layout.modules = {{"T_ROB1/M", big}};
  Open(layout);
  // Fetches the whole text as a client would: ask, download, remove the transfer file. It takes
  // the path from between the quotes and not from a fixed offset. Removing the file each time is
  // what lets the last check demand that no temporary file is left.
  auto download = [&](const char* count) {
    const std::string answer = U8(Ask("Get", "Text").text);
    EXPECT_EQ(answer.rfind(std::string("-CC ") + count + " -FilePath \"(TEMP$)/", 0), 0u) << answer;
    const std::string path = answer.substr(answer.find('"') + 1, answer.size() - answer.find('"') - 2);
    const fs::path local = folder.Path() / "downloaded";
    EXPECT_EQ(controller->GetFile(U16(path), local, vc::Progress()).result, vc::kOk);
    EXPECT_EQ(controller->RemoveFile(U16(path)).result, vc::kOk);
    return ReadBytes(local);
  };
  EXPECT_EQ(download("0"), big);  // not read yet
  // A range request makes the controller read the module's text into memory, so the next download
  // takes the other way. The edit after it then makes memory the place where the change was
  // applied.
  EXPECT_EQ(Ask("Get", "TextRange", "-BegPos 1,0 -EndPos 1,3").result, vc::kOk);
  EXPECT_EQ(download("0"), big);  // read
  ASSERT_EQ(Ask("Set", "TextRange", "-InsMode Before -BegPos 1,0 -EndPos 1,-1 -QMode Try -Text 2 x\n").result, vc::kOk);
  EXPECT_EQ(download("1"), "x\n" + big);
  // A refused Get Text must not leave a transfer file behind, which the check below would find.
  EXPECT_EQ(Ask("Get", "Text", "extra").result, vc::kBadRequest);
  EXPECT_TRUE(TemporaryFiles(root).empty());
}

// After an upload every answer is of the new text: its extent, ranges and
// searches, in this controller and in a new one.
TEST_F(CoreTest, AnUploadIsWhatEveryAnswerThenReads) {
  // The extent and the search have to be asked before the upload: they give the controller
  // something of the old text to remember, and the answers below would show it if it outlived the
  // upload.
  EXPECT_EQ(U8(Ask("Get", "ModuleExtension").text), "4,12 -CC 0");                    // counted from the file
  EXPECT_EQ(Ask("Get", "SearchText", "-BegPos 1,0 -Text \"a :=\"").result, vc::kOk);  // read
  const std::string text = "MODULE M\n  longer := 12345;\n  b := 3;\n  c := 4;\nENDMODULE\n";
  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, text);
  // The second round uploads the same bytes under the same transfer name. The name is free again
  // because the first Set Text used the file up, and the count rises to 2 although the text does
  // not differ.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000CAFE", vc::Progress()).result, vc::kOk);
    const std::string count = round == 0 ? "1" : "2";
    ASSERT_EQ(U8(Ask("Set", "Text", "-FilePath \"(TEMP$)/0000CAFE\"").text), "-CC " + count);
    // Five lines, the longest being "  longer := 12345;" with 18 characters. The old module had 4
    // and 12, so an extent kept from before would be noticed.
    EXPECT_EQ(U8(Ask("Get", "ModuleExtension").text), "5,18 -CC " + count);
    EXPECT_EQ(U8(Ask("Get", "TextRange", "-BegPos 2,2 -EndPos 2,7").text), "-Head 2,2;2,7;0;" + count + ";longer");
    EXPECT_EQ(U8(Ask("Get", "SearchText", "-BegPos 1,0 -Text \"c :=\"").text), "4,2 -CC " + count);
    // This text occurred in the old module and is nowhere in the new one, so finding it would mean
    // that the search still ran over the old text.
    EXPECT_EQ(Ask("Get", "SearchText", "-BegPos 1,0 -Text \"a :=\"").result, vc::kNotFound);
    EXPECT_EQ(Module(), text);
  }
  Reopen();
  EXPECT_EQ(U8(Ask("Get", "ModuleExtension").text), "5,18 -CC 2");
  EXPECT_EQ(Module(), text);
  EXPECT_TRUE(TemporaryFiles(root).empty());
}

// A module not read yet is searched in its file; every answer and refusal
// is the one of the text read (the file's pieces are 64 KB: the module is
// larger, with occurrences across pieces).
TEST_F(CoreTest, SearchesOfAModuleReadOrNotAnswerAlike) {
  std::string big = "MODULE M\n";
  for (int i = 0; i < 9000; ++i) big += "  line " + std::to_string(i) + " := " + std::to_string(i % 7) + ";\r\n";
  big += "ENDMODULE";
  FolderLayout layout;
  layout.modules = {{"T_ROB1/M", big}};
  // The list mixes searches that succeed, fail and are refused, among them begins past their
  // line's end, needles with a line end inside, a character the module cannot hold, and arguments
  // without quotes. The refusal texts have to agree too, including the extent they name.
  const std::vector<std::string> searches = {"-BegPos 1,0 -Text \"ENDMODULE\"",
                                             "-BegPos 1,0 -Text \"line 8999 \"",
                                             "-BegPos 3000,4 -Text \"line\"",
                                             "-BegPos 3000,40 -Text \"line\"",
                                             "-BegPos 9001,0 -Text \"END\"",
                                             "-BegPos 9002,9 -Text \"x\"",
                                             "-BegPos 9002,8 -Text \"E\"",
                                             "-BegPos 9002,10 -Text \"E\"",
                                             "-BegPos 0,0 -Text \"E\"",
                                             "-BegPos 1,0 -Text \"\u20ac\"",
                                             "-BegPos 1,0 -Text \"absent\"",
                                             "-BegPos 1,0 -Text \"\"",
                                             "-BegPos 2,0 -Text \";\r\n  line 2 \"",
                                             "-BegPos 1,-1 -Text \"a\"",
                                             "-BegPos 1,0 -Text \"4;\r\n  line 1\"",
                                             "-BegPos 1,0 -Text x"};
  for (size_t i = 0; i < searches.size(); ++i) {
    const std::string& args = searches[i];
    // A new folder for each search, because the range request below makes the module count as read
    // for as long as this controller lives.
    Open(layout);  // not read
    const vc::Answer fromFile = Ask("Get", "SearchText", args);
    EXPECT_EQ(Ask("Get", "TextRange", "-BegPos 1,0 -EndPos 1,0").result, vc::kOk);  // now read
    const vc::Answer fromText = Ask("Get", "SearchText", args);
    EXPECT_EQ(fromFile.result, fromText.result) << args;
    EXPECT_EQ(U8(fromFile.text), U8(fromText.text)) << args;
  }
  Open(layout);
  // The loop only proves that the two ways agree with each other. These two checks pin the answers
  // themselves, so that both being wrong in the same way does not pass.
  EXPECT_EQ(U8(Ask("Get", "SearchText", "-BegPos 1,0 -Text \"line 8999 \"").text), "9001,2 -CC 0");
  EXPECT_EQ(U8(Ask("Get", "SearchText", "-BegPos 9002,9 -Text \"x\"").text),
            "SearchText: \"x\" does not occur from 9002,9 on");
}

// A controller file that is no transfer file is copied, and stays.
TEST_F(CoreTest, AnUploadFromAControllerFileLeavesIt) {
  const fs::path local = folder.Path() / "upload";
  WriteBytes(local, "MODULE M\nENDMODULE\n");
  // A path outside (TEMP$) names a lasting file of the store. Set Text takes its content and
  // leaves it, whereas a transfer file is removed once used.
  ASSERT_EQ(controller->PutFile(local, u"/home/up.txt", vc::Progress()).result, vc::kOk);
  EXPECT_EQ(U8(Ask("Set", "Text", "-FilePath \"/home/up.txt\"").text), "-CC 1");
  EXPECT_EQ(Module(), "MODULE M\nENDMODULE\n");
  EXPECT_EQ(ReadBytes(root / vc::kFilesFolder / "home" / "up.txt"), "MODULE M\nENDMODULE\n");
  EXPECT_EQ(Ask("Set", "Text", "-FilePath \"/home/none.txt\"").result, vc::kNoFile);
  // The refused Set Text before this did not raise the count.
  EXPECT_EQ(U8(Ask("Get", "ChangeCount").text), "-CC 1");
}

// A transfer may give the file a second name instead of copying it. Whatever
// is written later through a name that stays (the client's own file, a store
// file, a module) changes that file alone.
TEST_F(CoreTest, TransfersShareNoFileWithWhatIsWrittenLater) {
  const fs::path local = folder.Path() / "local.txt";
  const fs::path alias = folder.Path() / "alias.txt";
  const std::string text = "MODULE M\n  b := 3;\nENDMODULE\n";
  // Removes its target first, since a download into an existing file is written in place and would
  // test the other way of delivering it.
  auto fetch = [&](const char16_t* path) {
    const fs::path got = folder.Path() / "fetched.txt";
    fs::remove(got);
    EXPECT_EQ(controller->GetFile(path, got, vc::Progress()).result, vc::kOk) << U8(path);
    return ReadBytes(got);
  };

  // Up while the client keeps its file: the module is a file of its own.
  WriteBytes(local, text);
  ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000BEEF", vc::Progress()).result, vc::kOk);
  EXPECT_EQ(U8(Ask("Set", "Text", "-FilePath \"(TEMP$)/0000BEEF\"").text), "-CC 1");
  // The client overwrites its file after the upload has become the module. If both still were one
  // file, the module on disk would now read "changed".
  WriteBytes(local, "changed");
  EXPECT_EQ(Module(), text);
  // The text may be held in memory at the first check, so only a reopened controller shows what
  // the module's file contains.
  Reopen();
  EXPECT_EQ(Module(), text);

  // A client's file that has two names is copied up.
  WriteBytes(local, text);
  // With a second name on the client's file, a write through the alias would reach the store too
  // if the upload were merely given another name.
  fs::create_hard_link(local, alias);
  ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000CAFE", vc::Progress()).result, vc::kOk);
  WriteBytes(alias, "changed");
  EXPECT_EQ(fetch(u"(TEMP$)/0000CAFE"), text);
  fs::remove(alias);

  // Into a store file of (FILES)/, and down from one: copies.
  WriteBytes(local, text);
  // Both directions are tried with the same store file: writing to the source after the upload,
  // and to the downloaded file after the download. Neither may change kept.txt.
  ASSERT_EQ(controller->PutFile(local, u"/home/kept.txt", vc::Progress()).result, vc::kOk);
  WriteBytes(local, "changed");
  const fs::path down = folder.Path() / "down.txt";
  ASSERT_EQ(controller->GetFile(u"/home/kept.txt", down, vc::Progress()).result, vc::kOk);
  WriteBytes(down, "changed");
  EXPECT_EQ(ReadBytes(root / vc::kFilesFolder / "home" / "kept.txt"), text);

  // Down into a file that exists: written in place, so its other names see it.
  fs::remove(down);
  WriteBytes(down, "old");
  // The existing target now has two names. The alias shows the new text only if the download
  // writes into the file that is there and does not put a new one in its place.
  fs::create_hard_link(down, alias);
  ASSERT_EQ(controller->GetFile(u"(TEMP$)/0000CAFE", down, vc::Progress()).result, vc::kOk);
  EXPECT_EQ(ReadBytes(alias), text);
  // Down into a new file, twice: each is the text, and each stays when the
  // transfer file goes.
  const fs::path first = folder.Path() / "first.txt";
  const fs::path second = folder.Path() / "second.txt";
  ASSERT_EQ(controller->GetFile(u"(TEMP$)/0000CAFE", first, vc::Progress()).result, vc::kOk);
  ASSERT_EQ(controller->GetFile(u"(TEMP$)/0000CAFE", second, vc::Progress()).result, vc::kOk);
  // Both downloads came from one transfer file, so they could be names of the same file. Writing
  // to the second must leave the first and, further down, its content after the removal as they
  // were.
  WriteBytes(second, "changed");
  EXPECT_EQ(ReadBytes(first), text);
  EXPECT_EQ(controller->RemoveFile(u"(TEMP$)/0000CAFE").result, vc::kOk);
  EXPECT_EQ(ReadBytes(first), text);
  EXPECT_TRUE(TemporaryFiles(root).empty());
}

#ifndef _WIN32
// A module made by an upload is as readable as any the controller writes,
// whatever mode the client's file had.
TEST_F(CoreTest, AModuleMadeByAnUploadHasTheUsualMode) {
  const fs::path local = folder.Path() / "private.txt";
  WriteBytes(local, "MODULE New\nENDMODULE\n");
  // Mode 0600, as a temporary file of a client may have. A module that took over the uploaded file
  // with its mode would be readable by its owner alone.
  fs::permissions(local, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(controller->PutFile(local, u"(TEMP$)/0000BEEF", vc::Progress()).result, vc::kOk);
  fs::remove(local);  // as the component does before it sends the request
  // The folder has no module New; Set Text on an unknown name in an existing task makes it, and
  // its count starts at 1.
  EXPECT_EQ(U8(Ask("Set", "Text", "-FilePath \"(TEMP$)/0000BEEF\"", "/VC1/KORVO/T_ROB1/New").text), "-CC 1");
  // The mask can only be read by setting it, so it is set to 0 and put back at once. Files created
  // between the two calls would get too wide a mode.
  const mode_t mask = umask(0);
  umask(mask);
  struct stat made;
  ASSERT_EQ(stat((root / "T_ROB1" / "New.txt").c_str(), &made), 0);
  // The usual mode depends on the user's mask: 022 leaves 0644, and 027 gives 0640.
  EXPECT_EQ(made.st_mode & 0777, 0644 & ~mask);
}
#endif

TEST_F(CoreTest, FilesMoveInAndOutOfTheStore) {
  const fs::path local = folder.Path() / "local.txt";
  WriteBytes(local, "abc");
  // Neither home nor deep has to exist beforehand; the upload creates the folders on the way to
  // the file.
  EXPECT_EQ(controller->PutFile(local, u"/home/deep/buf.txt", vc::Progress()).result, vc::kOk);
  EXPECT_EQ(ReadBytes(root / vc::kFilesFolder / "home" / "deep" / "buf.txt"), "abc");
  EXPECT_EQ(controller->PutFile(local, u"home/deep/buf.txt", vc::Progress()).result, vc::kOk);  // "/" may be left out

  const vc::TransferOutcome noLocal = controller->PutFile(folder.Path() / "absent", u"/x.txt", vc::Progress());
  // The flag tells a failure on the client's side from one of the store. The result is negative as
  // well, so a caller that looks only at the result still sees the failure.
  EXPECT_TRUE(noLocal.localFailure);
  EXPECT_LT(noLocal.result, 0);
  EXPECT_EQ(controller->GetFile(u"/absent.txt", folder.Path() / "x", vc::Progress()).result, vc::kNoFile);
  // Paths that climb out of the store, carry a drive letter or name no file. They are refused for
  // what they say, before any file is looked for, which is why the removal gives kBadRequest and
  // not kNoFile.
  for (const char16_t* refused : {u"../outside", u"/a/../../b", u"(TEMP$)/..", u"C:\\x", u"", u"/"}) {
    EXPECT_EQ(controller->PutFile(local, refused, vc::Progress()).result, vc::kBadRequest) << U8(refused);
    EXPECT_EQ(controller->RemoveFile(refused).result, vc::kBadRequest) << U8(refused);
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "outside"));
  EXPECT_TRUE(TemporaryFiles(root).empty());
}

TEST_F(CoreTest, ReplayTableAnswersWhatItRecords) {
  FolderLayout layout;
  // A line with ">" is a request, the "<" line after it is its answer, "@" sets the module the
  // following entries belong to, and "@ *" returns to entries for every module. The backslashes
  // are doubled for C++: the file itself holds \x2D for the minus sign and \t for a tab, which the
  // table decodes before it compares.
  layout.replay =
      "# recorded\n"
      "> Get Object -Pos 3,2 -Dest Inner\n"
      "< S_OK 3 2 3 9 21 0 0 <NONE> 0\n"
      "@ T_ROB1/M\n"
      "> Get Object -Pos 3,2 -Dest Inner\n"
      "< S_OK 3 2 3 9 21 0 0 num 0\n"
      "> GET Symbol \\x2DPos 1,0\\tx\n"
      "< 0x80040299 two\\nlines \\\\ \\u20AC\n"
      "@ *\n"
      "> Get ValidateData num 42\n"
      "< S_FALSE\n";
  Open(layout);
  // The same request is recorded twice, once for all modules and once for T_ROB1/M. The module's
  // own entry wins although it comes later in the file; T_ROB2/Other gets the general one.
  EXPECT_EQ(U8(Ask("Get", "Object", "-Pos 3,2 -Dest Inner").text),
            "3 2 3 9 21 0 0 num 0");  // this module's entry first
  EXPECT_EQ(U8(Ask("get", "Object", "-Pos 3,2 -Dest Inner", "/VC1/KORVO/T_ROB2/Other").text),
            "3 2 3 9 21 0 0 <NONE> 0");
  const vc::Answer escaped = Ask("Get", "Symbol", "-Pos 1,0\tx");
  EXPECT_EQ(escaped.result, int32_t(0x80040299));
  EXPECT_EQ(U8(escaped.text), "two\nlines \\ \xE2\x82\xAC");
  // The entry for Symbol belongs to T_ROB1/M. For another module the controller handles the
  // request itself and finds its arguments malformed; Modpos below, which it does not serve, gives
  // kNoAnswer.
  EXPECT_EQ(Ask("Get", "Symbol", "-Pos 1,0\tx", "/VC1/KORVO/T_ROB2/Other").result,
            vc::kBadRequest);  // not recorded: read
  EXPECT_EQ(Ask("Set", "Modpos", "-Pos 1,0\tx", "/VC1/KORVO/T_ROB2/Other").result, vc::kNoAnswer);
  const vc::Answer empty = Ask("Get", "ValidateData", "num 42");
  // S_FALSE is 1, a success code other than 0. The recorded result is handed on as it is, with an
  // empty text because the line has nothing after it.
  EXPECT_EQ(empty.result, 1);
  EXPECT_TRUE(empty.text.empty());
  // The arguments match exactly: these are not the recorded ones.
  EXPECT_NE(Ask("Get", "ValidateData", "num 42 ").result, 1);
}

// Folders the controller cannot serve: the reason names the file and line.
TEST(ControllerFolderTest, FaultyFoldersAreRefusedWithTheirReason) {
  // Each case fills in only the file at fault and leaves the others empty or minimal, so the
  // reason can come from nowhere else.
  struct Case {
    std::string settings;
    std::string replay;
    std::string state;
    std::string reason;
  };
  // Blank lines count when a line is named, as the replay table that starts with one shows. The
  // repeated request differs only in the case of its verb, GET against Get, and is still taken as
  // the same.
  const std::vector<Case> table = {
      {"name VC1\nspeed 3\n", "", "", "controller.txt: line 2: unknown setting \"speed\""},
      {"name VC1\nmaxMessageSize 10\n", "", "", "controller.txt: line 2: maxMessageSize is a number from 256"},
      {"name ../up\n", "", "", "controller.txt: line 1: a controller name is"},
      {"attributes T_ROB1/M 12\n", "", "", "controller.txt: line 1: attributes is"},
      {"attributes T_ROB1/Nope 000000\n", "", "", "attributes for T_ROB1/Nope, which is no module here"},
      {"protected yes\n", "", "", "is protected"},
      {"name VC1\n", "> Get\n< S_OK\n", "", "replay.txt: line 1: a request is"},
      {"name VC1\n", "\n> Get X\n", "", "replay.txt: line 2: a request without an answer line"},
      {"name VC1\n", "< S_OK x\n", "", "replay.txt: line 1: an answer line without a request"},
      {"name VC1\n", "> Get X\n< maybe\n", "", "replay.txt: line 2: the result is"},
      {"name VC1\n", "> Get X a\\q\n< S_OK\n", "", "replay.txt: line 1: unknown escape"},
      {"name VC1\n", "> Get X\n< S_OK\n> GET X\n< S_OK\n", "", "replay.txt: line 3: the same request twice"},
      {"name VC1\n", "@ ../x\n", "", "replay.txt: line 1: a scope is"},
      {"name VC1\n", "", "T_ROB1/M x 0\n", "state.txt: line 1: a state line is"},
  };
  for (const Case& row : table) {
    TempFolder folder;
    FolderLayout layout;
    layout.settings = row.settings;
    layout.replay = row.replay;
    const fs::path root = MakeController(folder, layout);
    // Written after MakeController, as the layout has no field for the state, and only when the
    // case has one: an empty state file would be something else than none.
    if (!row.state.empty()) WriteBytes(root / vc::kStateFile, row.state);
    std::string error;
    EXPECT_EQ(vc::VirtualController::Open(root, vc::OpenOptions(), &error), nullptr) << row.reason;
    // The reason is searched for within the message, so a case needs to give only the part that
    // names the file, the line and the fault.
    EXPECT_NE(error.find(row.reason), std::string::npos) << "got: " << error;
  }
}

TEST(ControllerFolderTest, TheExampleIsASeedThatStaysAsItIs) {
  std::string error;
  // The example is marked as protected, so it cannot be opened and edited by mistake. It has to be
  // copied to a working folder first.
  EXPECT_EQ(vc::VirtualController::Open(ExampleFolder(), vc::OpenOptions(), &error), nullptr);
  EXPECT_NE(error.find("is protected"), std::string::npos) << error;

  const std::string before = ReadBytes(ExampleFolder() / "T_ROB1" / "MainModule.txt");
  TempFolder folder;
  // Two levels that do not exist yet, so the preparation has to create the parent as well.
  const fs::path work = folder.Path() / "work" / "vc";
  ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
  // The copy opens where the original was refused, so the protection does not come along with the
  // files.
  std::shared_ptr<vc::VirtualController> controller = vc::VirtualController::Open(work, vc::OpenOptions(), &error);
  ASSERT_NE(controller, nullptr) << error;
  EXPECT_EQ(U8(controller->Name()), "VC1");
  // Large pages, and search requests of the component's fallback size.
  EXPECT_EQ(controller->MaxMessageSize(), 65536u);
  EXPECT_EQ(controller->MediumMessageSize(), 2800u);
  // The range 1,0 to 1,5 is the word MODULE, six letters replaced by four, so the line begins with
  // "EDIT MainM" when the file is read back below.
  const vc::Request edit{u"Set", u"/VC1/KORVO/T_ROB1/MainModule", u"TextRange",
                         u"-InsMode Replace -BegPos 1,0 -EndPos 1,5 -QMode Try -Text 4 EDIT"};
  ASSERT_EQ(controller->Handle(edit).result, vc::kOk);
  // A module with attributes of its own in the example's settings; module M of the other cases,
  // which has none, answers 000000.
  EXPECT_EQ(U8(controller->Handle({u"Get", u"/VC1/KORVO/T_ROB1/CellData", u"ModInfo", u""}).text), "010000");
  // The seed's replay table answers.
  EXPECT_EQ(
      U8(controller->Handle({u"GET", u"/VC1/KORVO/T_ROB1/CellData", u"OtgtValue", u"-BegPos 4,26 -EndPos 4,47"}).text),
      "[600,-200,310,0,180,0] -CC 0");
  // Its largest module fits one answer.
  const std::string whole = U8(controller->Handle({u"Get", u"/VC1/KORVO/T_ROB2/PathData", u"Text", u""}).text);
  EXPECT_EQ(whole, "-CC 0 -Text;" + ReadBytes(work / "T_ROB2" / "PathData.txt"));
  // The controller is let go before the folders are compared, so the checks below look at what it
  // left on disk.
  controller.reset();

  EXPECT_EQ(ReadBytes(ExampleFolder() / "T_ROB1" / "MainModule.txt"), before);
  EXPECT_EQ(ReadBytes(work / "T_ROB1" / "MainModule.txt").substr(0, 10), "EDIT MainM") << "edit persisted";
  EXPECT_FALSE(fs::exists(ExampleFolder() / vc::kStateFile));
  // An existing working folder is worked in as it is, not copied over.
  ASSERT_TRUE(vc::PrepareWorkingFolder(ExampleFolder(), work, &error)) << error;
  // The edit is still there after the second preparation. A fresh copy of the example would have
  // brought back MODULE.
  EXPECT_EQ(ReadBytes(work / "T_ROB1" / "MainModule.txt").substr(0, 4), "EDIT");
}

}  // namespace

namespace {

// A text's lines and its longest line without LF or CR LF, one line at a time.
std::pair<uint32_t, uint32_t> PlainExtent(const std::string& text) {
  uint32_t lines = 0;
  size_t longest = 0;
  for (size_t start = 0; start < text.size();) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string::npos ? text.size() : lf;
    size_t length = end - start;
    // Only a CR directly before the LF belongs to the line end: "\r\r\n" keeps a length of 1, and
    // "ab\r" without LF keeps 3. The check for a length above 0 keeps the look back inside the
    // line, since for an empty line the byte before belongs to the previous line or does not
    // exist.
    if (lf != std::string::npos && length > 0 && text[end - 1] == '\r') --length;
    longest = std::max(longest, length);
    ++lines;
    start = lf == std::string::npos ? text.size() : lf + 1;
  }
  return {lines, static_cast<uint32_t>(longest)};
}

// A module's extent, taken from the index of its text made in one pass, is
// the one its lines give.
TEST(ModuleExtentTest, IndexedInOnePassAsTheLinesGiveIt) {
  // Longer than 64 KB, so a line of this length does not fit in one piece of a file either, and
  // its length needs more than 16 bits.
  const std::string longLine(70000, 'x');
  // The short texts place CR and LF at the beginning, at the end, alone and doubled, which are the
  // places where one pass could count a line too many or a character too few.
  const std::vector<std::string> texts = {
      "",
      "a",
      "\n",
      "\r\n",
      "ab\n",
      "ab\r\n",
      "ab\r\ncd",
      "\r",
      "ab\r",
      "ab\rc\n",
      "\r\r\n",
      "\n\n\n",
      "\r\n\r\n",
      "MODULE M\r\n  a := 1;\r\nENDMODULE",
      kModuleM,
      longLine + "\r\n" + "short\n",
      "short\n" + longLine,
      longLine + "\r",
  };
  for (const std::string& text : texts) {
    const vc::ModuleText whole{std::string(text)};
    // Shortens the long texts for the failure message, which would otherwise print 70,000 letters.
    const std::string shown =
        text.size() < 40 ? text : text.substr(0, 20) + "... (" + std::to_string(text.size()) + ")";
    EXPECT_EQ(std::make_pair(whole.LineCount(), whole.LongestLine()), PlainExtent(text)) << '"' << shown << '"';
  }
  TempFolder folder;
  std::string why;
  // A missing file is reported by the return value and a reason, so a caller can tell it from an
  // empty file.
  EXPECT_FALSE(vc::ReadFileInPieces(
      DirOf(folder.Path()), "none.txt", [](const char*, size_t) {}, &why));
  EXPECT_EQ("no such file", why);
}

// Texts of line ends, CRs and letters, from a fixed seed.
std::vector<std::string> RandomTexts() {
  std::vector<std::string> texts;
  uint32_t state = 12345;
  auto next = [&state] {
    // Unsigned arithmetic wraps at 32 bits by definition. The lowest bits of such a generator
    // repeat after a few steps, so the shift drops eight of them before the remainder is taken.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int n = 0; n < 300; ++n) {
    std::string text;
    // The first 200 texts have up to 79 bytes, possibly none, and the other 100 up to 599, long
    // enough for many lines.
    const size_t length = next() % (n < 200 ? 80 : 600);
    // Between 2 and 41. At 2 the text consists of nothing but CRs and LFs; at 41 the lines grow
    // long.
    const unsigned density = 2 + next() % 40;  // one line end in this many bytes
    for (size_t i = 0; i < length; ++i) {
      const unsigned pick = next() % density;
      text += pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>('a' + next() % 26);
    }
    texts.push_back(text);
  }
  return texts;
}

// The text's lines counted one byte at a time: where each begins.
std::vector<size_t> PlainStarts(const std::string& text) {
  std::vector<size_t> starts = {0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

TEST(ModuleExtentTest, RandomTexts) {
  for (const std::string& text : RandomTexts()) {
    const vc::ModuleText whole{std::string(text)};
    EXPECT_EQ(std::make_pair(whole.LineCount(), whole.LongestLine()), PlainExtent(text)) << text;
  }
}

// A search through the text in pieces answers as the search of the text
// held whole: the same occurrence, the same refusal of a begin that is no
// point, the same extent in that refusal; in pieces of any size, an
// occurrence across pieces too.
TEST(StreamSearchTest, AnswersAsTheTextHeldWhole) {
  uint32_t state = 99;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (const std::string& text : RandomTexts()) {
    const vc::ModuleText whole{std::string(text)};
    const uint32_t lines = whole.LineCount();
    // Fixed begins at the borders: the first point, lines and columns below it, the end point, the
    // start of the last line, and a line past the end. Some of them are no point in a given text,
    // and the refusal is then the expected answer.
    std::vector<vc::Pos> begins = {{1, 0},
                                   {0, 0},
                                   {1, -1},
                                   {-1, 0},
                                   whole.EndPoint(),
                                   {whole.EndPoint().line, 0},
                                   {static_cast<int32_t>(lines), 0},
                                   {static_cast<int32_t>(lines) + 2, 0}};
    for (int k = 0; k < 6; ++k) {
      // The line may lie up to two past the last and the column goes up to 11, so short lines are
      // often overrun. Values in braces are evaluated from left to right, so each compiler draws
      // the numbers in the same order.
      begins.push_back({static_cast<int32_t>(1 + next() % (lines + 2)), static_cast<int32_t>(next() % 12)});
    }
    // Needles of line ends alone, and a long one that exceeds the smaller pieces. The ones cut
    // from the text below occur at least once, though not always after the begin.
    std::vector<std::string> needles = {"\n", "a", "zz", "\r\n", "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"};
    for (int k = 0; k < 4 && !text.empty(); ++k) {
      const size_t at = next() % text.size();
      needles.push_back(text.substr(at, 1 + next() % 9));
    }
    for (const vc::Pos begin : begins) {
      for (const std::string& needle : needles) {
        // With matchable false the search must not find anything even if the bytes are there, but
        // it still has to judge the begin and give the extent when it refuses.
        for (const bool matchable : {true, false}) {
          // The text held whole, as SearchText reads it.
          size_t from = 0;
          // Left as made when nothing is found, so a new Result has to mean just that. Lines and
          // end point are filled in for a refused begin only.
          vc::StreamSearch::Result expected;
          if (!whole.PointOffset(begin, &from)) {
            expected.outcome = vc::StreamSearch::Outcome::kOutOfRange;
            expected.lines = lines;
            expected.endPoint = whole.EndPoint();
          } else {
            const size_t at = matchable ? whole.Bytes().find(needle, from) : std::string::npos;
            if (at != std::string::npos) {
              expected.outcome = vc::StreamSearch::Outcome::kFound;
              expected.found = whole.PositionOf(at);
            }
          }
          // With pieces of one byte every CR LF and every longer needle is split; 4096 is more
          // than any of these texts has, so all comes at once.
          for (const size_t piece : {size_t(1), size_t(3), size_t(16), size_t(61), size_t(4096)}) {
            vc::StreamSearch search(begin, needle, matchable);
            for (size_t at = 0; at < text.size(); at += piece) {
              // Add returns false when it needs no more, and the caller may stop there. Finish has
              // to be right in that case too, and also for the empty text, where Add is not called
              // at all.
              if (!search.Add(text.data() + at, std::min(piece, text.size() - at))) break;
            }
            const vc::StreamSearch::Result got = search.Finish();
            const std::string what = "\"" + needle + "\" from " + std::to_string(begin.line) + "," +
                                     std::to_string(begin.col) + " in pieces of " + std::to_string(piece) + " of \"" +
                                     text + "\"";
            // An assertion, as the first difference would be followed by a flood of others. The
            // casts let a failure print the outcomes as numbers.
            ASSERT_EQ(static_cast<int>(got.outcome), static_cast<int>(expected.outcome)) << what;
            EXPECT_EQ(got.found, expected.found) << what;
            EXPECT_EQ(got.lines, expected.lines) << what;
            EXPECT_EQ(got.endPoint, expected.endPoint) << what;
          }
        }
      }
    }
  }
}

// Positions and offsets as a plain count of the lines gives them, however
// far the line a position is looked for from is.
TEST(ModuleTextTest, AddressesAsAPlainCountOfLines) {
  for (const std::string& text : RandomTexts()) {
    const vc::ModuleText module{std::string(text)};
    const std::vector<size_t> starts = PlainStarts(text);
    // Leaves out the entry that begins no line: "a\n" has the starts 0 and 2, but 2 is the size,
    // so there is one line. For the empty text the only start is 0 and there are none.
    const size_t lines = starts.back() < text.size() ? starts.size() : starts.size() - 1;
    ASSERT_EQ(module.LineCount(), lines) << text;
    // Runs up to and including the size, because the end point has a position as well.
    for (size_t offset = 0; offset <= text.size(); ++offset) {
      // The first start beyond the offset, less one, is the line the offset lies in. In "ab\ncd"
      // the starts are 0 and 3: offset 2, the LF, is 1,2 and offset 3 is 2,0.
      const size_t index =
          static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
      const vc::Pos expected{static_cast<int32_t>(index + 1), static_cast<int32_t>(offset - starts[index])};
      EXPECT_EQ(module.PositionOf(offset), expected) << offset << " in " << text;
      // The second argument only says where to begin looking and must never change the answer. It
      // is tried at the right line, next to it, far off, and at 0 or beyond the last line, which
      // are no lines at all.
      for (const int32_t near : {0, 1, 2, expected.line - 1, expected.line, expected.line + 1, expected.line + 7,
                                 static_cast<int32_t>(lines), static_cast<int32_t>(lines) + 5}) {
        EXPECT_EQ(module.PositionOf(offset, near), expected) << offset << " near " << near << " in " << text;
      }
      // The way back is asked for characters only, as no character stands at the end point.
      if (offset < text.size()) {
        size_t found = 0;
        EXPECT_TRUE(module.CharOffset(expected, &found));
        EXPECT_EQ(found, offset);
      }
    }
  }
}

}  // namespace
