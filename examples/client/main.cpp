// Creates every coclass of the registered component by its ProgID, shows
// which interface versions each answers, and binds one to a module.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>

#include "RobKorvoModule.h"

static void Print(const OLECHAR* text) {
  for (; text != nullptr && *text != 0; ++text) std::putchar(*text < 0x80 ? char(*text) : '?');
}

int main() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int failures = 0;
  const OLECHAR* const progIds[] = {OLESTR("RobKorvoModule.RobKorvoModule"), OLESTR("RobKorvoModule.RobKorvoModule6"),
                                    OLESTR("RobKorvoModule.RobKorvoModule8")};
  for (const OLECHAR* progId : progIds) {
    CLSID clsid;
    IRobKorvoModule* module = nullptr;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IRobKorvoModule, reinterpret_cast<void**>(&module));
    }
    Print(progId);
    if (FAILED(hr)) {
      std::printf(": not created (0x%08X)\n", static_cast<unsigned>(hr));
      ++failures;
      continue;
    }
    IRobKorvoText2* text2 = nullptr;
    const bool hasText2 = SUCCEEDED(module->QueryInterface(IID_IRobKorvoText2, reinterpret_cast<void**>(&text2)));
    if (text2 != nullptr) text2->Release();
    std::printf(": created, IRobKorvoText2 %s\n", hasText2 ? "answered" : "not answered");

    // Binding needs the controller connection component; without one the
    // last error text says why.
    BSTR url = SysAllocString(OLESTR("/ctrl1/KORVO/T_ROB1/MainModule"));
    hr = module->Init(url);
    SysFreeString(url);
    IRobHelperBase* base = nullptr;
    if (FAILED(hr) && SUCCEEDED(module->QueryInterface(IID_IRobHelperBase, reinterpret_cast<void**>(&base)))) {
      BSTR error = nullptr;
      base->GetLastErrorInfo(&error);
      std::printf("  Init: 0x%08X ", static_cast<unsigned>(hr));
      Print(error);
      std::printf("\n");
      SysFreeString(error);
      base->Release();
    }
    module->Release();
  }
  CoUninitialize();
  return failures == 0 ? 0 : 1;
}
