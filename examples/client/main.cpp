// A client of the installed component, written as users write one. It takes
// the installed virtual controller as its controller connection, working on
// a folder copied from the example controller; creates coclasses through the
// registry by their ProgIDs; binds the newest to a module and reads it.
//
//   robkorvo-example WORK_FOLDER SEED_FOLDER
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "RobKorvoModule.h"
#include "RobVirtualController.h"

using Text = std::basic_string<OLECHAR>;

// The command line is in the machine's code page on Windows, UTF-8 on Linux.
static Text FromArgument(const char* argument) {
#ifdef _WIN32
  const UINT codePage = CP_ACP;
#else
  const UINT codePage = CP_UTF8;
#endif
  Text text(std::strlen(argument) + 1, 0);
  text.resize(MultiByteToWideChar(codePage, 0, argument, -1, &text[0], int(text.size())));
  return text;
}

static void Print(const OLECHAR* text, UINT length) {
  for (UINT i = 0; i < length; ++i) std::putchar(text[i] < 0x80 ? char(text[i]) : '?');
}

static int Fail(const char* step, HRESULT hr, IUnknown* object) {
  std::printf("%s failed: 0x%08X\n", step, unsigned(hr));
  IRobHelperBase* helper = nullptr;
  if (object != nullptr && SUCCEEDED(object->QueryInterface(IID_IRobHelperBase, reinterpret_cast<void**>(&helper)))) {
    BSTR error = nullptr;
    helper->GetLastErrorInfo(&error);  // the message and the component's trace
    Print(error, SysStringLen(error));
    std::printf("\n");
    SysFreeString(error);
    helper->Release();
  }
  return 1;
}

// Binds a helper to a module of the example controller and reads it.
static int ReadModule(IRobKorvoModule* module) {
  BSTR url = SysAllocString(OLESTR("/VC1/KORVO/T_ROB1/MainModule"));
  HRESULT hr = module->Init(url);  // obtains the controller connection
  SysFreeString(url);
  if (FAILED(hr)) return Fail("Init", hr, module);
  IRobKorvoText* text = nullptr;
  hr = module->QueryInterface(IID_IRobKorvoText, reinterpret_cast<void**>(&text));
  if (FAILED(hr)) return Fail("QueryInterface(IRobKorvoText)", hr, module);

  const char* step = "GetTextExt";
  ULONG lines = 0, columns = 0, changeCount = 0;
  hr = text->GetTextExt(nullptr, &lines, &columns, &changeCount);  // null RobInParams: synchronous
  if (SUCCEEDED(hr)) {
    std::printf("MainModule: %u lines, %u columns, change count %u\n", unsigned(lines), unsigned(columns),
                unsigned(changeCount));
    // The first three lines. A range ends at a character; column "columns"
    // is at or past every line's end, so the range takes line 3 whole.
    step = "GetTextRange";
    RobPosExt range = {{1, 0}, {3, columns}};
    RobRetrievalStatus retrieval = RobRetrievalStatus_OK;
    BSTR first = nullptr;
    hr = text->GetTextRange(nullptr, &range, &retrieval, &first, &changeCount);
    if (SUCCEEDED(hr)) Print(first, SysStringLen(first));
    SysFreeString(first);
  }
  text->Release();
  return FAILED(hr) ? Fail(step, hr, module) : 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: robkorvo-example WORK_FOLDER SEED_FOLDER\n");
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;

  // From here on the virtual controller is the controller connection.
  DWORD cookie = 0;
  BSTR why = nullptr;
  HRESULT hr =
      RobVirtualControllerRegister(FromArgument(argv[1]).c_str(), FromArgument(argv[2]).c_str(), &cookie, &why);
  if (FAILED(hr)) {
    std::printf("the virtual controller: 0x%08X ", unsigned(hr));
    Print(why, SysStringLen(why));
    std::printf("\n");
    SysFreeString(why);
    CoUninitialize();
    return 1;
  }

  // Each coclass answers its own interface versions; the newest is bound.
  int status = 0;
  for (const OLECHAR* progId : {OLESTR("RobKorvoModule.RobKorvoModule"), OLESTR("RobKorvoModule.RobKorvoModule6"),
                                OLESTR("RobKorvoModule.RobKorvoModule8")}) {
    CLSID clsid;
    IRobKorvoModule* module = nullptr;
    hr = CLSIDFromProgID(progId, &clsid);
    if (SUCCEEDED(hr)) {
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IRobKorvoModule,
                            reinterpret_cast<void**>(&module));
    }
    Print(progId, UINT(Text(progId).size()));
    if (FAILED(hr)) {
      std::printf(": not created (0x%08X)\n", unsigned(hr));
      status = 1;
      continue;
    }
    IRobKorvoText2* text2 = nullptr;
    hr = module->QueryInterface(IID_IRobKorvoText2, reinterpret_cast<void**>(&text2));
    std::printf(": created, IRobKorvoText2 %s\n", SUCCEEDED(hr) ? "answered" : "not answered");
    if (text2 != nullptr) text2->Release();
    if (Text(progId) == OLESTR("RobKorvoModule.RobKorvoModule8") && ReadModule(module) != 0) status = 1;
    module->Release();
  }

  RobVirtualControllerRevoke(cookie);
  CoUninitialize();
  return status;
}
