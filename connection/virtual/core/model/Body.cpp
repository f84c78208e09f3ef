/*
 * Turns the parent links of a body's nodes into sorted child lists and answers lookups by offset,
 * node and outline entry. Link must run once the nodes are in place, because Innermost descends
 * through the lists it writes, while RoutineOf and ScopeOf climb the parent links alone. A failed
 * lookup gives -1 or nullptr, except that ScopeOf falls back to entry 0.
 */
#include "connection/virtual/core/model/Body.h"

#include <algorithm>

namespace vc {
namespace model {

void Body::Link() {
  const size_t count = m_nodes.size();
  // Children grouped by parent (a counting sort), then each group in text
  // order: siblings never overlap, so their first bytes order them.
  std::vector<uint32_t> starts(count + 1, 0);
  // Each count goes one slot past its parent, so that the running sum leaves at starts[p] the
  // place where p's children begin. Parents -1, 0, 0, 1 count to 0 2 1 0 0 and sum to 0 2 3 3 3.
  for (const Node& node : m_nodes) {
    if (node.parent >= 0) ++starts[static_cast<size_t>(node.parent) + 1];
  }
  for (size_t i = 0; i < count; ++i) starts[i + 1] += starts[i];
  m_children.assign(starts[count], 0);
  std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
  for (size_t i = 0; i < count; ++i) {
    const int32_t parent = m_nodes[i].parent;
    if (parent >= 0) m_children[fill[static_cast<size_t>(parent)]++] = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < count; ++i) {
    Node& node = m_nodes[i];
    node.firstChild = starts[i];
    node.childCount = starts[i + 1] - starts[i];
    std::sort(m_children.begin() + node.firstChild, m_children.begin() + node.firstChild + node.childCount,
              [this](int32_t a, int32_t b) { return At(a).range.begin < At(b).range.begin; });
  }
}

int32_t Body::Innermost(uint32_t offset) const {
  if (m_nodes.empty() || !m_nodes[0].range.Holds(offset)) return -1;
  int32_t found = 0;
  for (;;) {
    const Children children = Kids(found);
    // Only the last child that begins at or before the offset can hold it. When it ends earlier,
    // the offset lies in a gap and the parent is the answer.
    const auto next = std::upper_bound(children.begin(), children.end(), offset,
                                       [this](uint32_t at, int32_t child) { return at < At(child).range.begin; });
    if (next == children.begin() || !At(*(next - 1)).range.Holds(offset)) return found;
    found = *(next - 1);
  }
}

const NameUse* Body::NameAt(uint32_t offset) const {
  const auto next = std::upper_bound(m_names.begin(), m_names.end(), offset,
                                     [](uint32_t at, const NameUse& use) { return at < use.span.begin; });
  if (next == m_names.begin() || !(next - 1)->span.Holds(offset)) return nullptr;
  return &*(next - 1);
}

int32_t Body::RoutineOf(int32_t node) const {
  for (int32_t at = node; at >= 0; at = At(at).parent) {
    if (At(at).type == kProcDecl || At(at).type == kFuncDecl) return at;
  }
  return -1;
}

int32_t Body::ScopeOf(int32_t node) const {
  const int32_t routine = RoutineOf(node);
  return routine >= 0 ? At(routine).entry : 0;
}

int32_t Body::NodeOfEntry(int32_t entry) const {
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    // A comment node can match the number too, so it is passed over.
    if (m_nodes[i].entry == entry && m_nodes[i].type != kComment) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace model
}  // namespace vc
