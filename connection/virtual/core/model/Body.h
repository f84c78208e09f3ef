#pragma once
// The objects of one top-level declaration of a module (a data declaration
// or a routine with everything in it), read on demand when a request asks
// about a place inside it; or, for a place between declarations, the
// comments there. Node 0 is the module; its children are the declaration
// and the module-level objects next to it, so that siblings are found.
#include <cstdint>
#include <string_view>
#include <vector>

#include "connection/virtual/core/model/Objects.h"

namespace vc {
namespace model {

class ModuleModel;

// A node's children: a view of the body's flat child list.
class Children {
 public:
  Children(const int32_t* begin, const int32_t* end) : m_begin(begin), m_end(end) {}
  const int32_t* begin() const { return m_begin; }
  const int32_t* end() const { return m_end; }
  size_t size() const { return static_cast<size_t>(m_end - m_begin); }
  bool empty() const { return m_begin == m_end; }
  int32_t operator[](size_t i) const { return m_begin[i]; }
  int32_t back() const { return m_end[-1]; }

 private:
  const int32_t* m_begin;
  const int32_t* m_end;
};

class Body {
 public:
  const Node& At(int32_t index) const { return m_nodes[static_cast<size_t>(index)]; }
  size_t Size() const { return m_nodes.size(); }
  Children Kids(int32_t index) const {
    const Node& node = At(index);
    const int32_t* first = m_children.data() + node.firstChild;
    return Children(first, first + node.childCount);
  }
  // Uses of names in text order.
  const std::vector<NameUse>& Names() const { return m_names; }

  // The innermost object whose range holds the offset; -1 for none.
  int32_t Innermost(uint32_t offset) const;
  // The name use whose span holds the offset, or nullptr.
  const NameUse* NameAt(uint32_t offset) const;
  // The routine that holds a node, or -1 for module level.
  int32_t RoutineOf(int32_t node) const;
  // The node of a declaration's outline entry, or -1.
  int32_t NodeOfEntry(int32_t entry) const;
  // The outline entry of the scope a node is in: its routine's, or 0.
  int32_t ScopeOf(int32_t node) const;

 private:
  friend class Parser;
  friend class ModuleModel;
  friend void ReadBody(std::string_view text, const ModuleModel& model, int32_t top, Body* body);
  // The flat child list from the parent links: siblings in text order.
  void Link();

  std::vector<Node> m_nodes;
  std::vector<int32_t> m_children;
  std::vector<NameUse> m_names;
};

}  // namespace model
}  // namespace vc
