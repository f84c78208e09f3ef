// A client of the virtual controller's own library, as a program outside the
// tree links it: registers the controller on a folder, creates a connection
// manager through COM, and then ends.
//   vc_library_client FOLDER SEED revoke|leave
// "leave" ends the process with the registration alive and COM still
// initialised, as a client that forgets to clean up does.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "RobConnection.h"
#include "RobVirtualController.h"

static std::basic_string<OLECHAR> Wide(const char* text) {
  std::basic_string<OLECHAR> out;
  for (; *text != 0; ++text) out.push_back(static_cast<OLECHAR>(static_cast<unsigned char>(*text)));
  return out;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
  DWORD cookie = 0;
  BSTR why = nullptr;
  if (FAILED(RobVirtualControllerRegister(Wide(argv[1]).c_str(), Wide(argv[2]).c_str(), &cookie, &why))) {
    std::printf("register failed\n");
    return 4;
  }
  IRobConnectionManager* manager = nullptr;
  if (FAILED(CoCreateInstance(CLSID_RobConnectionManager, nullptr, CLSCTX_INPROC_SERVER, IID_IRobConnectionManager,
                              reinterpret_cast<void**>(&manager)))) {
    std::printf("no connection manager\n");
    return 5;
  }
  manager->Release();
  if (std::strcmp(argv[3], "leave") == 0) return 0;
  if (RobVirtualControllerRevoke(cookie) != S_OK) return 6;
  CoUninitialize();
  return 0;
}
