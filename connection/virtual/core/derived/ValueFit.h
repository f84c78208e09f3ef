#pragma once
// Values as the controller checks them before they reach a module's text or
// a client: a literal or an aggregate of literals, and how it fits a data
// type with the catalogue's rules.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connection/virtual/core/model/Catalogue.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {

// A value to put in place of an expression: a literal or an aggregate of
// them, on one line, without comments. Empty when it is one; else why not.
std::string CheckValue(std::string_view value);

// Why a value (already known to be literals) does not fit the data's type
// with the catalogue's rules; empty when it fits or nothing says otherwise.
// The value is read by the module reader in a declaration of its own.
class TypeFit {
 public:
  TypeFit(const model::Catalogue& catalogue, std::string value) : m_catalogue(catalogue), m_value(std::move(value)) {
    m_text = "MODULE V\n  VAR t v := " + m_value + ";\nENDMODULE\n";
    m_model = model::ModuleModel::Read(m_text);
    if (m_model->Reads() && m_model->EntryCount() > 1) m_body = m_model->BodyOf(m_text, 1);
  }

  std::string Why(const std::string& type, const model::Node& data, bool whole, const std::string& name) {
    if (!m_body || m_body->At(m_body->NodeOfEntry(1)).value < 0) return m_value + " is no value";
    const int32_t value = m_body->At(m_body->NodeOfEntry(1)).value;
    return whole && data.ndim > 0 ? Shape(value, type, data, 0, name) : Fits(value, type);
  }

 private:
  std::vector<int32_t> Items(int32_t node) const {
    std::vector<int32_t> items;
    if (m_body->At(node).op != '[') return items;
    for (const int32_t child : m_body->Kids(node)) {
      if (m_body->At(child).type != model::kComment) items.push_back(child);
    }
    return items;
  }
  std::string Shape(int32_t node, const std::string& type, const model::Node& data, size_t depth,
                    const std::string& name) {
    if (depth == data.ndim) return Fits(node, type);
    const std::vector<int32_t> items = Items(node);
    if (items.size() != data.dim[depth]) {
      return std::string(model::TextOf(m_text, m_body->At(node).range)) + " does not have the shape of " + name + ": " +
             std::to_string(items.size()) + " elements where dimension " + std::to_string(depth + 1) + " has " +
             std::to_string(data.dim[depth]);
    }
    for (const int32_t item : items) {
      const std::string why = Shape(item, type, data, depth + 1, name);
      if (!why.empty()) return why;
    }
    return std::string();
  }
  std::string Fits(int32_t node, const std::string& type) {
    const model::CatalogueEntry* entry = m_catalogue.Resolved(type);
    const model::Node& n = m_body->At(node);
    const std::string text(model::TextOf(m_text, n.range));
    if (entry == nullptr) return std::string();
    if (entry->kind == model::CatalogueEntry::kRecord) {
      const std::vector<int32_t> items = Items(node);
      if (items.size() != entry->parts.size()) {
        return text + " is no value of data type " + type + ": it has " + std::to_string(items.size()) +
               " elements and " + type + " has " + std::to_string(entry->parts.size()) + " components";
      }
      for (size_t i = 0; i < items.size(); ++i) {
        const std::string why = Fits(items[i], entry->parts[i].type);
        if (!why.empty()) return why;
      }
      return std::string();
    }
    if (entry->literal == model::LiteralKind::kNone) return std::string();
    if (n.exp != model::kLit || n.literal != entry->literal) return text + " is no value of data type " + type;
    return std::string();
  }

  const model::Catalogue& m_catalogue;
  std::string m_value;
  std::string m_text;
  std::unique_ptr<const model::ModuleModel> m_model;
  std::shared_ptr<const model::Body> m_body;
};

}  // namespace vc
