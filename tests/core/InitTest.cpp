// Binding a helper to a module: the URL grammar, re-initialisation and the
// failures of obtaining the connection.
#include "tests/support/HelperFixture.h"

namespace {

// The URL a bound helper sends with its requests.
std::string SentUrl(IRobKorvoModule* module, ScriptedController& ctl) {
  ComPtr<IRobKorvoText> text = As<IRobKorvoText>(module, IID_IRobKorvoText);
  // GetChangeCount sends a request, so an answer has to be queued before the call.
  ctl.Answer(OLESTR("-CC 1"));
  ULONG cc = 0;
  EXPECT_EQ(S_OK, text->GetChangeCount(nullptr, &cc));
  const auto requests = ctl.Requests();
  // The last request is the one just sent; this matters when several helpers share one controller.
  // An empty string means that no request was recorded.
  return requests.empty() ? std::string() : Narrow(requests.back().url);
}

struct BadUrl {
  const char* url;  // nullptr: a null BSTR
  const char* error;
};

class InitRefusesUrl : public HelperTest, public ::testing::WithParamInterface<BadUrl> {};

TEST_P(InitRefusesUrl, WithInvalidArgAndMessage) {
  const BadUrl& c = GetParam();
  CBstr url;
  if (c.url != nullptr) url = Bstr(c.url);
  EXPECT_EQ(E_INVALIDARG, module->Init(url.Get()));
  EXPECT_EQ(c.error, Error());
  // The URL is checked before a connection is asked for, so a refused one creates none.
  EXPECT_EQ(0u, ctl.ConnectionsCreated());
}

// BadUrl keeps bare pointers, so the strings behind the c_str() calls below need static storage.
// k64 must be defined first, because the others are built from it during static initialisation.
// Its 64 characters are one more than a controller or task name may have.
const std::string k64(64, 'c');
const std::string kCtrl64Url = "/" + k64 + "/KORVO/T/M";
const std::string kTask64Url = "/c/KORVO/" + k64 + "/M";
const std::string kCtrl64Error = "Init. Invalid URL: " + kCtrl64Url + ":RobKorvoModuleImpl[#]; ";
const std::string kTask64Error = "Init. Invalid URL: " + kTask64Url + ":RobKorvoModuleImpl[#]; ";

// After the two missing URLs, the rows break one rule each: a relative URL before any binding, an
// empty module, an empty controller, the keyword in lower case, an empty task, and a controller or
// task name that is too long.
INSTANTIATE_TEST_SUITE_P(
    Urls, InitRefusesUrl,
    ::testing::Values(
        BadUrl{nullptr, "Init. Invalid URL:RobKorvoModuleImpl[#]; "},
        BadUrl{"", "Init. Invalid URL:RobKorvoModuleImpl[#]; "},
        BadUrl{"KORVO/T_ROB1/MainModule", "Init. Relative URL only allowed at reinit:RobKorvoModuleImpl[#]; "},
        BadUrl{"/ctrl1/KORVO/T_ROB1/", "Init. Invalid URL: /ctrl1/KORVO/T_ROB1/:RobKorvoModuleImpl[#]; "},
        BadUrl{"//KORVO/T/M", "Init. Invalid URL: //KORVO/T/M:RobKorvoModuleImpl[#]; "},
        BadUrl{"/ctrl1/korvo/T_ROB1/M", "Init. Invalid URL: /ctrl1/korvo/T_ROB1/M:RobKorvoModuleImpl[#]; "},
        BadUrl{"/ctrl1/KORVO//M", "Init. Invalid URL: /ctrl1/KORVO//M:RobKorvoModuleImpl[#]; "},
        BadUrl{kCtrl64Url.c_str(), kCtrl64Error.c_str()}, BadUrl{kTask64Url.c_str(), kTask64Error.c_str()}));

TEST_F(HelperTest, InitDropsWhatFollowsTheModuleAndCutsItsName) {
  Bind("/ctrl1/KORVO/T_ROB1/MainModule/extra");
  EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", SentUrl(module.Get(), ctl));
  ASSERT_EQ(1u, ctl.ConnectionsCreated());
  // The trailing part is already gone when the connection is requested, not just in later
  // requests.
  EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", Narrow(ctl.ConnectionUrls().at(0)));

  ComPtr<IRobKorvoModule> other = CreateHelper();
  // A module name that is too long is cut, not refused: of 70 characters the first 63 are sent. A
  // controller or task name of 64 is an error instead.
  const std::string name70(70, 'm');
  ASSERT_EQ(S_OK, InitHelper(other.Get(), ("/c/KORVO/T/" + name70).c_str()));
  EXPECT_EQ("/c/KORVO/T/" + name70.substr(0, 63), SentUrl(other.Get(), ctl));

  ComPtr<IRobKorvoModule> longest = CreateHelper();
  // 63 characters is the longest controller or task name that is accepted.
  const std::string name63(63, 'n');
  ASSERT_EQ(S_OK, InitHelper(longest.Get(), ("/" + name63 + "/KORVO/" + name63 + "/M").c_str()));
}

TEST_F(HelperTest, ReinitSwitchesTaskAndModuleOnTheSameController) {
  Bind("/ctrl1/KORVO/T_ROB1/A");
  // Once bound, a relative URL is allowed: it replaces task and module and keeps the controller
  // with its existing connection.
  EXPECT_EQ(S_OK, InitHelper(module.Get(), "KORVO/T_ROB2/B"));
  EXPECT_EQ("/ctrl1/KORVO/T_ROB2/B", SentUrl(module.Get(), ctl));
  EXPECT_EQ(1u, ctl.ConnectionsCreated());

  EXPECT_EQ(E_INVALIDARG, InitHelper(module.Get(), "/ctrl2/KORVO/T_ROB1/A"));
  EXPECT_EQ("Init. Can't reinit to different controller:RobKorvoModuleImpl[#]; ", Error());
  // A refused reinit leaves the earlier binding in force, so requests still go to T_ROB2/B.
  EXPECT_EQ("/ctrl1/KORVO/T_ROB2/B", SentUrl(module.Get(), ctl));

  // Two relative failures with different messages: without the leading KORVO the URL is a bad
  // relative one, while with it the empty module makes it an invalid URL.
  EXPECT_EQ(E_INVALIDARG, InitHelper(module.Get(), "T_ROB3/C"));
  EXPECT_EQ("Reinit. Bad relative URL T_ROB3/C:RobKorvoModuleImpl[#]; ", Error());
  EXPECT_EQ(E_INVALIDARG, InitHelper(module.Get(), "KORVO/T_ROB3/"));
  EXPECT_EQ("Init. Invalid URL: KORVO/T_ROB3/:RobKorvoModuleImpl[#]; ", Error());

  // An absolute URL also works for a reinit as long as it names the same controller, and it reuses
  // the connection.
  EXPECT_EQ(S_OK, InitHelper(module.Get(), "/ctrl1/KORVO/T_ROB1/A"));
  EXPECT_EQ("/ctrl1/KORVO/T_ROB1/A", SentUrl(module.Get(), ctl));
  EXPECT_EQ(1u, ctl.ConnectionsCreated());
}

TEST_F(HelperTest, RepeatingTheCurrentUrlChangesNothing) {
  Bind("/ctrl1/KORVO/T_ROB1/A");
  ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
  CBstr mark = Bstr("untouched");
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = mark.Get();
  ASSERT_EQ(S_OK, base->SetLastErrorInfo(&v));
  // The extra part is dropped before the comparison, so this counts as the current URL. The mark
  // set above shows that even the error text is left alone.
  EXPECT_EQ(S_OK, InitHelper(module.Get(), "/ctrl1/KORVO/T_ROB1/A/more"));
  EXPECT_EQ("untouched", Error());
  EXPECT_EQ(1u, ctl.ConnectionsCreated());
}

TEST_F(HelperTest, ConnectionFailuresLeaveTheHelperUnbound) {
  struct Case {
    // hr is what the connection call itself returns and result is the outcome carried in the
    // answer. Init returns whichever of them failed, and only the second case has a text from the
    // answer to append.
    HRESULT hr, result, expected;
    const char* error;
  };
  // A refusal in the answer is passed on after the message.
  const Case cases[] = {
      {E_UNEXPECTED, S_OK, E_UNEXPECTED, "Init. Couldn't create controller connection!:RobKorvoModuleImpl[#]; "},
      {S_OK, static_cast<HRESULT>(0x80040155), static_cast<HRESULT>(0x80040155),
       "Init. Couldn't create controller connection! scripted connection refused:RobKorvoModuleImpl[#]; "}};
  for (const Case& c : cases) {
    ScriptedOptions options;
    options.getConnectionHr = c.hr;
    options.getConnectionResult = c.result;
    ctl.SetOptions(options);
    ComPtr<IRobKorvoModule> helper = CreateHelper();
    EXPECT_EQ(c.expected, InitHelper(helper.Get(), "/ctrl1/KORVO/T/M"));
    EXPECT_EQ(c.error, LastError(helper.Get()));
    ULONG cc = 0;
    // An unbound helper refuses text operations with E_ABORT, so no answer needs to be queued.
    EXPECT_EQ(E_ABORT, As<IRobKorvoText>(helper.Get(), IID_IRobKorvoText)->GetChangeCount(nullptr, &cc));
  }
  ctl.SetOptions(ScriptedOptions());
  EXPECT_EQ(0, ctl.LiveObjects());
}

TEST_F(HelperTest, AConnectionWithoutFileTransferIsRefusedAndReleased) {
  ScriptedOptions options;
  options.withFile = false;
  ctl.SetOptions(options);
  EXPECT_EQ(E_FAIL, InitHelper(module.Get(), "/ctrl1/KORVO/T/M"));
  EXPECT_EQ("Init. Failed to query for IRobFile.:RobKorvoModuleImpl[#]; ", Error());
  // The connection was obtained before the query for IRobFile failed, so Init has to let go of it
  // on this path.
  EXPECT_EQ(0, ctl.LiveObjects());
  // Still unbound: a relative URL is refused, and a later Init may succeed.
  EXPECT_EQ(E_INVALIDARG, InitHelper(module.Get(), "KORVO/T/M"));
  ctl.SetOptions(ScriptedOptions());
  Bind("/ctrl1/KORVO/T/M");
}

TEST_F(HelperTest, FailedSizeQueriesDoNotFailInit) {
  ScriptedOptions options;
  options.failSizeQueries = true;
  ctl.SetOptions(options);
  Bind();
  // Error() shows a null text as "<null>": the failed size queries are not even reported.
  EXPECT_EQ("<null>", Error());
  ULONG cc = 0;
  ctl.Answer(OLESTR("-CC 3"));
  EXPECT_EQ(S_OK, As<IRobKorvoText>(module.Get(), IID_IRobKorvoText)->GetChangeCount(nullptr, &cc));
  EXPECT_EQ(3u, cc);
}

// No fixture here, hence no scripted controller to supply a connection. The exact failure code is
// left open and only the message is fixed.
TEST(InitWithoutConnectionTest, FailsToCreateTheConnection) {
  ComPtr<IRobKorvoModule> helper = CreateHelper();
  const HRESULT hr = InitHelper(helper.Get(), "/ctrl1/KORVO/T/M");
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ("Init. Couldn't create controller connection!:RobKorvoModuleImpl[#]; ", LastError(helper.Get()));
}

TEST_F(HelperTest, ReleasingTheHelperReleasesItsConnection) {
  Bind();
  EXPECT_EQ(1, ctl.LiveObjects());
  // Drops the fixture's reference, which ends the helper and with it the connection it held.
  module.Release();
  EXPECT_EQ(0, ctl.LiveObjects());
}

}  // namespace
