#pragma once
// A function-local object that is made in place on first use and never
// destroyed: it outlives static destructors, and, unlike one made with new,
// making it allocates nothing, so a first call cannot fail for want of memory
// (the containers kept this way allocate nothing when made empty).
#include <new>

// Internal to the layer: the library exports only the Windows API.
// The formatter reads an attributed namespace as a block: left as written.
// clang-format off
namespace robcom __attribute__((visibility("hidden"))) {

template <class T>
class Immortal {
 public:
  Immortal() noexcept { new (m_storage) T(); }
  Immortal(const Immortal&) = delete;
  Immortal& operator=(const Immortal&) = delete;
  T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(m_storage)); }

 private:
  alignas(T) unsigned char m_storage[sizeof(T)];
};

}  // namespace robcom
// clang-format on
