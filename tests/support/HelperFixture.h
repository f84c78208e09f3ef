#pragma once
// A helper object made through its class object, bound to a scripted
// controller that records every request.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "RobConnection.h"
#include "RobKorvoInternal.h"
#include "RobKorvoModule.h"
#include "connection/scripted/ScriptedController.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/com/Variant.h"
#include "server/ObjectMap.h"
#include "tests/support/TestText.h"

// The change count an operation reports when the answer carries none.
constexpr ULONG kNoCC = 0xFFFFFFFF;

inline ComPtr<IRobKorvoModule> CreateHelper(const CLSID& clsid = CLSID_RobKorvoModule8) {
  ComPtr<IClassFactory> factory;
  ComPtr<IRobKorvoModule> module;
  EXPECT_EQ(S_OK, RobGetClassFactory(clsid, IID_IClassFactory, factory.OutVoid()));
  if (factory) {
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IRobKorvoModule, module.OutVoid()));
  }
  return module;
}

template <class I>
ComPtr<I> As(IUnknown* object, const IID& iid) {
  ComPtr<I> out;
  EXPECT_EQ(S_OK, object->QueryInterface(iid, out.OutVoid()));
  return out;
}

// The last error text, trace lines masked; "<null>" when there is none.
inline std::string LastError(IUnknown* object) {
  ComPtr<IRobHelperBase> base = As<IRobHelperBase>(object, IID_IRobHelperBase);
  CBstr text;
  EXPECT_EQ(S_OK, base->GetLastErrorInfo(text.Out()));
  return MaskLines(Narrow(text.Get()));
}

inline HRESULT InitHelper(IRobKorvoModule* module, const char* url) {
  CBstr text = Bstr(url);
  return module->Init(text.Get());
}

// "verb resource args", exactly as sent.
inline std::string Sent(const ScriptedRequest& request) {
  return Narrow(request.verb) + " " + Narrow(request.resource) + " " + Narrow(request.args);
}

// The elements an enumerator holds, read without allocating: "<no enum>" for
// none.
template <class E>
std::string Count(E* elements) {
  if (elements == nullptr) return "<no enum>";
  ComPtr<IRobEnumInternal> internal;
  if (FAILED(elements->QueryInterface(IID_IRobEnumInternal, internal.OutVoid()))) return "<no internal>";
  ULONG count = 0;
  internal->GetArray(&count, nullptr);
  return std::to_string(count);
}

// An answer as a caller hands it to an unpack operation.
class CAnswerVariant {
 public:
  // nullptr: a VT_I4 answer, which no unpack accepts.
  explicit CAnswerVariant(const char* text) {
    if (text == nullptr) {
      V_VT(m_var.Get()) = VT_I4;
      V_I4(m_var.Get()) = 5;
      return;
    }
    Set(W(text));
  }
  explicit CAnswerVariant(const Utf16String& text) { Set(text); }
  // A copy of an answer received as a BSTR.
  static constexpr struct CopyOfTag {
  } kCopyOf{};
  CAnswerVariant(CopyOfTag, BSTR text) { m_var.SetBstr(SysAllocStringLen(text, SysStringLen(text))); }
  VARIANT* Get() { return m_var.Get(); }

 private:
  void Set(const Utf16String& text) { m_var.SetBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))); }
  CVariant m_var;
};

class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override { module = CreateHelper(); }
  void Bind(const char* url = "/ctrl1/KORVO/T_ROB1/MainModule") { ASSERT_EQ(S_OK, InitHelper(module.Get(), url)); }
  std::string Error() { return LastError(module.Get()); }
  // The last error text back to none.
  void ClearError() {
    ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
    VARIANT none;
    V_VT(&none) = VT_BSTR;
    V_BSTR(&none) = nullptr;
    base->SetLastErrorInfo(&none);
  }
  // The one request sent since the last call, "verb resource args"; "" when
  // there was none.
  std::string OnlyRequest() {
    const auto requests = ctl.Requests();
    ctl.ClearRecords();
    EXPECT_LE(requests.size(), 1u);
    if (requests.empty()) return "";
    EXPECT_EQ("/ctrl1/KORVO/T_ROB1/MainModule", Narrow(requests[0].url));
    return Sent(requests[0]);
  }

  ScriptedController ctl;
  ComPtr<IRobKorvoModule> module;
};
