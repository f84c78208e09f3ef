// The virtual controller through COM, as the component meets it: activation
// under the connection manager's CLSID, synchronous and asynchronous
// requests, file transfers with progress, and registration.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "RobConnection.h"
#include "connection/virtual/VirtualControllerRegistration.h"
#include "connection/virtual/core/Results.h"
#include "tests/connection/StackCallback.h"
#include "tests/connection/virtual/VcTestFolder.h"

using namespace vc_test;

namespace {

// A BSTR for the length of a call.
class Bstr {
 public:
  // SysAllocString makes a copy of its own, so the literal or buffer passed in need not outlive
  // this object.
  explicit Bstr(const OLECHAR* text) : m_text(SysAllocString(text)) {}
  explicit Bstr(const fs::path& path) {
    const std::u16string text = path.u16string();
    // A null source only reserves the length and its terminator; the loop then fills the
    // characters one by one, because char16_t and OLECHAR are distinct types and a pointer to one
    // can't be passed as the other.
    m_text = SysAllocStringLen(nullptr, static_cast<UINT>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) m_text[i] = static_cast<OLECHAR>(text[i]);
  }
  // SysFreeString accepts null, so a failed allocation needs no check here. Copying is deleted
  // because two owners would free the same string twice.
  ~Bstr() { SysFreeString(m_text); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // Lends the string for a call. The callee must not free it, and it ends with this object, so a
  // temporary serves one full expression at most.
  operator BSTR() const { return m_text; }

 private:
  BSTR m_text = nullptr;
};

// Goes by the stored length instead of stopping at a zero character. A null BSTR has length 0 and
// gives an empty string.
std::string Utf8(BSTR text) {
  vc::Text wide;
  for (UINT i = 0; i < SysStringLen(text); ++i) wide.push_back(static_cast<char16_t>(text[i]));
  return U8(wide);
}

// The placeholder makes an answer without text show up in a failed comparison, where an empty
// string could pass for an empty answer.
std::string AnswerText(const RobOutParams& out) {
  return V_VT(&out.answer) == VT_BSTR ? Utf8(V_BSTR(&out.answer)) : "<no text>";
}

// Takes the pointer by reference and nulls it, so a second call does nothing and a pointer that
// SetUp didn't reach is skipped.
template <class T>
void ReleaseAll(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Values copied out of the answer record during OnAnswer, so that a test can read them after the
// record is gone. The thread is the one that made the call.
struct Delivered {
  HRESULT result;
  std::string text;
  ULONG userDef;
  std::thread::id thread;
};

struct Notified {
  ULONG value1, value2, userDef;
};

// A caller's callback that records what reaches it, from any thread.
class RecordingCallback final : public connection_test::StackCallback {
 public:
  RecordingCallback() : StackCallback(0) {}

  // Reads the answer but leaves it in the record, which stays the sender's to clear. The entry is
  // complete before the lock is released, so a woken waiter sees all four values.
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_answers.push_back({pRop->result, AnswerText(*pRop), pRop->userDef, std::this_thread::get_id()});
    m_changed.notify_all();
    return S_OK;
  }
  // Wakes nobody, since WaitAnswers looks at answers alone. A test of an asynchronous transfer
  // therefore waits for the answer first and reads the notes afterwards.
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG value1, ULONG value2, ULONG userDef) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_notes.push_back({value1, value2, userDef});
    return S_OK;
  }

  // A hang guard, not a timing check.
  std::vector<Delivered> WaitAnswers(size_t count) {
    std::unique_lock<std::mutex> hold(m_lock);
    // The predicate also covers answers that came before the wait began. After the time limit the
    // list may be shorter than count, so callers check its size before they index it; a count of 0
    // returns at once.
    m_changed.wait_for(hold, std::chrono::seconds(60), [&] { return m_answers.size() >= count; });
    return m_answers;
  }
  std::vector<Notified> Notes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_notes;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Delivered> m_answers;
  std::vector<Notified> m_notes;
};

// Keeps a bare pointer to the callback, which must outlive the request. Fields not set here are
// zero from the value initialisation.
RobInParams InParams(RecordingCallback* callback, RobCallType type, ULONG userDef) {
  RobInParams rip{};
  rip.riid = &IID__IRobCallback;
  rip.pCallback = callback;
  rip.callType = type;
  rip.timeOut = 2000;
  rip.userDef = userDef;
  return rip;
}

// A fresh controller folder, a registration on it and one open connection for each test. Tests
// that leave a callback on the stack reset the registration themselves, so TearDown has to cope
// with its absence.
class ComTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeController(folder);
    // Has to come before CoCreateInstance, which finds the connection manager's class through this
    // registration.
    registration = std::make_unique<VirtualControllerRegistration>(root);
    ASSERT_EQ(registration->Result(), S_OK) << registration->ErrorText();
    ASSERT_EQ(CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IRobConnectionManager,
                               reinterpret_cast<void**>(&manager)),
              S_OK);
    // Zeroed, so the answer starts as VT_EMPTY and can be cleared whatever the call does. The
    // returned HRESULT and out.result are checked separately: the first says the call went
    // through, the second is the controller's verdict.
    RobOutParams out{};
    Bstr url(OLESTR("/VC1/KORVO/T_ROB1/M"));
    ASSERT_EQ(manager->GetConnection(nullptr, &out, url, IID_IRobConnection, reinterpret_cast<void**>(&connection)),
              S_OK);
    EXPECT_EQ(out.result, S_OK);
    VariantClear(&out.answer);
    ASSERT_NE(connection, nullptr);
    // QueryInterface adds a reference for each interface it hands out, so file and errorText are
    // released on their own besides connection.
    ASSERT_EQ(connection->QueryInterface(IID_IRobFile, reinterpret_cast<void**>(&file)), S_OK);
    ASSERT_EQ(connection->QueryInterface(IID_IRobErrorText, reinterpret_cast<void**>(&errorText)), S_OK);
  }
  // GoogleTest runs this even when an ASSERT in SetUp failed, so pointers and registration may
  // still be null. The interfaces must go before the count, or they would show up as live objects.
  void TearDown() override {
    ReleaseAll(errorText);
    ReleaseAll(file);
    ReleaseAll(connection);
    ReleaseAll(manager);
    if (registration != nullptr) {
      EXPECT_EQ(registration->LiveObjects(), 0);
    }
  }

  // The four strings live until SendRequest returns. The address is fixed to module M of task
  // T_ROB1; a null rip makes a synchronous request.
  HRESULT Send(RobInParams* rip, RobOutParams* out, const OLECHAR* verb, const OLECHAR* resource, const OLECHAR* args) {
    Bstr v(verb), u(OLESTR("/VC1/KORVO/T_ROB1/M")), r(resource), a(args);
    return connection->SendRequest(rip, out, v, u, r, a);
  }
  std::string LastErrorText() {
    // The caller owns the text it gets back and frees it; a null text reads as an empty string.
    BSTR text = nullptr;
    EXPECT_EQ(errorText->GetErrorText(&text), S_OK);
    const std::string out = Utf8(text);
    SysFreeString(text);
    return out;
  }

  // Declared first and so destroyed last: the registration is gone before the folder under it is
  // removed.
  TempFolder folder;
  fs::path root;
  std::unique_ptr<VirtualControllerRegistration> registration;
  IRobConnectionManager* manager = nullptr;
  IRobConnection* connection = nullptr;
  IRobFile* file = nullptr;
  IRobErrorText* errorText = nullptr;
};

TEST_F(ComTest, AnswersSynchronousRequestsInTheOutRecord) {
  RobOutParams out{};
  ASSERT_EQ(Send(nullptr, &out, OLESTR("Get"), OLESTR("TextRange"), OLESTR("-BegPos 1,0 -EndPos 1,5")), S_OK);
  EXPECT_EQ(out.result, S_OK);
  // Both ends of a range are included, with lines counted from 1 and columns from 0: 1,0 to 1,5 is
  // six characters, "MODULE" out of "MODULE M".
  EXPECT_EQ(AnswerText(out), "-Head 1,0;1,5;0;0;MODULE");
  VariantClear(&out.answer);

  // A refusal is an answer too: a negative result with its text.
  ASSERT_EQ(Send(nullptr, &out, OLESTR("Get"), OLESTR("TextRange"), OLESTR("-BegPos x")), S_OK);
  EXPECT_EQ(out.result, vc::kBadRequest);
  EXPECT_NE(AnswerText(out).find("malformed argument string"), std::string::npos);
  VariantClear(&out.answer);

  ULONG size = 0;
  ASSERT_EQ(connection->GetMaxMessageSize(nullptr, &out, &size), S_OK);
  // The default layout's settings hold just a name, so 2800 is the size used when the folder sets
  // none.
  EXPECT_EQ(size, 2800u);
  ASSERT_EQ(connection->GetMediumMessageSize(nullptr, &out, &size), S_OK);
  EXPECT_EQ(size, 2800u);
  // Without an out record there is nowhere to put an answer, so the call itself fails instead of
  // reporting through out.result.
  EXPECT_EQ(Send(nullptr, nullptr, OLESTR("Get"), OLESTR("ChangeCount"), OLESTR("")), E_POINTER);
}

TEST_F(ComTest, ConnectsOnlyToItsOwnController) {
  RobOutParams out{};
  IRobConnection* other = nullptr;
  Bstr url(OLESTR("/VC9/KORVO/T_ROB1/M"));
  // An unknown controller is a refusal, not a failed call: the method returns S_OK, leaves the
  // connection null and puts the reason in the out record.
  ASSERT_EQ(manager->GetConnection(nullptr, &out, url, IID_IRobConnection, reinterpret_cast<void**>(&other)), S_OK);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(out.result, vc::kNoModule);
  EXPECT_NE(AnswerText(out).find("no controller \"VC9\""), std::string::npos) << AnswerText(out);
  // It names the controller the folder holds, since the component may show only this text.
  EXPECT_NE(AnswerText(out).find(" holds controller VC1"), std::string::npos) << AnswerText(out);
  VariantClear(&out.answer);
}

// Asynchronous requests return at once and are answered from the worker, in
// the order sent, each with its caller's userDef.
TEST_F(ComTest, AnswersAsynchronousRequestsFromTheWorker) {
  RecordingCallback callback;
  for (ULONG i = 1; i <= 3; ++i) {
    RobInParams rip = InParams(&callback, RobCallType_Async, 100 + i);
    RobOutParams out{};
    // Each request inserts a character at the start of the module and so raises the change count
    // by one. The counts 1, 2 and 3 in the answers prove the order in which the requests were
    // carried out.
    ASSERT_EQ(Send(&rip, &out, OLESTR("Set"), OLESTR("TextRange"),
                   OLESTR("-InsMode Before -BegPos 1,0 -EndPos 1,0 -QMode Try -Text 1 x")),
              S_OK);
    // At this point success means just that the request was accepted; the empty answer shows that
    // the outcome comes later through the callback.
    EXPECT_EQ(out.result, S_OK);
    EXPECT_EQ(V_VT(&out.answer), VT_EMPTY);
    EXPECT_EQ(out.userDef, 100 + i);
  }
  const std::vector<Delivered> answers = callback.WaitAnswers(3);
  ASSERT_EQ(answers.size(), 3u);
  for (ULONG i = 0; i < 3; ++i) {
    EXPECT_EQ(answers[i].result, S_OK);
    EXPECT_EQ(answers[i].text, "-CC " + std::to_string(i + 1));
    EXPECT_EQ(answers[i].userDef, 101 + i);
    EXPECT_NE(answers[i].thread, std::this_thread::get_id());
  }
  registration.reset();  // answers what is queued, then lets go of every callback
  // No reference may be left when the callback leaves the stack, which happens before the
  // fixture's TearDown.
  EXPECT_EQ(callback.Refs(), 0u);
}

TEST_F(ComTest, FileTransfersReportProgressToTheCallback) {
  const fs::path local = folder.Path() / "up.txt";
  // 153600 bytes, enough for the transfer to report more than once: the first note has value1 at
  // 0, the last at 153600, and value2 stays at the total.
  const std::string bytes(150 * 1024, 'k');
  WriteBytes(local, bytes);
  RecordingCallback callback;
  RobInParams rip = InParams(&callback, RobCallType_Sync, 9);
  RobOutParams out{};
  Bstr localPath(local), remote(OLESTR("(TEMP$)/0000ABCD"));
  ASSERT_EQ(file->PutFile(&rip, &out, localPath, remote), S_OK);
  EXPECT_EQ(out.result, S_OK);
  VariantClear(&out.answer);
  const std::vector<Notified> notes = callback.Notes();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(notes.front().value1, 0u);
  EXPECT_EQ(notes.back().value1, bytes.size());
  for (const Notified& note : notes) {
    EXPECT_EQ(note.value2, bytes.size());
    EXPECT_EQ(note.userDef, 9u);
  }
  EXPECT_TRUE(callback.WaitAnswers(0).empty()) << "a synchronous call answers in its out record";

  const fs::path back = folder.Path() / "back.txt";
  Bstr backPath(back);
  // Source first, target second, as in PutFile, so here the remote name comes before the local
  // path.
  ASSERT_EQ(file->GetFile(nullptr, &out, remote, backPath), S_OK);
  EXPECT_EQ(out.result, S_OK);
  EXPECT_EQ(ReadBytes(back), bytes);
  ASSERT_EQ(file->RemoveFile(nullptr, &out, remote), S_OK);
  EXPECT_EQ(out.result, S_OK);
  // Removing the file again proves that the first removal took effect; the refusal comes in the
  // out record while the call returns S_OK.
  ASSERT_EQ(file->RemoveFile(nullptr, &out, remote), S_OK);
  EXPECT_EQ(out.result, vc::kNoFile);
  EXPECT_EQ(AnswerText(out), "no controller file \"(TEMP$)/0000ABCD\"");
  VariantClear(&out.answer);

  // An asynchronous transfer notifies and answers from the worker.
  RobInParams async = InParams(&callback, RobCallType_Async, 10);
  ASSERT_EQ(file->PutFile(&async, &out, localPath, remote), S_OK);
  // The synchronous transfer added no answer to this callback, so the first one to arrive belongs
  // to the asynchronous call. The older notes with userDef 9 are still in front, hence the look at
  // the last note.
  const std::vector<Delivered> answers = callback.WaitAnswers(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].result, S_OK);
  EXPECT_EQ(answers[0].userDef, 10u);
  EXPECT_EQ(callback.Notes().back().userDef, 10u);
  // Makes the worker let go of the callback before it leaves the stack.
  registration.reset();
}

TEST_F(ComTest, AFailingLocalFileFailsTheCallWithItsReason) {
  RobOutParams out{};
  Bstr missing(folder.Path() / "missing.txt"), remote(OLESTR("(TEMP$)/0000ABCD"));
  // A local file problem fails the call itself and explains itself through IRobErrorText, unlike a
  // controller's refusal, which returns S_OK with a negative out.result.
  EXPECT_EQ(file->PutFile(nullptr, &out, missing, remote), E_FAIL);
  EXPECT_NE(LastErrorText().find("cannot read local file"), std::string::npos) << LastErrorText();
  RobOutParams fine{};
  ASSERT_EQ(Send(nullptr, &fine, OLESTR("Get"), OLESTR("ChangeCount"), OLESTR("")), S_OK);
  VariantClear(&fine.answer);
  EXPECT_EQ(LastErrorText(), "");  // each call starts afresh
}

// Uses no fixture because registering is the thing under test, first through the class and then
// through the exported functions.
TEST(RegistrationTest, RefusesTheSeedItselfAndWorksOnACopy) {
  TempFolder folder;
  VirtualControllerRegistration direct(ExampleFolder());
  EXPECT_TRUE(FAILED(direct.Result()));
  EXPECT_NE(direct.ErrorText().find("is protected"), std::string::npos) << direct.ErrorText();

  const std::u16string work = (folder.Path() / "vc").u16string();
  const std::u16string seed = ExampleFolder().u16string();
  // The exported function takes zero-terminated, non-const text, so the characters are copied into
  // vectors and a zero is appended to each.
  std::vector<OLECHAR> workText(work.begin(), work.end()), seedText(seed.begin(), seed.end());
  workText.push_back(0);
  seedText.push_back(0);
  DWORD cookie = 0;
  BSTR why = nullptr;
  ASSERT_EQ(RobVirtualControllerRegister(workText.data(), seedText.data(), &cookie, &why), S_OK);
  EXPECT_EQ(why, nullptr);
  IRobConnectionManager* manager = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IRobConnectionManager,
                             reinterpret_cast<void**>(&manager)),
            S_OK);
  // Released before the revoke, so that no object of this registration is outstanding when it
  // ends.
  ReleaseAll(manager);
  EXPECT_EQ(RobVirtualControllerRevoke(cookie), S_OK);
  // A cookie is good for one revoke; the second finds nothing under it.
  EXPECT_EQ(RobVirtualControllerRevoke(cookie), E_INVALIDARG);
  // The copy made from the seed stays on disk after the revoke.
  EXPECT_TRUE(fs::exists(folder.Path() / "vc" / "T_ROB1" / "MainModule.txt"));

  // With no seed, the example folder itself would be the working folder, which is refused. On
  // failure the caller receives the reason as a BSTR and has to free it.
  ASSERT_EQ(RobVirtualControllerRegister(seedText.data(), nullptr, &cookie, &why), E_FAIL);
  ASSERT_NE(why, nullptr);
  EXPECT_NE(Utf8(why).find("is protected"), std::string::npos);
  SysFreeString(why);
}

}  // namespace
