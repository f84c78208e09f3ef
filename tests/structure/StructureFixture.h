#pragma once
// What the program-structure tests share: a helper seen through
// IRobKorvoObject3, answers as VARIANTs, requests as one readable line and
// ranges as text.
#include <windows.h>

#include <cstring>
#include <string>

#include "tests/support/HelperFixture.h"
#include "tests/support/RecordingCallback.h"

// An enumeration field as the integer it holds (it may hold any 32 bits).
template <class E>
LONG Raw(const E& field) {
  static_assert(sizeof(E) == sizeof(LONG), "a 32-bit field");
  LONG value;
  std::memcpy(&value, &field, sizeof(value));
  return value;
}
template <class E>
void SetRaw(E& field, LONG value) {
  static_assert(sizeof(E) == sizeof(LONG), "a 32-bit field");
  std::memcpy(&field, &value, sizeof(value));
}

// A VT_BSTR answer whose BSTR is null.
inline VARIANT NullBstrAnswer() {
  VARIANT var{};
  V_VT(&var) = VT_BSTR;
  V_BSTR(&var) = nullptr;
  return var;
}

inline std::string Show(const RobPos& p) {
  return std::to_string(static_cast<LONG>(p.line)) + "," + std::to_string(static_cast<LONG>(p.col));
}
inline std::string Show(const RobPosExt& r) { return "{" + Show(r.startPos) + "-" + Show(r.endPos) + "}"; }
inline std::string ShowCC(ULONG cc) { return cc == kNoCC ? "none" : std::to_string(cc); }

constexpr RobPosExt kMarked{{9, 9}, {9, 9}};

class StructureTest : public HelperTest {
 protected:
  void SetUp() override {
    HelperTest::SetUp();
    object = As<IRobKorvoObject3>(module.Get(), IID_IRobKorvoObject3);
  }
  // The results the callback heard so far, as "hr,hr,..." (hex).
  std::string Heard() {
    std::string out;
    char buf[16];
    for (const auto& a : callback.Answers()) {
      snprintf(buf, sizeof buf, "%08lX", static_cast<unsigned long>(static_cast<ULONG>(a.result)));
      out += (out.empty() ? "" : ",") + std::string(buf);
    }
    callback.Answers().clear();
    return out;
  }

  ComPtr<IRobKorvoObject3> object;
  RecordingCallback callback;
};
