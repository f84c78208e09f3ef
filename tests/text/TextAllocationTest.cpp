// Every allocation of the text operations failing in turn: E_OUTOFMEMORY with
// the out values at their presets, nothing leaked (the sanitizer runs see
// leaks); and the debug line of a refused controller path. Uses the Linux COM
// layer's test hooks.
#include <robcom_testing.h>

#include <functional>
#include <set>
#include <string>

#include "tests/text/TextFixture.h"
#include "tests/support/ComAllocationSweep.h"

namespace {

// Repeats text operations while their COM allocations fail one after another, and checks the
// result and the out values of each run. An operation is a lambda that makes its own out
// variables, calls the service and prints them, so that successful and failed runs can be compared
// as text. The file copy uses the allocation hook directly, because it must also check the
// controller's file calls. The last test uses another hook, the debug sink, to capture the line
// written for a refused path.
class TextAllocationTest : public TextTest {
 protected:
  // op returns its HRESULT and shows its out values in *outs.
  // errors, when given, collects the last error text of every failed run.
  void EveryFailure(const char* answer, const std::function<HRESULT(std::string*)>& op, const std::string& succeeded,
                    const std::string& failedOuts, std::set<std::string>* errors = nullptr) {
    SweepComAllocations(
        ctl, answer, op, succeeded, failedOuts, 0, [&] { return Error(); }, errors);
  }
};

TEST_F(TextAllocationTest, RequestsAndTheirUnpacksSurfaceOutOfMemory) {
  Bind();
  EveryFailure(
      "-Head 1,0;3,0;2;17;MODULE X",
      [&](std::string* outs) {
        // Declared inside the lambda so that each run starts from the same values, whatever an
        // earlier run wrote.
        RobPosExt range{{1, 0}, {9, 0}};
        RobRetrievalStatus status = RobRetrievalStatus_OK;
        CBstr got;
        ULONG cc = 0;
        const HRESULT hr = text->GetTextRange(nullptr, &range, &status, got.Out(), &cc);
        *outs = Text(got.Get()) + " " + (cc == kNoCC ? "none" : std::to_string(cc));
        return hr;
      },
      "MODULE X 17", "<null> none");

  // A set, because many failing runs can report the same text and only the presence of one message
  // matters.
  std::set<std::string> setRangeErrors;
  EveryFailure(
      "-NewModuleName Mod2 -CC 8",
      [&](std::string* outs) {
        // Not terminated by a zero; the length 3 passed with it says where the text ends, and
        // makes up the 63 below together with the 60 of the header.
        unsigned short abc[] = {'a', 'b', 'c'};
        CBstr name;
        ULONG cc = 0;
        const HRESULT hr = text->SetTextRange(nullptr, RobReplaceMode_ReplaceText, RobPosExt{{1, 0}, {1, 0}}, 3, abc,
                                              RobQueryMode_Try, name.Out(), &cc);
        *outs = Text(name.Get()) + " " + (cc == kNoCC ? "none" : std::to_string(cc));
        return hr;
      },
      "Mod2 8", "<null> none", &setRangeErrors);
  // The request text's own allocation names its size: a 60-character header and the text.
  EXPECT_EQ(1u, setRangeErrors.count("Could not allocate BSTR size 63:RobKorvoModuleImpl[#]; "));

  EveryFailure(
      "-NewModuleName Mod3 -CC 9",
      [&](std::string* outs) {
        CBstr name;
        ULONG cc = 0;
        const HRESULT hr = text->PasteFromBuffer(nullptr, RobReplaceMode_InsertBefore, RobPosExt{{1, 0}, {1, 0}},
                                                 RobQueryMode_Try, name.Out(), &cc);
        *outs = Text(name.Get()) + " " + (cc == kNoCC ? "none" : std::to_string(cc));
        return hr;
      },
      "Mod3 9", "<null> none");

  CBstr searched = Bstr("MoveL");
  EveryFailure(
      "12,4 -CC 3",
      [&](std::string* outs) {
        // Nines, so that the expected "0,0" after a failure proves that SearchText clears the
        // position.
        RobPos found{9, 9};
        ULONG cc = 0;
        const HRESULT hr = text->SearchText(nullptr, RobPos{1, 0}, searched.Get(), &found, &cc);
        *outs = std::to_string(found.line) + "," + std::to_string(found.col) + " " +
                (cc == kNoCC ? "none" : std::to_string(cc));
        return hr;
      },
      "12,4 3", "0,0 none");

  // The first character of the answer is the lowest bit: "101001" sets bits 0, 2 and 5, so 1 + 4 +
  // 32 = 37. Unlike the position above, the attributes keep the caller's 99 on failure.
  EveryFailure(
      "101001",
      [&](std::string* outs) {
        ULONG attributes = 99;
        const HRESULT hr = module->GetModuleAttributes(nullptr, &attributes);
        *outs = std::to_string(attributes);
        return hr;
      },
      "37", "99");
}

TEST_F(TextAllocationTest, AFileCopyRemovesWhatItUploaded) {
  Bind();
  CBstr local = Bstr("C:\\data\\buf.txt");
  const ULONG runs = RobComForEachAllocationFailure(
      [&] {
        // Requests and file calls of earlier runs would otherwise be counted in this one.
        ctl.ClearRecords();
        // A run that fails before sending leaves its answer in the queue. Adding one only when
        // none is left keeps a single answer ready for each run.
        if (ctl.UnusedAnswers() == 0) ctl.Answer(OLESTR(""));
        return text->CopyFileToBuffer(nullptr, local.Get());
      },
      [&](HRESULT hr, bool failed) {
        EXPECT_EQ(failed ? E_OUTOFMEMORY : S_OK, hr);
        // Once the request went out, the temporary file was removed.
        const auto files = ctl.FileCalls();
        // A run that failed before the request is checked for its result only.
        if (!ctl.Requests().empty()) {
          ASSERT_EQ(2u, files.size());
          EXPECT_EQ(ScriptedFileKind::Remove, files[1].kind);
        }
      });
  // If the hook never made a run, none of the checks above would have been reached.
  EXPECT_GT(runs, 0u);
}

void CollectDebugText(LPCWSTR text, void* context) {
  std::string& all = *static_cast<std::string*>(context);
  // Keeps the low byte of each character, which is enough for the plain ASCII text compared here.
  for (const OLECHAR* p = text; *p != 0; ++p) all.push_back(static_cast<char>(*p));
}

TEST_F(TextAllocationTest, ABackslashInAControllerPathWritesADebugLine) {
  Bind();
  std::string lines;
  // The sink holds the address of a local string, so it must be removed before that string goes
  // away.
  RobComSetDebugSink(&CollectDebugText, &lines);
  // The backslashes are refused because of the "ctrl:" prefix; the local path in the test above
  // has them too and is accepted.
  CBstr name = Bstr("ctrl:\\home\\buf.txt");
  const HRESULT hr = text->CopyFileToBuffer(nullptr, name.Get());
  // Removed before the checks, since a failing ASSERT leaves the test at once.
  RobComSetDebugSink(nullptr, nullptr);
  EXPECT_EQ(E_INVALIDARG, hr);
  ASSERT_EQ(0u, lines.find("ReleaseErrorTrace: \nFile: ")) << lines;
  const std::string tail =
      "BufferFromFile.cpp\nError: RobKorvoModule::CopyFileToBuffer - Invalid controller path. Backslash not allowed.\n";
  // Without this check a shorter text would make the unsigned subtraction below wrap around. Only
  // the start and end are compared, as the folder of the source file in between depends on the
  // build.
  ASSERT_GE(lines.size(), tail.size());
  EXPECT_EQ(tail, lines.substr(lines.size() - tail.size())) << lines;
}

}  // namespace
