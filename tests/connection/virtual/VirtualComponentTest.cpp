// The component against the virtual controller, bound as a client binds it:
// Init finds the virtual controller through CoCreateInstance, and every
// request and file transfer goes over the interfaces a real connection has.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "connection/virtual/VirtualControllerRegistration.h"
#include "tests/connection/virtual/VcTestFolder.h"
#include "tests/support/HelperFixture.h"

using namespace vc_test;

namespace {

// One character per byte. The cast to unsigned char keeps 0x80 at 0x0080; a signed char would be
// sign-extended to 0xFF80.
std::vector<unsigned short> Chars(const std::string& text) {
  std::vector<unsigned short> out;
  for (const char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Runs each test on a working copy of the example controller, with a helper already bound to
// MainModule. Tests change files under work and leave the example as it is, which other tests read
// too.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work = folder.Path() / "vc";
    // The work folder doesn't exist yet, so the registration fills it from the example. Later
    // registrations with the same arguments rely on the existing folder being kept, edits and
    // added files included.
    registration = std::make_unique<VirtualControllerRegistration>(work, ExampleFolder());
    ASSERT_EQ(registration->Result(), S_OK) << registration->ErrorText();
    module = CreateHelper();
    ASSERT_TRUE(module);
    ASSERT_EQ(InitHelper(module.Get(), "/VC1/KORVO/T_ROB1/MainModule"), S_OK) << LastError(module.Get());
    text = As<IRobKorvoText>(module.Get(), IID_IRobKorvoText);
  }
  // The helper and its text interface go first, so that what they held on the controller is given
  // back before live objects are counted.
  void TearDown() override {
    text.Release();
    module.Release();
    if (registration != nullptr) {
      EXPECT_EQ(registration->LiveObjects(), 0);
    }
  }
  // Reads the working copy directly, past the component and the controller, so a test can check
  // what was really saved.
  std::string OnDisk(const char* task, const char* name) {
    return ReadBytes(work / task / (std::string(name) + vc::kModuleExtension));
  }
  // The working copy read again with pages of the component's fallback
  // size, so that a module of a few KB travels through the file store.
  void UseSmallPages() {
    // The old helper and registration must be gone before the settings change, because the new
    // page size takes effect with the next registration.
    text.Release();
    module.Release();
    registration.reset();
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // folder is registered again. Append mode keeps the existing settings.
    std::ofstream(work / vc::kSettingsFile, std::ios::app) << "maxMessageSize 2800\n";
    registration = std::make_unique<VirtualControllerRegistration>(work, ExampleFolder());
    ASSERT_EQ(registration->Result(), S_OK) << registration->ErrorText();
    // This helper is not bound to a module yet; the caller has to call InitHelper before using
    // text.
    module = CreateHelper();
    ASSERT_TRUE(module);
    text = As<IRobKorvoText>(module.Get(), IID_IRobKorvoText);
  }
  std::vector<std::string> StoreFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // The error code keeps a missing folder from throwing. An empty result therefore means either
    // no store folder or no files in it.
    for (const auto& entry : fs::directory_iterator(work / vc::kTempFolder, error)) {
      files.push_back(entry.path().filename().string());
    }
    return files;
  }

  // Destruction runs from the last member up: interfaces, then registration, then the folder they
  // work in.
  TempFolder folder;
  fs::path work;
  std::unique_ptr<VirtualControllerRegistration> registration;
  ComPtr<IRobKorvoModule> module;
  ComPtr<IRobKorvoText> text;
};

TEST_F(ComponentTest, ReadsSearchesAndEditsAModule) {
  const std::string original = OnDisk("T_ROB1", "MainModule");
  ULONG cc = 0;
  ULONG lines = 0;
  ULONG columns = 0;
  ASSERT_EQ(text->GetTextExt(nullptr, &lines, &columns, &cc), S_OK) << LastError(module.Get());
  // Counts the lines of the example's MainModule, so an edit to that file can change this number
  // and the positions below.
  EXPECT_EQ(lines, 34u);
  EXPECT_EQ(cc, 0u);

  // Both ends are included: columns 0 to 16 are 17 characters, exactly "MODULE MainModule".
  RobPosExt range{{1, 0}, {1, 16}};
  // Starts at a value other than the expected one, so the OK below must have been written by the
  // call.
  RobRetrievalStatus status = RobRetrievalStatus_BufferFull;
  CBstr piece;
  ASSERT_EQ(text->GetTextRange(nullptr, &range, &status, piece.Out(), &cc), S_OK) << LastError(module.Get());
  EXPECT_EQ(Narrow(piece.Get()), "MODULE MainModule");
  EXPECT_EQ(status, RobRetrievalStatus_OK);

  RobPos found{0, 0};
  CBstr needle = Bstr("TakePart;");
  ASSERT_EQ(text->SearchText(nullptr, RobPos{1, 0}, needle.Get(), &found, &cc), S_OK) << LastError(module.Get());
  EXPECT_EQ(found.line, 10u);
  EXPECT_EQ(found.col, 6u);

  // "partsDone" on line 3 becomes "count".
  std::vector<unsigned short> replacement = Chars("count");
  CBstr newName;
  // Columns 11 to 19 cover the nine characters of "partsDone"; the five of "count" replace them,
  // so the rest of the line moves left by four.
  ASSERT_EQ(text->SetTextRange(nullptr, RobReplaceMode_ReplaceText, RobPosExt{{3, 11}, {3, 19}},
                               static_cast<ULONG>(replacement.size()), replacement.data(), RobQueryMode_Try,
                               newName.Out(), &cc),
            S_OK)
      << LastError(module.Get());
  EXPECT_EQ(cc, 1u);
  EXPECT_EQ(newName.Get(), nullptr);

  std::string expected = original;
  expected.replace(expected.find("partsDone"), 9, "count");
  CBstr whole;
  ASSERT_EQ(text->GetText(nullptr, whole.Out(), &cc), S_OK) << LastError(module.Get());
  EXPECT_EQ(Narrow(whole.Get()), expected);
  EXPECT_EQ(cc, 1u);
  // The edit is on disk as soon as the call has returned, while the helper is still open.
  EXPECT_EQ(OnDisk("T_ROB1", "MainModule"), expected);
  EXPECT_EQ(ReadBytes(ExampleFolder() / "T_ROB1" / "MainModule.txt"), original);
}

TEST_F(ComponentTest, LargeModulesTravelThroughTheFileStore) {
  // An ASSERT inside UseSmallPages leaves only that function; this wrapper makes its failure end
  // the test as well.
  ASSERT_NO_FATAL_FAILURE(UseSmallPages());
  ASSERT_EQ(InitHelper(module.Get(), "/VC1/KORVO/T_ROB2/PathData"), S_OK) << LastError(module.Get());
  const std::string original = OnDisk("T_ROB2", "PathData");
  // Guards the premise: a module of 2800 bytes or fewer could fit into an answer, and the test
  // would pass without touching the file store.
  ASSERT_GT(original.size(), 2800u);
  ULONG cc = 0;
  CBstr whole;
  ASSERT_EQ(text->GetText(nullptr, whole.Out(), &cc), S_OK) << LastError(module.Get());
  EXPECT_EQ(Narrow(whole.Get()), original);
  // The transfer file is removed once the text has been read; the same is checked after the write
  // below.
  EXPECT_TRUE(StoreFiles().empty());

  const std::string changed = original + "! taught again\n";
  std::vector<unsigned short> chars = Chars(changed);
  CBstr newName;
  ASSERT_EQ(text->SetText(nullptr, static_cast<ULONG>(chars.size()), chars.data(), newName.Out(), &cc), S_OK)
      << LastError(module.Get());
  // Replacing the whole module counts as one change, whatever its size.
  EXPECT_EQ(cc, 1u);
  EXPECT_EQ(OnDisk("T_ROB2", "PathData"), changed);
  EXPECT_TRUE(StoreFiles().empty());
}

// A module in an answer and a module through the file store come back as the
// same characters, whatever bytes they hold (0x80 and 0x81 among them).
TEST_F(ComponentTest, AnswerAndFileStoreGiveAModuleTheSameCharacters) {
  ASSERT_NO_FATAL_FAILURE(UseSmallPages());
  // The registration is taken down again so that the new module files are in place before the
  // folder is next registered.
  text.Release();
  module.Release();
  registration.reset();
  std::string line;
  // 224 different bytes, 225 with the line feed. The counter is an int because a signed char
  // couldn't reach 0xFF. The large module repeats this line until it passes 2800 bytes: 12 copies
  // make 2700, 13 make 2925.
  for (int c = 0x20; c <= 0xFF; ++c) line.push_back(static_cast<char>(c));
  line += "\n";
  std::string large;
  while (large.size() <= 2800) large += line;
  // At 225 bytes this one fits into an answer, while its namesake in T_ROB2 has to take the file
  // store.
  WriteBytes(work / "T_ROB1" / "High.txt", line);
  WriteBytes(work / "T_ROB2" / "High.txt", large);
  registration = std::make_unique<VirtualControllerRegistration>(work, ExampleFolder());
  ASSERT_EQ(registration->Result(), S_OK) << registration->ErrorText();

  std::vector<std::basic_string<OLECHAR>> whole;
  for (const char* url : {"/VC1/KORVO/T_ROB1/High", "/VC1/KORVO/T_ROB2/High"}) {
    ComPtr<IRobKorvoModule> helper = CreateHelper();
    ASSERT_TRUE(helper);
    ASSERT_EQ(InitHelper(helper.Get(), url), S_OK) << LastError(helper.Get());
    ComPtr<IRobKorvoText> reader = As<IRobKorvoText>(helper.Get(), IID_IRobKorvoText);
    CBstr got;
    ULONG cc = 0;
    ASSERT_EQ(reader->GetText(nullptr, got.Out(), &cc), S_OK) << url << ": " << LastError(helper.Get());
    // Built with the BSTR's own length and kept as raw characters, so no conversion can hide a
    // difference between the two paths.
    whole.emplace_back(got.Get(), SysStringLen(got.Get()));
  }
  EXPECT_TRUE(StoreFiles().empty());
  // One character per byte is expected, so no byte was dropped or merged with its neighbour.
  ASSERT_EQ(whole[0].size(), line.size());
  // Repeats the small module's text up to the length of the large one. Equality then checks both
  // content and length, since a stray or lost character would break the pattern.
  std::basic_string<OLECHAR> repeated;
  while (repeated.size() < whole[1].size()) repeated += whole[0];
  EXPECT_TRUE(whole[1] == repeated) << "the two paths disagree";
}

TEST_F(ComponentTest, RefusalsReachTheClientWithTheControllersText) {
  RobPosExt range{{99, 0}, {99, 4}};
  RobRetrievalStatus status = RobRetrievalStatus_OK;
  CBstr piece;
  ULONG cc = 0;
  // The component turns a refusal into the HRESULT of its own method and keeps the controller's
  // text as the last error. The cast is needed because the constant doesn't fit a signed 32-bit
  // value.
  EXPECT_EQ(text->GetTextRange(nullptr, &range, &status, piece.Out(), &cc), static_cast<HRESULT>(0x80040203));
  EXPECT_NE(LastError(module.Get()).find("TextRange: the range begins at 99,0, outside the module"), std::string::npos)
      << LastError(module.Get());

  ComPtr<IRobKorvoModule> other = CreateHelper();
  EXPECT_EQ(InitHelper(other.Get(), "/VC1/KORVO/T_ROB1/Missing"), S_OK);  // the controller is there
  ComPtr<IRobKorvoText> otherText = As<IRobKorvoText>(other.Get(), IID_IRobKorvoText);
  // Init doesn't look for the module, so its absence shows at the first request.
  EXPECT_EQ(otherText->GetChangeCount(nullptr, &cc), static_cast<HRESULT>(0x80040202));
  EXPECT_NE(LastError(other.Get()).find("no module Missing in task T_ROB1"), std::string::npos);
}

TEST_F(ComponentTest, ReportsModuleAttributes) {
  // Binds the helper from SetUp to another module. The address leaves out the controller name and
  // still reaches the registered one.
  ASSERT_EQ(InitHelper(module.Get(), "KORVO/T_ROB1/CellData"), S_OK);
  ULONG attributes = 0;
  ASSERT_EQ(module->GetModuleAttributes(nullptr, &attributes), S_OK) << LastError(module.Get());
  EXPECT_EQ(attributes, 2u);  // "010000": bit 1
}

// An asynchronous request reaches the caller's callback from the worker; the
// caller unpacks the answer it was given.
class AnswerCatcher final : public _IRobCallback {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IRobCallback) ? this : nullptr;
    return *ppv != nullptr ? S_OK : E_NOINTERFACE;
  }
  // Counted, so that the catcher leaves the stack only when the worker has
  // given back the reference it held for the answer.
  ULONG STDMETHODCALLTYPE AddRef() override {
    // The count shares the lock with the condition variable, because WaitReleased waits for it to
    // change.
    std::lock_guard<std::mutex> hold(m_lock);
    return ++m_refs;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    std::lock_guard<std::mutex> hold(m_lock);
    // Taken while the lock is held. Once the lock is released, a waiting test may see 0 and let
    // the catcher go, so the return uses the local value and no member.
    const ULONG left = --m_refs;
    m_changed.notify_all();
    return left;
  }
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_userDef = pRop->userDef;
    m_result = pRop->result;
    // VariantCopy clears its target first, so the target must be a valid variant. The copy is a
    // deep one, which lets the test unpack the answer after the sender's record is gone.
    VariantInit(&m_answer);
    VariantCopy(&m_answer, &pRop->answer);
    m_done = true;
    m_changed.notify_all();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG, ULONG, ULONG) override { return S_OK; }
  bool Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    // Returns false if no answer came in time. An answer that arrived before the wait is caught by
    // the predicate.
    return m_changed.wait_for(hold, std::chrono::seconds(60), [this] { return m_done; });
  }
  bool WaitReleased() {
    std::unique_lock<std::mutex> hold(m_lock);
    // Also true before the first AddRef, so it says something only after Wait has seen the answer.
    return m_changed.wait_for(hold, std::chrono::seconds(60), [this] { return m_refs == 0; });
  }
  // An empty variant can be cleared as well, so this holds when no answer came.
  ~AnswerCatcher() { VariantClear(&m_answer); }

  // Read by the test without the lock, which is sound only after Wait has returned true. The
  // result starts as a failure, so a missing answer can't look like success.
  ULONG m_userDef = 0;
  HRESULT m_result = E_FAIL;
  VARIANT m_answer{};

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_done = false;
  ULONG m_refs = 0;
};

TEST_F(ComponentTest, AnswersAsynchronousRequestsThroughTheCallback) {
  AnswerCatcher catcher;
  RobInParams rip{};
  rip.riid = &IID__IRobCallback;
  rip.pCallback = &catcher;
  rip.callType = RobCallType_Async;
  rip.userDef = 4711;
  ULONG cc = 0;
  ASSERT_EQ(text->GetChangeCount(&rip, &cc), S_OK);
  // The asynchronous call has no count to give yet and marks that with all bits set, which can't
  // be confused with the real count of 0 unpacked below.
  EXPECT_EQ(cc, 0xFFFFFFFFu);
  ASSERT_TRUE(catcher.Wait());
  // The catcher lives on this stack, so the worker's reference must be back before the test ends.
  EXPECT_TRUE(catcher.WaitReleased());
  EXPECT_EQ(catcher.m_userDef, 4711u);
  EXPECT_EQ(catcher.m_result, S_OK);
  ASSERT_EQ(text->UnpackChangeCount(&catcher.m_answer, &cc), S_OK);
  EXPECT_EQ(cc, 0u);
}

}  // namespace
