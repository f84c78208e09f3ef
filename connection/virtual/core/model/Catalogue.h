#pragma once
// What no module declares: the built-in types, records, aliases, data and
// routines of the controller, read from the folder's catalogue.txt. The
// reader of modules knows syntax only; every fact about a built-in name
// comes from here.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {
namespace model {

struct CatalogueParam {
  uint8_t mode = 1;  // 1 in, 2 VAR, 4 PERS, 8 INOUT
  std::string type;
  std::string name;
};

struct CatalogueEntry {
  enum Kind : uint8_t { kType, kRecord, kAlias, kData, kProc, kFunc };
  Kind kind = kType;
  std::string name;
  std::string type;     // data and functions: their type; aliases: the base
  std::string storage;  // data: CONST, VAR or PERS
  int32_t size = 0;
  int32_t value = 0;
  int32_t builtin = 0;
  int32_t key = 0;
  LiteralKind literal = LiteralKind::kNone;
  bool position = false;
  bool hasDefault = false;
  std::string defaultValue;
  std::vector<CatalogueParam> parts;  // record components (mode unused) or routine parameters
};

class Catalogue {
 public:
  // Reads the file's text (ISO 8859-1). False with "line N: why" on the
  // first fault; the catalogue is then empty.
  bool Parse(std::string_view latin1, std::string* error);

  bool Empty() const { return m_entries.empty(); }
  const std::vector<CatalogueEntry>& Entries() const { return m_entries; }
  const CatalogueEntry* Find(std::string_view name) const;
  // The type whose literals are of this kind, or nullptr.
  const CatalogueEntry* TypeOf(LiteralKind kind) const;
  // A type, through its aliases to what it names.
  const CatalogueEntry* Resolved(std::string_view type) const;

 private:
  std::vector<CatalogueEntry> m_entries;
  std::unordered_map<std::string, size_t> m_byName;
};

}  // namespace model
}  // namespace vc
