// The scripted connection, driven only through COM, the way the component meets it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "connection/scripted/ScriptedController.h"
#include "connection/scripted/ScriptedFolderStore.h"
#include "tests/connection/StackCallback.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/com/InParams.h"
#include "base/com/Record.h"

namespace {

// --- small owners for the test's side of the calls ---------------------------

// A BSTR argument made from a literal, passed where a BSTR goes.
class Bstr : public CBstr {
 public:
  // SysAllocString stops at the first NUL, so this form suits plain literals. Text with a NUL
  // inside has to go through the Utf16String constructor below.
  explicit Bstr(const OLECHAR* text) : CBstr(SysAllocString(text)) {}
  // The length is passed explicitly, so embedded NULs survive: the units a, NUL, b become a BSTR
  // of length 3. An empty string becomes a zero-length BSTR, not a null one.
  explicit Bstr(const Utf16String& text) : CBstr(SysAllocStringLen(text.data(), UINT(text.size()))) {}
  // Lends the pointer for the length of a call. The Bstr has to outlive that call, which is why
  // the tests keep their arguments in named locals.
  operator BSTR() const { return Get(); }
};

template <class T>
using Ref = ComPtr<T>;

// A RobOutParams as the component holds it: zeroed, answer freed at the end.
struct OutParams : RobOutParams {
  OutParams() : RobOutParams() { CRecordTraits<RobOutParams>::Init(*this); }
  ~OutParams() { CRecordTraits<RobOutParams>::Clear(*this); }
  // A copy would hold the same answer pointer, and both destructors would then clear it.
  OutParams(const OutParams&) = delete;
  OutParams& operator=(const OutParams&) = delete;
  bool HasText() const { return V_VT(&answer) == VT_BSTR && V_BSTR(&answer) != nullptr; }
  std::string Text() const {
    return HasText() ? ScriptedUtf8(Utf16String(V_BSTR(&answer), SysStringLen(V_BSTR(&answer)))) : "<none>";
  }
};

// Asks through QueryInterface, so it works from whichever interface of the object the test holds.
// Failures come back as marker texts instead of assertions, so a comparison at the call site shows
// which step went wrong. An empty result means that GetErrorText itself succeeded.
std::string ErrorTextOf(IUnknown* object) {
  Ref<IRobErrorText> errorText;
  if (FAILED(object->QueryInterface(IID_IRobErrorText, errorText.OutVoid()))) return "<no IRobErrorText>";
  CBstr text;
  if (FAILED(errorText->GetErrorText(text.Out()))) return "<GetErrorText failed>";
  return ScriptedUtf8(Utf16String(text.Get(), text.Length()));
}

// The caller's callback: records what arrives, and on which thread.
class RecordingCallback : public connection_test::StackCallback {
 public:
  // One entry serves both callback methods, told apart by isAnswer. Fields that a method does not
  // fill keep their defaults, so reserved stays -1 for a notification, while an answer overwrites
  // it with the value from the record.
  struct Event {
    bool isAnswer = false;
    HRESULT result = S_OK;
    std::string text;  // "<none>" for a non-text answer
    ULONG value1 = 0, value2 = 0, userDef = 0;
    LONG reserved = -1;
    std::thread::id thread;
  };

  RecordingCallback() : StackCallback(1) {}  // the test's own reference

  // Copies the fields and converts the text before returning, so a stored event does not depend on
  // the caller's record afterwards.
  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override {
    Event e;
    e.isAnswer = true;
    e.result = pRop->result;
    e.text = V_VT(&pRop->answer) == VT_BSTR
                 ? ScriptedUtf8(Utf16String(V_BSTR(&pRop->answer), SysStringLen(V_BSTR(&pRop->answer))))
                 : "<none>";
    e.userDef = pRop->userDef;
    e.reserved = pRop->reserved;
    e.thread = std::this_thread::get_id();
    Add(e);
    return S_OK;
  }
  // isAnswer keeps its default of false, which is how the tests recognise a notification in the
  // shared list.
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG value1, ULONG value2, ULONG userDef) override {
    Event e;
    e.value1 = value1;
    e.value2 = value2;
    e.userDef = userDef;
    e.thread = std::this_thread::get_id();
    Add(e);
    return S_OK;
  }

  // Returns a copy taken under the lock, so the test can walk the events without holding it, even
  // if the worker thread adds more meanwhile.
  std::vector<Event> Events() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events;
  }

 private:
  // Both callback methods come through here, on the worker thread or on the calling thread, so the
  // order of m_events is the order of arrival across both kinds of event.
  void Add(const Event& e) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_events.push_back(e);
  }
  mutable std::mutex m_lock;
  std::vector<Event> m_events;
};

// The fixed fields are non-zero and differ from each other, so a field that was dropped or swapped
// shows up when a recorded request is compared. Reserved is 5 here while the tests expect 0 in the
// answers, which shows that it is not echoed the way userDef is.
RobInParams CallerParams(RecordingCallback* callback, RobCallType callType, ULONG userDef) {
  return InParams().Callback(callback).CallType(callType).TimeOut(2000).UserDef(userDef).Reserved(5).Cid(9);
}

const OLECHAR kUrl[] = OLESTR("/ctrl1/KORVO/T_ROB1/MainMod");

// The way the component gets its connection: activation, GetConnection, release the manager.
class ScriptedConnectionTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a class
  // object that was not registered.
  void SetUp() override { ASSERT_EQ(ctl.RegistrationResult(), S_OK); }

  // The ASSERT macros only return from this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well. The manager is released on return, which
  // leaves the connection as the one live object; tests that check LiveObjects() rely on that.
  void Connect() {
    Ref<IRobConnectionManager> manager;
    ASSERT_EQ(CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IRobConnectionManager,
                               manager.OutVoid()),
              S_OK);
    OutParams out;
    Bstr url(kUrl);
    ASSERT_EQ(manager->GetConnection(nullptr, &out, url, IID_IRobConnection, connection.OutVoid()), S_OK);
    ASSERT_NE(connection.Get(), nullptr);
    ASSERT_EQ(out.result, S_OK);
  }

  // Sends to kUrl and returns the HRESULT of the call itself; the controller's own verdict is in
  // out.result. The BSTRs are freed when this returns, so what the tests later read from
  // Requests() has to be the controller's own copy.
  HRESULT Send(RobInParams* rip, OutParams& out, const OLECHAR* verb, const OLECHAR* resource,
               const Utf16String& args) {
    Bstr v(verb), u(kUrl), r(resource), a(args);
    return connection->SendRequest(rip, &out, v, u, r, a);
  }

  // Declared before connection, so it is destroyed after it: the connection is released while its
  // controller is still alive.
  ScriptedController ctl;
  Ref<IRobConnection> connection;
};

// --- activation and GetConnection ---------------------------------------------

TEST(ScriptedActivation, ClassObjectIsFoundWhileTheControllerLivesAndEverythingIsReleased) {
  {
    // A local controller instead of the fixture's, because the end of this block is part of the
    // test: once the controller is destroyed, the same activation has to fail.
    ScriptedController ctl;
    ASSERT_EQ(ctl.RegistrationResult(), S_OK);
    Ref<IRobConnectionManager> manager;
    ASSERT_EQ(
        CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_ALL, IID_IRobConnectionManager, manager.OutVoid()),
        S_OK);
    // This is the manager. The registered class object does not add to the count.
    EXPECT_EQ(ctl.LiveObjects(), 1);

    Ref<IRobConnection> connection;
    OutParams out;
    Bstr url(kUrl);
    ASSERT_EQ(manager->GetConnection(nullptr, &out, url, IID_IRobConnection, connection.OutVoid()), S_OK);
    ASSERT_NE(connection.Get(), nullptr);
    EXPECT_EQ(out.result, S_OK);
    EXPECT_EQ(V_VT(&out.answer), VT_EMPTY);
    // No in-params were passed, so there is no userDef to echo and the field is 0.
    EXPECT_EQ(out.userDef, 0u);
    EXPECT_EQ(out.reserved, 0);
    // The connection does not need its manager: the count goes from two objects to one, and the
    // connection stays usable.
    manager.Release();
    EXPECT_EQ(ctl.LiveObjects(), 1);  // the connection alone
    EXPECT_EQ(ctl.ConnectionsCreated(), 1u);
    ASSERT_EQ(ctl.ConnectionUrls().size(), 1u);
    EXPECT_EQ(ctl.ConnectionUrls()[0], Utf16String(kUrl));

    connection.Release();
    EXPECT_EQ(ctl.LiveObjects(), 0);
  }
  Ref<IUnknown> none;
  EXPECT_TRUE(FAILED(
      CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.OutVoid())));
  EXPECT_EQ(none.Get(), nullptr);
}

TEST_F(ScriptedConnectionTest, GetConnectionHonoursTheScriptedOutcome) {
  // hr and result are what the script is told to produce: hr is returned by GetConnection, result
  // is written into the out record. The expect fields say what the caller then sees.
  struct Case {
    const char* name;
    HRESULT hr, result;
    const IID* riid;
    HRESULT expectHr, expectResult;
    bool expectConnection;
    const char* expectText;
  };
  // A failing hr leaves the record at 0x7777 and hands out nothing. A failing result still returns
  // S_OK with a connection, and adds a text. S_FALSE is a success code, so it passes through
  // without text. An interface the connection does not serve fails the call in the same way as a
  // failing hr.
  const Case cases[] = {
      {"plain", S_OK, S_OK, &IID_IRobConnection, S_OK, S_OK, true, "<none>"},
      {"call fails", E_ACCESSDENIED, S_OK, &IID_IRobConnection, E_ACCESSDENIED, 0x7777, false, "<none>"},
      {"controller refuses", S_OK, HRESULT(0x80040002), &IID_IRobConnection, S_OK, HRESULT(0x80040002), true,
       "scripted connection refused"},
      {"success code passes", S_OK, S_FALSE, &IID_IRobConnection, S_OK, S_FALSE, true, "<none>"},
      {"interface not served", S_OK, S_OK, &IID_IClassFactory, E_NOINTERFACE, 0x7777, false, "<none>"},
  };
  // One manager serves every case, so options set after its creation have to take effect at the
  // next GetConnection.
  Ref<IRobConnectionManager> manager;
  ASSERT_EQ(CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IRobConnectionManager,
                             manager.OutVoid()),
            S_OK);
  // Runs 1, 1, 2, 3, 3 over the five cases: an attempt that hands out no connection does not count
  // as created.
  std::size_t handedOut = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedOptions options;
    options.getConnectionHr = c.hr;
    options.getConnectionResult = c.result;
    ctl.SetOptions(options);
    OutParams out;
    out.result = 0x7777;  // shows whether the record was written
    RecordingCallback cb;
    RobInParams rip = CallerParams(&cb, RobCallType_Sync, 31);
    Bstr url(kUrl);
    Ref<IUnknown> got;
    EXPECT_EQ(manager->GetConnection(&rip, &out, url, *c.riid, got.OutVoid()), c.expectHr);
    EXPECT_EQ(got.Get() != nullptr, c.expectConnection);
    EXPECT_EQ(out.result, c.expectResult);
    EXPECT_EQ(out.Text(), c.expectText);
    if (c.expectConnection) {
      EXPECT_EQ(out.userDef, 31u);
      ++handedOut;
    }
    EXPECT_EQ(ctl.ConnectionsCreated(), handedOut);
    // The connection has to go before the count is read, or it would be counted beside the
    // manager.
    got.Release();
    EXPECT_EQ(ctl.LiveObjects(), 1);  // only the manager is left
  }
  // The URL is recorded for each attempt, the two failed ones included, so there are five URLs for
  // three connections.
  EXPECT_EQ(ctl.ConnectionUrls().size(), sizeof(cases) / sizeof(cases[0]));
}

// --- requests -------------------------------------------------------------------

TEST_F(ScriptedConnectionTest, RequestsAreAnsweredFromTheScriptInOrderAndRecordedExactly) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // Each request takes the next answer from the queue. Four are queued for six requests, so the
  // last two find it empty.
  ctl.Answer(OLESTR("-CC 17"));
  ctl.Answer(OLESTR("oops"), HRESULT(0x80040001));
  ctl.AnswerNoText(E_FAIL);
  ctl.Answer(OLESTR("-X"), S_FALSE);

  RecordingCallback cb;
  RobInParams withCallback = CallerParams(&cb, RobCallType_Sync, 42);
  // Zeroed except for two fields. It shows that userDef, here 7, is echoed in the out record even
  // when there is no callback.
  RobInParams noCallback{};
  noCallback.callType = RobCallType_Sync;
  noCallback.userDef = 7;
  const OLECHAR nulInside[] = {'a', 0, 'b'};

  struct Case {
    RobInParams* rip;
    const OLECHAR* verb;
    const OLECHAR* resource;
    Utf16String args;
    HRESULT expectResult;
    const char* expectText;
    ULONG expectUserDef;
  };
  // The cases must stay in the order of the queued answers. Verbs come in mixed case because they
  // have to be recorded as sent. The message for an empty queue joins verb, resource and args with
  // spaces, and adds no trailing space when args is empty, as the ModInfo row shows.
  const Case cases[] = {
      {nullptr, OLESTR("Get"), OLESTR("ChangeCount"), Utf16String(), S_OK, "-CC 17", 0},
      {&withCallback, OLESTR("Set"), OLESTR("TextRange"), OLESTR("-BegPos 1,2 -EndPos 3,4"), HRESULT(0x80040001),
       "oops", 42},
      {&noCallback, OLESTR("GET"), OLESTR("Modpossible"), Utf16String(nulInside, 3), E_FAIL, "<none>", 7},
      {nullptr, OLESTR("SET"), OLESTR("LiveTrim"), OLESTR("x"), S_FALSE, "-X", 0},
      // The script is used up: the answer says what was asked.
      {nullptr, OLESTR("Get"), OLESTR("Symbol"), OLESTR("-Pos 5,6"), E_FAIL,
       "no scripted answer for Get Symbol -Pos 5,6", 0},
      {nullptr, OLESTR("Get"), OLESTR("ModInfo"), Utf16String(), E_FAIL, "no scripted answer for Get ModInfo", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ScriptedUtf8(c.resource));
    OutParams out;
    // The call returns S_OK even when the answer carries a failure such as E_FAIL: delivery and
    // outcome are reported separately.
    EXPECT_EQ(Send(c.rip, out, c.verb, c.resource, c.args), S_OK);
    EXPECT_EQ(out.result, c.expectResult);
    EXPECT_EQ(out.Text(), c.expectText);
    EXPECT_EQ(out.userDef, c.expectUserDef);
    EXPECT_EQ(out.reserved, 0);
  }
  EXPECT_EQ(ctl.UnusedAnswers(), 0u);
  EXPECT_TRUE(cb.Events().empty());  // a synchronous answer goes only into the out record

  const std::vector<ScriptedRequest> requests = ctl.Requests();
  ASSERT_EQ(requests.size(), sizeof(cases) / sizeof(cases[0]));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const ScriptedRequest& r = requests[i];
    const Case& c = cases[i];
    EXPECT_EQ(r.seq, ULONG(i + 1));
    EXPECT_EQ(r.verb, Utf16String(c.verb));
    EXPECT_EQ(r.url, Utf16String(kUrl));
    EXPECT_EQ(r.resource, Utf16String(c.resource));
    EXPECT_TRUE(r.args == c.args) << ScriptedUtf8(r.args);
    EXPECT_EQ(r.hadInParams, c.rip != nullptr);
    // A request without in-params is recorded as a zeroed record with hadInParams false, so the
    // field checks below hold for both kinds.
    const RobInParams expected = c.rip != nullptr ? *c.rip : RobInParams{};
    EXPECT_EQ(r.inParams.riid, expected.riid);
    EXPECT_EQ(r.inParams.pCallback, expected.pCallback);
    EXPECT_EQ(r.inParams.callType, expected.callType);
    EXPECT_EQ(r.inParams.timeOut, expected.timeOut);
    EXPECT_EQ(r.inParams.userDef, expected.userDef);
    EXPECT_EQ(r.inParams.reserved, expected.reserved);
    EXPECT_EQ(r.inParams.cid, expected.cid);
  }
  // The third request's args are a, NUL, b. A copy that stopped at the NUL would have size 1.
  EXPECT_EQ(requests[2].args.size(), 3u);
}

TEST_F(ScriptedConnectionTest, FailedSendLeavesTheRecordAloneAndExplainsItselfThroughErrorText) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The failure takes a place in the same queue as the answers: the first request uses it up, and
  // the second one gets "fine".
  ctl.FailSend(E_UNEXPECTED, OLESTR("link down"));
  ctl.Answer(OLESTR("fine"));

  OutParams out;
  // A marker value: if it is still there after the call, the failed send did not write the record.
  out.result = 0x1234;
  EXPECT_EQ(Send(nullptr, out, OLESTR("Get"), OLESTR("ChangeCount"), Utf16String()), E_UNEXPECTED);
  EXPECT_EQ(out.result, 0x1234);
  EXPECT_EQ(V_VT(&out.answer), VT_EMPTY);
  EXPECT_EQ(ErrorTextOf(connection.Get()), "link down");

  // The IRobFile side answers IRobErrorText too, as the same object.
  Ref<IRobFile> file;
  ASSERT_EQ(connection->QueryInterface(IID_IRobFile, file.OutVoid()), S_OK);
  EXPECT_EQ(ErrorTextOf(file.Get()), "link down");

  // The error text belongs to the last call.
  OutParams next;
  EXPECT_EQ(Send(nullptr, next, OLESTR("Get"), OLESTR("ChangeCount"), Utf16String()), S_OK);
  EXPECT_EQ(next.Text(), "fine");
  EXPECT_EQ(ErrorTextOf(connection.Get()), "");
  // The failed send was recorded too.
  EXPECT_EQ(ctl.Requests().size(), 2u);

  // Calls SendRequest directly, because Send passes the address of a record and so cannot pass a
  // null one.
  Bstr v(OLESTR("Get")), u(kUrl), r(OLESTR("X")), a(OLESTR(""));
  EXPECT_EQ(connection->SendRequest(nullptr, nullptr, v, u, r, a), E_POINTER);
}

// --- interfaces and reference counting --------------------------------------------

TEST_F(ScriptedConnectionTest, InterfaceSetFollowsTheOptionsAndKeepsOneIdentity) {
  struct Case {
    bool withErrorText, withFile;
  };
  const Case cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "errorText " << c.withErrorText << " file " << c.withFile);
    ScriptedOptions options;
    options.withErrorText = c.withErrorText;
    options.withFile = c.withFile;
    ctl.SetOptions(options);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // The set is fixed at creation: later options do not change this object.
    ctl.SetOptions(ScriptedOptions());

    // COM requires that asking for IUnknown through any interface of an object yields the same
    // pointer. This one is the reference for the comparisons below.
    Ref<IUnknown> identity;
    ASSERT_EQ(connection->QueryInterface(IID_IUnknown, identity.OutVoid()), S_OK);
    Ref<IRobErrorText> errorText;
    Ref<IRobFile> file;
    EXPECT_EQ(connection->QueryInterface(IID_IRobErrorText, errorText.OutVoid()),
              c.withErrorText ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(connection->QueryInterface(IID_IRobFile, file.OutVoid()), c.withFile ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(errorText.Get() != nullptr, c.withErrorText);
    EXPECT_EQ(file.Get() != nullptr, c.withFile);

    if (file.Get() != nullptr) {
      Ref<IUnknown> fromFile;
      ASSERT_EQ(file->QueryInterface(IID_IUnknown, fromFile.OutVoid()), S_OK);
      EXPECT_EQ(fromFile.Get(), identity.Get());
      Ref<IRobConnection> back;
      EXPECT_EQ(file->QueryInterface(IID_IRobConnection, back.OutVoid()), S_OK);
      Ref<IRobErrorText> fileErrorText;
      EXPECT_EQ(file->QueryInterface(IID_IRobErrorText, fileErrorText.OutVoid()),
                c.withErrorText ? S_OK : E_NOINTERFACE);
    }
    if (errorText.Get() != nullptr) {
      Ref<IUnknown> fromErrorText;
      ASSERT_EQ(errorText->QueryInterface(IID_IUnknown, fromErrorText.OutVoid()), S_OK);
      EXPECT_EQ(fromErrorText.Get(), identity.Get());
    }
    Ref<IUnknown> other;
    // An interface that the connection never serves, whatever the options. The out pointer has to
    // be null after the refusal.
    EXPECT_EQ(connection->QueryInterface(IID__IRobCallback, other.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(other.Get(), nullptr);

    // These three hold references of their own, and those taken in the inner blocks are already
    // gone. Only connection is left after this, so the AddRef below gives exactly 2.
    identity.Release();
    errorText.Release();
    file.Release();
    // Reference counts are real: one reference left, and its release ends the object.
    EXPECT_EQ(connection->AddRef(), 2u);
    // The arrow calls the COM method and undoes the AddRef above. The dot in the next line drops
    // the holder's own reference and empties it for the next round's Connect.
    EXPECT_EQ(connection->Release(), 1u);
    connection.Release();
    EXPECT_EQ(ctl.LiveObjects(), 0);
  }
}

TEST_F(ScriptedConnectionTest, SizeQueriesAnswerTheConfiguredSizesOrFail) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  struct Case {
    bool fail;
    ULONG maxSize, mediumSize;
  };
  // The second case uses two different sizes, so an answer taken from the wrong option would show.
  // The third keeps those sizes and only switches the failure on.
  const Case cases[] = {{false, 2800, 2800}, {false, 100000, 512}, {true, 100000, 512}};
  std::size_t queries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "fail " << c.fail << " max " << c.maxSize);
    // Sizes are read from the options at each query, so changing them affects the existing
    // connection, unlike its interface set.
    ScriptedOptions options;
    options.failSizeQueries = c.fail;
    options.maxMessageSize = c.maxSize;
    options.mediumMessageSize = c.mediumSize;
    ctl.SetOptions(options);
    OutParams outMax, outMedium;
    // Starting at 1 shows that a failing query really writes 0 and does not just leave the
    // variable alone.
    ULONG maxSize = 1, mediumSize = 1;
    const HRESULT expectHr = c.fail ? E_FAIL : S_OK;
    EXPECT_EQ(connection->GetMaxMessageSize(nullptr, &outMax, &maxSize), expectHr);
    EXPECT_EQ(connection->GetMediumMessageSize(nullptr, &outMedium, &mediumSize), expectHr);
    queries += 2;
    EXPECT_EQ(maxSize, c.fail ? 0u : c.maxSize);
    EXPECT_EQ(mediumSize, c.fail ? 0u : c.mediumSize);
    EXPECT_EQ(ErrorTextOf(connection.Get()), c.fail ? "scripted size query failed" : "");
    if (!c.fail) {
      EXPECT_EQ(outMax.result, S_OK);
      EXPECT_EQ(outMedium.result, S_OK);
    }
  }
  // Failed queries count as well: two for each of the three cases, so 6. The count is read before
  // the null-pointer call below.
  EXPECT_EQ(ctl.SizeQueries(), queries);
  OutParams out;
  EXPECT_EQ(connection->GetMaxMessageSize(nullptr, &out, nullptr), E_POINTER);

  // Out of the box the sizes differ from the component's fallback of 2800.
  ctl.SetOptions(ScriptedOptions());
  ULONG size = 0;
  EXPECT_EQ(connection->GetMaxMessageSize(nullptr, &out, &size), S_OK);
  EXPECT_NE(size, 2800u);
}

// --- asynchronous answers and notifications ---------------------------------------

TEST_F(ScriptedConnectionTest, AsynchronousAnswersArriveFromTheWorkerWithTheCallersUserDef) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ctl.SetAsync(true);
  // The three answers go out in the order of the calls, whether a call is asynchronous or not: the
  // third belongs to the synchronous call further down.
  ctl.Answer(OLESTR("-CC 5"));
  ctl.Answer(OLESTR("denied"), HRESULT(0x80040010));
  ctl.Answer(OLESTR("-CC 6"));
  // Without a call number the notifications go with the next call, so both carry its userDef, 77.
  ctl.Notify({{1, 10}, {2, 10}});

  RecordingCallback cb;
  RobInParams first = CallerParams(&cb, RobCallType_Async, 77);
  RobInParams second = CallerParams(&cb, RobCallType(2), 78);  // anything but 1 is asynchronous
  RobInParams sync = CallerParams(&cb, RobCallType_Sync, 79);

  OutParams out1, out2, out3;
  EXPECT_EQ(Send(&first, out1, OLESTR("Get"), OLESTR("ChangeCount"), Utf16String()), S_OK);
  EXPECT_EQ(Send(&second, out2, OLESTR("Get"), OLESTR("ChangeCount"), Utf16String()), S_OK);
  // Nothing of the answer is in the out record of an asynchronous call.
  EXPECT_EQ(out1.result, S_OK);
  EXPECT_FALSE(out1.HasText());
  EXPECT_FALSE(out2.HasText());
  // The worker delivers on its own thread, so the reference count and the event list can be
  // checked only after it has finished.
  ASSERT_TRUE(ctl.WaitIdle());
  EXPECT_EQ(cb.Refs(), 1u);  // the pending answers held the callback and let it go

  // A synchronous call stays synchronous in async mode.
  EXPECT_EQ(Send(&sync, out3, OLESTR("Get"), OLESTR("ChangeCount"), Utf16String()), S_OK);
  EXPECT_EQ(out3.Text(), "-CC 6");
  EXPECT_EQ(out3.userDef, 79u);

  const auto events = cb.Events();
  // Two notifications and two answers. The synchronous call adds no event, although it passed the
  // same callback.
  ASSERT_EQ(events.size(), 4u);
  const std::thread::id self = std::this_thread::get_id();
  // Notifications first, with the call's userDef, then the answers in order.
  EXPECT_FALSE(events[0].isAnswer);
  EXPECT_EQ(events[0].value1, 1u);
  EXPECT_EQ(events[0].value2, 10u);
  EXPECT_EQ(events[0].userDef, 77u);
  EXPECT_FALSE(events[1].isAnswer);
  EXPECT_EQ(events[1].value1, 2u);
  EXPECT_TRUE(events[2].isAnswer);
  EXPECT_EQ(events[2].result, S_OK);
  EXPECT_EQ(events[2].text, "-CC 5");
  EXPECT_EQ(events[2].userDef, 77u);
  EXPECT_EQ(events[2].reserved, 0);
  EXPECT_TRUE(events[3].isAnswer);
  EXPECT_EQ(events[3].result, HRESULT(0x80040010));
  EXPECT_EQ(events[3].text, "denied");
  EXPECT_EQ(events[3].userDef, 78u);
  // A single worker delivers everything, which is why the order checked above is fixed.
  for (const auto& e : events) {
    EXPECT_NE(e.thread, self);
    EXPECT_EQ(e.thread, events[0].thread);
  }
}

TEST_F(ScriptedConnectionTest, NotificationsOfASynchronousCallComeOnTheCallingThreadOfTheChosenCall) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ctl.SetAsync(true);
  ctl.Notify(2, {{3, 4}});  // the second call from now
  RecordingCallback cb;
  // The calls are synchronous although the controller is in async mode. The notification therefore
  // arrives on this thread before SendRequest returns, and the loop can check the events at once
  // without WaitIdle.
  RobInParams rip = CallerParams(&cb, RobCallType_Sync, 12);
  for (int i = 0; i < 3; ++i) {
    ctl.Answer(OLESTR("ok"));
    OutParams out;
    EXPECT_EQ(Send(&rip, out, OLESTR("Get"), OLESTR("ModInfo"), Utf16String()), S_OK);
    const auto events = cb.Events();
    // The counts are 0, 1, 1: the second call brings the notification and the third does not
    // repeat it. ASSERT ends the test on a mismatch, so events[0] exists further down.
    ASSERT_EQ(events.size(), i == 0 ? 0u : 1u) << "after call " << i + 1;
  }
  const auto events = cb.Events();
  EXPECT_FALSE(events[0].isAnswer);
  EXPECT_EQ(events[0].value1, 3u);
  EXPECT_EQ(events[0].value2, 4u);
  EXPECT_EQ(events[0].userDef, 12u);
  EXPECT_EQ(events[0].thread, std::this_thread::get_id());
}

// --- file calls ---------------------------------------------------------------------

class CountingStore : public ScriptedFileStore {
 public:
  // Reached only when the queue of file answers is empty. The text repeats path1, so the test can
  // see which call was served.
  ScriptedAnswer Serve(const ScriptedFileCall& call) override {
    ++served;
    ScriptedAnswer answer;
    answer.hasText = true;
    answer.text = OLESTR("stored ") + call.path1;
    return answer;
  }
  int served = 0;
};

TEST_F(ScriptedConnectionTest, FileCallsAreRecordedAndAnsweredFromTheirOwnScript) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Ref<IRobFile> file;
  ASSERT_EQ(connection->QueryInterface(IID_IRobFile, file.OutVoid()), S_OK);
  // The first PutFile takes this answer and the GetFile after it takes the failure. That leaves
  // the queue empty for the RemoveFile.
  ctl.FileAnswer(HRESULT(0x80040020));
  ctl.FailFile(E_ACCESSDENIED, OLESTR("disk full"));
  ctl.Answer(OLESTR("request answer"));  // requests and file calls do not share a queue
  ctl.Notify(4, {{9, 9}});

  RecordingCallback cb;
  RobInParams rip = CallerParams(&cb, RobCallType_Sync, 55);
  Bstr local(OLESTR("C:\\temp\\m.mod")), remote(OLESTR("(TEMP$)/m.mod"));
  OutParams put, get, remove, unscripted, stored;
  EXPECT_EQ(file->PutFile(&rip, &put, local, remote), S_OK);
  EXPECT_EQ(put.result, HRESULT(0x80040020));
  EXPECT_EQ(put.userDef, 55u);
  EXPECT_EQ(file->GetFile(nullptr, &get, remote, local), E_ACCESSDENIED);
  EXPECT_EQ(ErrorTextOf(file.Get()), "disk full");
  EXPECT_EQ(file->RemoveFile(&rip, &remove, remote), S_OK);
  EXPECT_EQ(remove.result, S_OK);  // nothing queued, no store: done, nothing happens
  EXPECT_FALSE(remove.HasText());
  EXPECT_EQ(ErrorTextOf(file.Get()), "");

  auto store = std::make_shared<CountingStore>();
  ctl.SetFileStore(store);
  // A queued answer goes before the store: PutFile gets this text, and only the RemoveFile after
  // it reaches Serve, so served ends at 1.
  ctl.FileAnswer(OLESTR("queued first"));
  EXPECT_EQ(file->PutFile(&rip, &unscripted, local, remote), S_OK);
  EXPECT_EQ(unscripted.Text(), "queued first");
  EXPECT_EQ(file->RemoveFile(&rip, &stored, remote), S_OK);
  EXPECT_EQ(stored.Text(), "stored (TEMP$)/m.mod");
  EXPECT_EQ(store->served, 1);
  // The text queued with Answer is still waiting, since file calls do not take from the request
  // queue.
  EXPECT_EQ(ctl.UnusedAnswers(), 1u);
  EXPECT_EQ(ctl.UnusedFileAnswers(), 0u);

  // The fourth call (the first PutFile after the store was set) carried the notification.
  const auto events = cb.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].value1, 9u);
  EXPECT_EQ(events[0].userDef, 55u);

  struct Expect {
    ScriptedFileKind kind;
    const OLECHAR* path1;
    const OLECHAR* path2;
    bool hadInParams;
  };
  // path1 and path2 follow the argument order of each method: local then remote for Put, remote
  // then local for Get. Remove has one path, so path2 is empty.
  const Expect expected[] = {
      {ScriptedFileKind::Put, OLESTR("C:\\temp\\m.mod"), OLESTR("(TEMP$)/m.mod"), true},
      {ScriptedFileKind::Get, OLESTR("(TEMP$)/m.mod"), OLESTR("C:\\temp\\m.mod"), false},
      {ScriptedFileKind::Remove, OLESTR("(TEMP$)/m.mod"), OLESTR(""), true},
      {ScriptedFileKind::Put, OLESTR("C:\\temp\\m.mod"), OLESTR("(TEMP$)/m.mod"), true},
      {ScriptedFileKind::Remove, OLESTR("(TEMP$)/m.mod"), OLESTR(""), true},
  };
  const auto calls = ctl.FileCalls();
  ASSERT_EQ(calls.size(), sizeof(expected) / sizeof(expected[0]));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].seq, ULONG(i + 1));
    EXPECT_EQ(calls[i].kind, expected[i].kind);
    EXPECT_EQ(calls[i].path1, Utf16String(expected[i].path1));
    EXPECT_EQ(calls[i].path2, Utf16String(expected[i].path2));
    EXPECT_EQ(calls[i].hadInParams, expected[i].hadInParams);
    EXPECT_EQ(calls[i].inParams.userDef, expected[i].hadInParams ? 55u : 0u);
  }
  EXPECT_TRUE(ctl.Requests().empty());
}

// A local path in the system's own form, as a caller passes it.
Utf16String LocalText(const std::filesystem::path& path) {
  // Where OLECHAR is wchar_t, as on Windows, the wide string already has the right units.
  // Elsewhere wchar_t may be wider than 16 bits, so the path is converted to UTF-16 explicitly.
  if constexpr (std::is_same_v<OLECHAR, wchar_t>) {
    const std::wstring text = path.wstring();
    return Utf16String(text.begin(), text.end());
  } else {
    const std::u16string text = path.u16string();
    return Utf16String(text.begin(), text.end());
  }
}

TEST_F(ScriptedConnectionTest, FolderStoreMovesRealFilesUnderTheirControllerPaths) {
  namespace fs = std::filesystem;
  ASSERT_NO_FATAL_FAILURE(Connect());
  Ref<IRobFile> file;
  ASSERT_EQ(connection->QueryInterface(IID_IRobFile, file.OutVoid()), S_OK);
  auto store = std::make_shared<ScriptedFolderStore>();
  ctl.SetFileStore(store);
  ScriptedFolderStore scratch;  // only a folder of its own: the local side
  // The explicit length is needed because of the NUL: 8 characters, CR and LF, the byte E9, the
  // NUL and the final x make 13. Line-end translation or a copy that stops at a NUL would change
  // these bytes.
  const std::string module("MODULE M\r\n\xE9\0x", 13);
  ASSERT_TRUE(ScriptedWriteFile(scratch.Root() / "m.mod", module));

  auto put = [&](const fs::path& local, const OLECHAR* remote, OutParams& out) {
    Bstr l(LocalText(local)), r(remote);
    return file->PutFile(nullptr, &out, l, r);
  };
  auto get = [&](const OLECHAR* remote, const fs::path& local, OutParams& out) {
    Bstr r(remote), l(LocalText(local));
    return file->GetFile(nullptr, &out, r, l);
  };
  auto remove = [&](const OLECHAR* remote, OutParams& out) {
    Bstr r(remote);
    return file->RemoveFile(nullptr, &out, r);
  };

  {  // uploads land under the controller path, byte for byte
    OutParams a, b;
    EXPECT_EQ(put(scratch.Root() / "m.mod", OLESTR("(TEMP$)/m.mod"), a), S_OK);
    EXPECT_EQ(a.result, S_OK);
    EXPECT_FALSE(a.HasText());
    EXPECT_EQ(put(scratch.Root() / "m.mod", OLESTR("/home/buf.txt"), b), S_OK);
    // The leading slash is dropped, so "/home/buf.txt" is listed as "home/buf.txt". "(TEMP$)" is
    // kept as an ordinary folder name.
    EXPECT_EQ(store->Files(), (std::vector<Utf16String>{OLESTR("(TEMP$)/m.mod"), OLESTR("home/buf.txt")}));
    std::string stored;
    EXPECT_TRUE(ScriptedReadFile(store->Root() / "(TEMP$)" / "m.mod", &stored));
    EXPECT_EQ(stored, module);
  }
  {  // a download replaces what the local file held
    // The old content is 25 bytes and the download 13, so writing over it without truncating would
    // leave a tail behind.
    ASSERT_TRUE(ScriptedWriteFile(scratch.Root() / "copy", "a much longer old content"));
    OutParams out;
    EXPECT_EQ(get(OLESTR("(TEMP$)/m.mod"), scratch.Root() / "copy", out), S_OK);
    EXPECT_EQ(out.result, S_OK);
    std::string copied;
    EXPECT_TRUE(ScriptedReadFile(scratch.Root() / "copy", &copied));
    EXPECT_EQ(copied, module);
  }
  {  // removal, and what a controller says about files it does not have
    OutParams gone, again, missing;
    EXPECT_EQ(remove(OLESTR("(TEMP$)/m.mod"), gone), S_OK);
    EXPECT_EQ(gone.result, S_OK);
    EXPECT_EQ(store->Files(), std::vector<Utf16String>{OLESTR("home/buf.txt")});
    // The call succeeds and the refusal is in the record, as it would be for any answer from the
    // controller.
    EXPECT_EQ(remove(OLESTR("(TEMP$)/m.mod"), again), S_OK);
    EXPECT_EQ(again.result, ScriptedFolderStore::kNoSuchFile);
    EXPECT_EQ(again.Text(), "no such controller file (TEMP$)/m.mod");
    EXPECT_EQ(get(OLESTR("(TEMP$)/m.mod"), scratch.Root() / "copy2", missing), S_OK);
    EXPECT_EQ(missing.result, ScriptedFolderStore::kNoSuchFile);
    // A refused download must not leave an empty local file behind.
    EXPECT_FALSE(fs::exists(scratch.Root() / "copy2"));
  }
  for (const OLECHAR* bad :
       {OLESTR(""), OLESTR("/"), OLESTR("../x"), OLESTR("(TEMP$)/../x"), OLESTR("a\\b"), OLESTR("C:/x")}) {
    SCOPED_TRACE(ScriptedUtf8(bad));
    OutParams out;
    // Paths that name no file, contain "..", a backslash or a drive are refused in the record
    // while the call returns S_OK. "(TEMP$)/../x" is refused too, although it would resolve to a
    // place inside the root.
    EXPECT_EQ(remove(bad, out), S_OK);
    EXPECT_EQ(out.result, E_INVALIDARG);
    EXPECT_EQ(out.Text(), "bad controller path " + ScriptedUtf8(bad));
  }
  {  // the local side's own failures fail the call
    OutParams noLocal, noFolder;
    EXPECT_EQ(put(scratch.Root() / "absent", OLESTR("(TEMP$)/x"), noLocal), E_FAIL);
    EXPECT_EQ(ErrorTextOf(file.Get()), "cannot read local file " + ScriptedUtf8(LocalText(scratch.Root() / "absent")));
    // The controller file exists, but the local folder "no" does not, and GetFile does not create
    // it.
    EXPECT_EQ(get(OLESTR("home/buf.txt"), scratch.Root() / "no" / "such", noFolder), E_FAIL);
    EXPECT_EQ(ErrorTextOf(file.Get()),
              "cannot write local file " + ScriptedUtf8(LocalText(scratch.Root() / "no" / "such")));
  }
  // The path is copied first because the store is about to go. Its folder disappears with the last
  // owner, so both the controller and the local pointer have to let go before the check.
  const fs::path root = store->Root();
  ctl.SetFileStore(nullptr);
  store.reset();
  EXPECT_FALSE(fs::exists(root));
}

// --- lifetime ---------------------------------------------------------------------

TEST(ScriptedLifetime, AConnectionThatOutlivesItsControllerStillAnswersAndReleases) {
  // Held by pointer so that the test can destroy the controller while the manager and the
  // connection are still referenced.
  auto ctl = std::make_unique<ScriptedController>();
  ASSERT_EQ(ctl->RegistrationResult(), S_OK);
  ctl->SetAsync(true);
  Ref<IRobConnectionManager> manager;
  ASSERT_EQ(CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IRobConnectionManager,
                             manager.OutVoid()),
            S_OK);
  Ref<IRobConnection> connection;
  OutParams connected;
  Bstr url(kUrl);
  ASSERT_EQ(manager->GetConnection(nullptr, &connected, url, IID_IRobConnection, connection.OutVoid()), S_OK);
  ctl.reset();

  // No worker any more: the asynchronous answer comes inline instead of never.
  RecordingCallback cb;
  RobInParams rip = CallerParams(&cb, RobCallType_Async, 3);
  OutParams out;
  Bstr v(OLESTR("Get")), r(OLESTR("ChangeCount")), a(OLESTR(""));
  EXPECT_EQ(connection->SendRequest(&rip, &out, v, url, r, a), S_OK);
  // No WaitIdle here: there is no controller left to ask, and the inline answer has already
  // arrived when SendRequest returns.
  const auto events = cb.Events();
  ASSERT_EQ(events.size(), 1u);
  // Nothing was ever queued, so the answer is the one for an empty script, with its failure in the
  // record and not in the HRESULT of the call.
  EXPECT_EQ(events[0].result, E_FAIL);
  EXPECT_EQ(events[0].text, "no scripted answer for Get ChangeCount");
  EXPECT_EQ(cb.Refs(), 1u);
}

}  // namespace
