#pragma once
// What the position-modification tests share: a helper seen through the
// family's three interfaces, and the text fixture's answers and requests.
#include <windows.h>

#include <functional>
#include <string>

#include "tests/text/TextFixture.h"

constexpr RobPosExt kRange{{7, 4}, {7, 30}};

inline std::string Count(ULONG cc) { return cc == kNoCC ? "none" : std::to_string(cc); }

class ModPosTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    modify = As<IModifyPosition2>(module.Get(), IID_IModifyPosition2);
    trim = As<IRobLiveTrim2>(module.Get(), IID_IRobLiveTrim2);
    tuned = As<ITunedData>(module.Get(), IID_ITunedData);
  }

  // A request method called with the caller's RobInParams.
  using Call = std::function<HRESULT(RobInParams*)>;

  // A failure found before sending: returned, delivered to the callback with
  // the caller's userDef and the last error text, and nothing sent.
  void ExpectDelivered(const Call& call, HRESULT hr, const std::string& error) {
    callback.Answers().clear();
    ClearError();
    RobInParams rip = callback.InParams(RobCallType_Sync, 41);
    EXPECT_EQ(hr, call(&rip));
    EXPECT_EQ(error, Error());
    EXPECT_TRUE(ctl.Requests().empty());
    ASSERT_EQ(1u, callback.Answers().size());
    EXPECT_EQ(hr, callback.Answers()[0].result);
    EXPECT_EQ(41u, callback.Answers()[0].userDef);
    EXPECT_EQ(error, callback.Answers()[0].text);
  }

  ComPtr<IModifyPosition2> modify;
  ComPtr<IRobLiveTrim2> trim;
  ComPtr<ITunedData> tuned;
};
