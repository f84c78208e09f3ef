/*
 * Finds a scope's entries by name, ignoring ASCII case, in a hash table probed slot by slot.
 * Insert and Find hash the folded name, start at the hash's low bits and step on until they meet
 * the same name or an empty slot. That stop needs an empty slot, so Insert grows the table before
 * it would be more than half full.
 */
#include "connection/virtual/core/model/NameIndex.h"

#include <algorithm>

namespace vc {
namespace model {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

uint32_t Hash(std::string_view name) {
  uint32_t hash = 2166136261u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(Lower(c))) * 16777619u;
  return hash;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

uint32_t NameIndex::Find(std::string_view text, std::string_view name) const {
  if (m_slots.empty()) return 0;
  const uint32_t hash = Hash(name);
  // The size is a power of two (16, then doubled), so the mask does the work of a modulo.
  const size_t mask = m_slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = m_slots[at];
    if (slot.entry == 0) return 0;
    if (slot.hash == hash && SameIgnoringCase(m_nameOf(m_owner, text, slot.entry), name)) return slot.entry;
  }
}

uint32_t NameIndex::Insert(std::string_view text, uint32_t entry) {
  // With 16 slots the ninth name gives 18 > 16 and grows the table to 32.
  if ((m_count + 1) * 2 > m_slots.size()) Grow();
  const std::string_view name = m_nameOf(m_owner, text, entry);
  const uint32_t hash = Hash(name);
  const size_t mask = m_slots.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = m_slots[at];
    if (slot.entry == 0) {
      slot = Slot{entry, hash};
      ++m_count;
      return entry;
    }
    if (slot.hash == hash && SameIgnoringCase(m_nameOf(m_owner, text, slot.entry), name)) return slot.entry;
  }
}

void NameIndex::Grow() {
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{0, 0});
  const size_t mask = m_slots.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    // The stored hash is enough to place a slot: the old names already differ, so none is read
    // again.
    size_t at = slot.hash & mask;
    while (m_slots[at].entry != 0) at = (at + 1) & mask;
    m_slots[at] = slot;
  }
}

void NameIndex::Clear() {
  // A table grown by one large scope is not kept for the small ones after it.
  if (m_slots.size() > 64) {
    std::vector<Slot>().swap(m_slots);
  } else {
    std::fill(m_slots.begin(), m_slots.end(), Slot{0, 0});
  }
  m_count = 0;
}

}  // namespace model
}  // namespace vc
