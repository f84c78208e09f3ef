// Another process of a controller folder, for the tests over pipes: takes the
// folder's lock as every process of the folder does, says "held" on its
// output, keeps the lock for the milliseconds given and lets it go.
//
// lsp_hold_folder FOLDER MS; exit 0 once released, 1 when the lock could not
// be had, 2 wrong usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "connection/virtual/core/ControllerFolder.h"
#include "connection/virtual/core/DiskFile.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: lsp_hold_folder FOLDER MS\n", stderr);
    return 2;
  }
  vc::Dir dir;
  vc::FolderLock lock;
  std::string why;
  bool missing = false;
  if (!dir.Open(argv[1], &why) || !lock.Open(dir, vc::kLockFile, true, &missing, &why) || !lock.Acquire(10000, &why)) {
    std::fprintf(stderr, "lsp_hold_folder: %s\n", why.c_str());
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  lock.Release();
  return 0;
}
