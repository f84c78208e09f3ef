#pragma once
// Memory for the bytes of a file read whole (a module's text): not cleared
// first, and where the system can, a large one has its pages made present in
// one call instead of a fault a page while the read fills it.
#include <cstddef>
#include <memory>

namespace vc {

struct FileBytesRelease {
  size_t size = 0;
  bool mapped = false;
  void operator()(char* bytes) const;
};
using FileBytes = std::unique_ptr<char[], FileBytesRelease>;

// size bytes (at least one); throws std::bad_alloc when they cannot be had.
FileBytes AllocateFileBytes(size_t size);

}  // namespace vc
