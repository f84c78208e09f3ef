// robcom-regsvr: registers or unregisters a server library in the layer's
// registry by calling its DllRegisterServer or DllUnregisterServer.
//   robcom-regsvr [-u] [-s] <library>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cerrno>

#include <cstdio>
#include <cstring>

#include <windows.h>

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) {
      unregister = true;
    } else if (std::strcmp(argv[i], "-s") == 0) {
      silent = true;
    } else if (library == nullptr && argv[i][0] != '-') {
      library = argv[i];
    } else {
      library = nullptr;
      break;
    }
  }
  if (library == nullptr) {
    std::fprintf(stderr, "usage: robcom-regsvr [-u] [-s] <library>\n");
    return 2;
  }
  // The library by its full path, as the registry must name it: a relative
  // name would be found from whatever folder a client runs in, or searched.
  char resolved[PATH_MAX];
  if (realpath(library, resolved) == nullptr) {
    std::fprintf(stderr, "robcom-regsvr: %s: %s\n", library, std::strerror(errno));
    return 3;
  }
  void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "robcom-regsvr: %s\n", dlerror());
    return 3;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  using Entry = HRESULT (*)();
  auto function = reinterpret_cast<Entry>(dlsym(handle, entry));
  if (function == nullptr) {
    std::fprintf(stderr, "robcom-regsvr: %s has no %s\n", library, entry);
    return 4;
  }
  const HRESULT hr = function();
  if (FAILED(hr)) {
    std::fprintf(stderr, "robcom-regsvr: %s of %s failed: 0x%08X\n", entry, library, static_cast<unsigned>(hr));
    return 5;
  }
  if (!silent) std::printf("%s of %s succeeded.\n", entry, library);
  return 0;
}
