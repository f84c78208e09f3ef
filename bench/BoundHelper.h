#pragma once
// A helper object bound through the scripted connection, for the benchmarks
// of unpack operations (which send no request), and an answer as the
// VARIANT an unpack takes.
#include <windows.h>
#include <oleauto.h>

#include <benchmark/benchmark.h>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/com/Utf16.h"
#include "connection/scripted/ScriptedController.h"
#include "server/ObjectMap.h"

struct CBoundHelper {
  ScriptedController ctl;
  ComPtr<IRobKorvoModule> module;
  bool Bind(benchmark::State& state) {
    ComPtr<IClassFactory> factory;
    CBstr url;
    const Utf16String text = OLESTR("/ctrl1/KORVO/T_ROB1/MainModule");
    url.Assign(text.data(), static_cast<UINT>(text.size()));
    if (FAILED(ctl.RegistrationResult()) ||
        FAILED(RobGetClassFactory(CLSID_RobKorvoModule8, IID_IClassFactory, factory.OutVoid())) ||
        FAILED(factory->CreateInstance(nullptr, IID_IRobKorvoModule, module.OutVoid())) ||
        FAILED(module->Init(url.Get()))) {
      state.SkipWithError("helper not bound");
      return false;
    }
    return true;
  }
};

struct CAnswer {
  CBstr text;
  VARIANT var{};
  explicit CAnswer(const Utf16String& t) {
    text.Assign(t.data(), static_cast<UINT>(t.size()));
    V_VT(&var) = VT_BSTR;
    V_BSTR(&var) = text.Get();
  }
};
