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
  const size_t mask = m_slots.size() - 1;
  for (size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
    const uint32_t entry = m_slots[at];
    if (entry == 0) return 0;
    if (SameIgnoringCase(m_nameOf(m_owner, text, entry), name)) return entry;
  }
}

uint32_t NameIndex::Insert(std::string_view text, uint32_t entry) {
  if ((m_count + 1) * 2 > m_slots.size()) Grow(text);
  const std::string_view name = m_nameOf(m_owner, text, entry);
  const size_t mask = m_slots.size() - 1;
  for (size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
    const uint32_t there = m_slots[at];
    if (there == 0) {
      m_slots[at] = entry;
      ++m_count;
      return entry;
    }
    if (SameIgnoringCase(m_nameOf(m_owner, text, there), name)) return there;
  }
}

void NameIndex::Grow(std::string_view text) {
  std::vector<uint32_t> old;
  old.swap(m_slots);
  m_slots.assign(old.empty() ? 16 : old.size() * 2, 0);
  const size_t mask = m_slots.size() - 1;
  for (const uint32_t entry : old) {
    if (entry == 0) continue;
    size_t at = Hash(m_nameOf(m_owner, text, entry)) & mask;
    while (m_slots[at] != 0) at = (at + 1) & mask;
    m_slots[at] = entry;
  }
}

void NameIndex::Clear() {
  // A table grown by one large scope is not kept for the small ones after it.
  if (m_slots.size() > 64) {
    std::vector<uint32_t>().swap(m_slots);
  } else {
    std::fill(m_slots.begin(), m_slots.end(), 0u);
  }
  m_count = 0;
}

}  // namespace model
}  // namespace vc
