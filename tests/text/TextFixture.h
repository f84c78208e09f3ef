#pragma once
// What the text-service tests share: a bound helper seen through
// IRobKorvoText2, answers as VARIANTs, and requests as one readable line.
#include <windows.h>

#include <string>

#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"

constexpr HRESULT kTooLarge = static_cast<HRESULT>(0xC0048417);

inline std::string Text(BSTR text) { return Narrow(text); }

class TextTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    text = As<IRobKorvoText2>(module.Get(), IID_IRobKorvoText2);
  }

  ComPtr<IRobKorvoText2> text;
  RecordingCallback callback;
};
