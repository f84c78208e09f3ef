// The last error text as a client reads and sets it, and the callback object
// that forwards transfer progress to the caller.
#include "core/Callback.h"
#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"

namespace {

TEST_F(HelperTest, LastErrorTextStartsNullAndIsSetByClients) {
  ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
  CBstr text;
  // Before any error the text is a null BSTR rather than an empty string, and reading it still
  // succeeds.
  EXPECT_EQ(S_OK, base->GetLastErrorInfo(text.Out()));
  EXPECT_TRUE(text.IsNull());

  CBstr exact = Bstr("any text: [1]; ");
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = exact.Get();
  EXPECT_EQ(S_OK, base->SetLastErrorInfo(&v));
  EXPECT_EQ(S_OK, base->GetLastErrorInfo(text.Out()));
  EXPECT_EQ("any text: [1]; ", Narrow(text.Get()));
  EXPECT_NE(exact.Get(), text.Get());  // a copy each way

  // A VARIANT of another type is refused with E_FAIL, yet the earlier text does not survive: it
  // becomes an empty string that is not null.
  V_VT(&v) = VT_I4;
  V_I4(&v) = 3;
  EXPECT_EQ(E_FAIL, base->SetLastErrorInfo(&v));
  EXPECT_EQ(S_OK, base->GetLastErrorInfo(text.Out()));
  ASSERT_FALSE(text.IsNull());
  EXPECT_EQ(0u, text.Length());

  // A VT_BSTR holding a null pointer is accepted and puts the text back to null, so null and empty
  // remain two distinct states.
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = nullptr;
  EXPECT_EQ(S_OK, base->SetLastErrorInfo(&v));
  EXPECT_EQ(S_OK, base->GetLastErrorInfo(text.Out()));
  EXPECT_TRUE(text.IsNull());

  EXPECT_EQ(E_POINTER, base->SetLastErrorInfo(nullptr));
  EXPECT_EQ(E_POINTER, base->GetLastErrorInfo(nullptr));
}

TEST_F(HelperTest, AReportReplacesTheTextAndEndsWithItsTraceItem) {
  EXPECT_EQ(E_INVALIDARG, InitHelper(module.Get(), "bad"));
  EXPECT_EQ("Init. Relative URL only allowed at reinit:RobKorvoModuleImpl[#]; ", Error());
  CBstr none;
  EXPECT_EQ(E_INVALIDARG, module->Init(none.Get()));
  EXPECT_EQ("Init. Invalid URL:RobKorvoModuleImpl[#]; ", Error());
  // The line is the report's own.
  ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
  CBstr raw;
  base->GetLastErrorInfo(raw.Out());
  // The raw text is parsed here because Error() shows the bracketed line number as "#", which
  // would hide its value.
  const std::string text = Narrow(raw.Get());
  const size_t open = text.find('[');
  ASSERT_NE(std::string::npos, open);
  EXPECT_GT(std::stoi(text.substr(open + 1)), 0);
}

TEST_F(HelperTest, AVeryLongMessageIsCutAtTheMessageBuffer) {
  const std::string url = "/" + std::string(3000, 'x');
  EXPECT_EQ(E_INVALIDARG, InitHelper(module.Get(), url.c_str()));
  const std::string error = Error();
  // The prefix takes 19 of the 1023 characters, leaving 1004 for the URL: the slash and 1003 x's.
  // The cut applies to the message alone; the trace item is appended whole after it.
  const std::string message = ("Init. Invalid URL: " + url).substr(0, 1023);
  EXPECT_EQ(message + ":RobKorvoModuleImpl[#]; ", error);
}

TEST(CallbackTest, ForwardsNotificationsWithTheCallersUserDef) {
  CCallback own;
  RecordingCallback caller;
  RobInParams rip = caller.InParams(RobCallType_Sync, 0xABCDEF01);
  {
    // The token is valid only while this object lives, so the inner block stands for the duration
    // of a transfer.
    CNotifyRegistration registration(own, &rip);
    ASSERT_NE(0u, registration.Token());
    EXPECT_EQ(S_OK, own.OnNotify(1, 10, registration.Token()));
    EXPECT_EQ(S_OK, own.OnNotify(2, 10, registration.Token() + 1));  // unknown token: dropped
    EXPECT_EQ(S_OK, own.OnNotify(3, 10, 0));
  }
  EXPECT_EQ(S_OK, own.OnNotify(4, 10, 1));  // after the transfer
  const auto seen = caller.Notifications();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(1u, seen[0].value1);
  EXPECT_EQ(10u, seen[0].value2);
  // The caller gets back the value it supplied, not the token that OnNotify was called with.
  EXPECT_EQ(0xABCDEF01u, seen[0].userDef);

  // Without a callback there is nothing to forward to, and the registration reports this as token
  // 0.
  RobInParams silent = rip;
  silent.pCallback = nullptr;
  CNotifyRegistration none(own, &silent);
  EXPECT_EQ(0u, none.Token());
}

TEST(CallbackTest, IsItsHelpersOwnObject) {
  CCallback own;
  void* p = nullptr;
  EXPECT_EQ(S_OK, own.QueryInterface(IID__IRobCallback, &p));
  EXPECT_EQ(static_cast<_IRobCallback*>(&own), p);
  EXPECT_EQ(S_OK, own.QueryInterface(IID_IUnknown, &p));
  EXPECT_EQ(E_NOINTERFACE, own.QueryInterface(IID_IRobFile, &p));
  EXPECT_EQ(nullptr, p);
  // Two successful queries went before without a Release, yet AddRef gives 2 and Release 1: the
  // queries leave no mark on the count. The object lives on the stack, so its scope ends it, not
  // its references.
  EXPECT_EQ(2u, own.AddRef());
  EXPECT_EQ(1u, own.Release());
  RobOutParams out{};
  EXPECT_EQ(S_OK, own.OnAnswer(&out));
}

}  // namespace
