#pragma once
// The names of one scope by their lower-case form: an open-addressed table
// of outline entry numbers and their names' hashes, the names themselves
// read from the text (given to every call), so the index holds eight bytes
// a slot and no copies.
#include <cstdint>
#include <string_view>
#include <vector>

namespace vc {
namespace model {

class NameIndex {
 public:
  // The name of an entry, as written.
  using NameOf = std::string_view (*)(const void* owner, std::string_view text, uint32_t entry);

  NameIndex(NameOf nameOf, const void* owner) : m_nameOf(nameOf), m_owner(owner) {}
  // Adds entry (never 0) under its name; when a name equal to it ignoring
  // case is there already, adds nothing and gives that entry.
  uint32_t Insert(std::string_view text, uint32_t entry);
  // The entry whose name equals name ignoring case, or 0.
  uint32_t Find(std::string_view text, std::string_view name) const;
  void Clear();
  size_t HeldBytes() const { return m_slots.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint32_t entry;  // 0: empty
    uint32_t hash;
  };
  void Grow();

  NameOf m_nameOf;
  const void* m_owner;
  std::vector<Slot> m_slots;
  size_t m_count = 0;
};

bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace model
}  // namespace vc
