// Every operation of the text family with the 1st, 2nd, 3rd ... allocation
// failing, once and from there on persistently, operator new as well as (in
// the Linux build) the COM allocators: each run ends in E_OUTOFMEMORY with the
// out values at their presets, or, where the failed allocation was not needed,
// exactly as without a failure. Nothing may escape an interface method: an
// exception that does ends this program, which is the check. Leaks show in
// the sanitizer and valgrind runs; local temporary files are counted here.
//
// Synchronous calls pass a callback too, so that delivering a failure runs
// under the sweep; asynchronous ones wait for the answer and unpack it.
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/support/FailingAllocations.h"
#include "tests/support/OperationSweep.h"
#include "tests/support/SweepCallback.h"
#include "tests/text/WholeModuleFixture.h"

namespace {

using namespace whole_module_test;
namespace fa = failing_allocations;

constexpr ULONG kUntouched = 0xA5A5A5A5;

// The out values of any text operation, reset to "untouched" before each run.
struct Outs {
  CBstr text;
  ULONG a = kUntouched, b = kUntouched, cc = kUntouched;
  RobPos pos{kUntouched, kUntouched};
  RobPosExt range{{1, 0}, {9, 0}};
  // Raw, so that "untouched" need not be a value of the enumeration.
  ULONG status = kUntouched;
  RobRetrievalStatus* Status() { return reinterpret_cast<RobRetrievalStatus*>(&status); }
  LONG sync = static_cast<LONG>(kUntouched);

  void Reset() { *this = Outs(); }
};

std::string Num(ULONG value) {
  if (value == kUntouched) return "untouched";
  if (value == kNoCC) return "none";
  return std::to_string(value);
}

// What the operations take besides the out values.
struct Ops {
  IRobKorvoModule* module;
  IRobKorvoText2* text;
  BSTR searched;
  BSTR localFile;
  BSTR controllerFile;
  VARIANT* setTextAnswer;
};

using Request = HRESULT (*)(const Ops&, RobInParams*, Outs&);
using Unpack = HRESULT (*)(const Ops&, VARIANT*, Outs&);
using Show = std::string (*)(const Outs&);

std::string ShowNone(const Outs&) { return ""; }
std::string ShowA(const Outs& o) { return Num(o.a); }
std::string ShowCC(const Outs& o) { return Num(o.cc); }
std::string ShowExtent(const Outs& o) { return Num(o.a) + "," + Num(o.b) + " cc " + Num(o.cc); }
std::string ShowSync(const Outs& o) { return Num(static_cast<ULONG>(o.sync)); }
std::string ShowTextCC(const Outs& o) { return Narrow(o.text.Get()) + " cc " + Num(o.cc); }
std::string ShowRange(const Outs& o) { return Narrow(o.text.Get()) + " status " + Num(o.status) + " cc " + Num(o.cc); }
std::string ShowFound(const Outs& o) { return Num(o.pos.line) + "," + Num(o.pos.col) + " cc " + Num(o.cc); }

unsigned short kAbc[] = {'a', 'b', 'c'};
unsigned short kModule[] = {'M', 'O', 'D', 'U', 'L', 'E', ' ', 'M', 0xE9};

const RobPosExt kRange{{1, 0}, {2, 0}};

// The sweep's table: each operation with the answer it is given, its out
// values as text after a success and after a failure. An operation with an
// unpack runs asynchronously too, its answer unpacked after it arrives.
struct OpCase {
  const char* name;
  Request request;
  Unpack unpack;  // null: synchronous only
  const char* answer;
  Show show;
  const char* succeeded;
  // After a failure; alternatives separated by '|' where an operation keeps
  // what it read from the answer before the failure.
  const char* failed;
  // The presets an asynchronous request leaves, when they differ from failed.
  const char* asyncFailed = nullptr;
  bool plantsControllerFile = false;
};

const OpCase kCases[] = {
    {"GetModuleAttributes",
     [](const Ops& o, RobInParams* rip, Outs& out) { return o.module->GetModuleAttributes(rip, &out.a); },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.module->UnpackModuleAttributes(v, &out.a); }, "101001", ShowA,
     "37", "untouched"},
    {"GetTextExt",
     [](const Ops& o, RobInParams* rip, Outs& out) { return o.text->GetTextExt(rip, &out.a, &out.b, &out.cc); },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackTextExt(v, &out.a, &out.b, &out.cc); },
     "120,80 -CC 7", ShowExtent, "120,80 cc 7", "untouched,untouched cc none"},
    {"GetChangeCount", [](const Ops& o, RobInParams* rip, Outs& out) { return o.text->GetChangeCount(rip, &out.cc); },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackChangeCount(v, &out.cc); }, "-CC 5", ShowCC, "5",
     "none"},
    {"SyncPers", [](const Ops& o, RobInParams* rip, Outs& out) { return o.text->SyncPers(rip, &out.cc); },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackSyncPers(v, &out.cc); }, "-CC 12", ShowCC, "12",
     "none"},
    {"GetSyncPersStatus",
     [](const Ops& o, RobInParams* rip, Outs& out) { return o.text->GetSyncPersStatus(rip, &out.sync); },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackSyncPersStatus(v, &out.sync); }, "-Status 2",
     ShowSync, "2", "0"},
    {"SetTextRange",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.text->SetTextRange(rip, RobReplaceMode_ReplaceText, kRange, 3, kAbc, RobQueryMode_Try, out.text.Out(),
                                   &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackSetTextRange(v, out.text.Out(), &out.cc); },
     "-NewModuleName Mod2 -CC 8", ShowTextCC, "Mod2 cc 8", "<null> cc none"},
    {"GetTextRange",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.text->GetTextRange(rip, &out.range, out.Status(), out.text.Out(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) {
       return o.text->UnpackGetTextRange(v, &out.range, out.Status(), out.text.Out(), &out.cc);
     },
     "-Head 1,0;3,0;2;17;MODULE X", ShowRange, "MODULE X status 2 cc 17", "<null> status untouched cc none"},
    {"SearchText",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.text->SearchText(rip, RobPos{1, 0}, o.searched, &out.pos, &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackSearchText(v, &out.pos, &out.cc); }, "12,4 -CC 3",
     ShowFound, "12,4 cc 3", "0,0 cc none"},
    {"CopyToBuffer", [](const Ops& o, RobInParams* rip, Outs&) { return o.text->CopyToBuffer(rip, kRange); }, nullptr,
     "", ShowNone, "", ""},
    {"PasteFromBuffer",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.text->PasteFromBuffer(rip, RobReplaceMode_InsertBefore, kRange, RobQueryMode_Try, out.text.Out(),
                                      &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.text->UnpackPasteFromBuffer(v, out.text.Out(), &out.cc); },
     "-NewModuleName Mod3 -CC 9", ShowTextCC, "Mod3 cc 9", "<null> cc none"},
    {"CopyFileToBuffer, a local file",
     [](const Ops& o, RobInParams* rip, Outs&) { return o.text->CopyFileToBuffer(rip, o.localFile); }, nullptr, "",
     ShowNone, "", ""},
    {"CopyFileToBuffer, a controller file",
     [](const Ops& o, RobInParams* rip, Outs&) { return o.text->CopyFileToBuffer(rip, o.controllerFile); }, nullptr, "",
     ShowNone, "", ""},
    {"SetText",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.text->SetText(rip, 9, kModule, out.text.Out(), &out.cc);
     },
     nullptr, "-NewModuleName Mod4 -CC 10", ShowTextCC, "Mod4 cc 10", "<null> cc none"},
    {"UnpackSetText",
     [](const Ops& o, RobInParams*, Outs& out) {
       return o.text->UnpackSetText(o.setTextAnswer, out.text.Out(), &out.cc);
     },
     nullptr, nullptr, ShowTextCC, "Mod5 cc 11", "<null> cc none"},
    {"GetText, text in the answer",
     [](const Ops& o, RobInParams* rip, Outs& out) { return o.text->GetText(rip, out.text.Out(), &out.cc); }, nullptr,
     "-CC 3 -Text;MODULE M", ShowTextCC, "MODULE M cc 3", "<null> cc none|<null> cc 3"},
    {"GetText, text in a controller file",
     [](const Ops& o, RobInParams* rip, Outs& out) { return o.text->GetText(rip, out.text.Out(), &out.cc); }, nullptr,
     "-CC 12 -FilePath \"(TEMP$)/GETTEXT1\"", ShowTextCC, "MODULE G cc 12", "<null> cc none|<null> cc 12", nullptr,
     true},
};

class TextOomSweepTest : public WholeModuleTest {
 protected:
  void SetUp() override {
    WholeModuleTest::SetUp();
    Bind();
    ctl.SetAsync(true);
    const fs::path source = files.Path() / "buffer.txt";
    std::ofstream(source, std::ios::binary) << "MODULE B\r\n";
    const Utf16String sourceName = NativeText(source);
    localFile.Assign(sourceName.data(), static_cast<UINT>(sourceName.size()));
    ops = Ops{module.Get(), text.Get(), searched.Get(), localFile.Get(), controllerFile.Get(), setTextAnswer.Get()};
  }

  // One operation swept; async asks for the asynchronous form.
  void Sweep(const OpCase& c, bool async) {
    Outs outs;
    SweepOperation(ctl, sweepCallback,
                   CSweptOperation{c.answer,
                                   [&] {
                                     outs.Reset();
                                     if (c.plantsControllerFile) store->Write(OLESTR("(TEMP$)/GETTEXT1"), "MODULE G");
                                   },
                                   [&](RobInParams* rip) { return c.request(ops, rip, outs); },
                                   [&](VARIANT* answer) { return c.unpack(ops, answer, outs); },
                                   [&] { return c.show(outs); }, c.succeeded,
                                   [&](const std::string& stage) {
                                     const bool requestPresets = async && stage != "unpack" && c.asyncFailed != nullptr;
                                     return std::string(requestPresets ? c.asyncFailed : c.failed);
                                   },
                                   [&] { EXPECT_EQ(std::vector<std::string>{}, LocalFiles()); }},
                   async);
  }

  CScratchFolder files;
  CBstr searched = Bstr("MoveL");
  CBstr localFile;
  CBstr controllerFile = Bstr("ctrl:/home/buf.txt");
  CAnswerVariant setTextAnswer{"-NewModuleName Mod5 -CC 11"};
  Ops ops{};
  SweepCallback sweepCallback;
};

TEST_F(TextOomSweepTest, SynchronousOperationsEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Sweep(c, false);
  }
}

TEST_F(TextOomSweepTest, AsynchronousOperationsAndTheirUnpacksEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : kCases) {
    if (c.unpack == nullptr) continue;
    SCOPED_TRACE(c.name);
    Sweep(c, true);
  }
}

}  // namespace
