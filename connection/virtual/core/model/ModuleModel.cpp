#include "connection/virtual/core/model/ModuleModel.h"

#include <algorithm>

namespace vc {
namespace model {

std::string Lower(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

void LineAndColumn(std::string_view text, uint32_t offset, int32_t* line, int32_t* col) {
  const std::string_view before = text.substr(0, std::min<size_t>(offset, text.size()));
  *line = 1 + static_cast<int32_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t lastEnd = before.rfind('\n');
  *col = static_cast<int32_t>(lastEnd == std::string_view::npos ? before.size() : before.size() - lastEnd - 1);
}

std::unique_ptr<const ModuleModel> ModuleModel::Refused(uint32_t offset, std::string why) {
  auto model = std::make_unique<ModuleModel>();
  model->m_error = ReadError{offset, std::move(why)};
  return model;
}

int32_t ModuleModel::Innermost(uint32_t offset) const {
  if (m_nodes.empty() || !m_nodes[0].range.Holds(offset)) return -1;
  int32_t found = 0;
  for (;;) {
    const std::vector<int32_t>& children = At(found).children;
    const auto next = std::upper_bound(children.begin(), children.end(), offset,
                                       [this](uint32_t at, int32_t child) { return at < At(child).range.begin; });
    if (next == children.begin() || !At(*(next - 1)).range.Holds(offset)) return found;
    found = *(next - 1);
  }
}

const NameUse* ModuleModel::NameAt(uint32_t offset) const {
  const auto next = std::upper_bound(m_names.begin(), m_names.end(), offset,
                                     [](uint32_t at, const NameUse& use) { return at < use.span.begin; });
  if (next == m_names.begin() || !(next - 1)->span.Holds(offset)) return nullptr;
  return &*(next - 1);
}

int32_t ModuleModel::Declared(std::string_view text, int32_t owner, std::string_view name) const {
  if (m_nodes.empty()) return -1;
  if (owner <= 0) {
    const auto found = m_moduleScope.find(Lower(name));
    // A name that matches only when case is ignored does not resolve.
    if (found == m_moduleScope.end() || TextOf(text, At(found->second).name) != name) return -1;
    return found->second;
  }
  for (const int32_t child : At(owner).children) {
    const Node& node = At(child);
    const bool declares = node.type == kParameter || node.type == kConstDecl || node.type == kVarDecl ||
                          node.type == kPersDecl;
    if (declares && TextOf(text, node.name) == name) return child;
  }
  return -1;
}

int32_t ModuleModel::RoutineOf(int32_t node) const {
  for (int32_t at = node; at >= 0; at = At(at).parent) {
    if (At(at).type == kProcDecl || At(at).type == kFuncDecl) return at;
  }
  return -1;
}

}  // namespace model
}  // namespace vc
