#pragma once
// A helper object made through its class object, bound to a scripted
// controller that records every request.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "RobConnection.h"
#include "RobKorvoModule.h"
#include "connection/scripted/ScriptedController.h"
#include "base/com/ComPtr.h"
#include "server/ObjectMap.h"
#include "tests/support/TestText.h"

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

class HelperTest : public ::testing::Test {
 protected:
  void SetUp() override { module = CreateHelper(); }
  void Bind(const char* url = "/ctrl1/KORVO/T_ROB1/MainModule") { ASSERT_EQ(S_OK, InitHelper(module.Get(), url)); }
  std::string Error() { return LastError(module.Get()); }

  ScriptedController ctl;
  ComPtr<IRobKorvoModule> module;
};
