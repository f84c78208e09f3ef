#pragma once
// The replay table: recorded answers for the requests the virtual controller
// does not serve itself (objects, symbols, search, rules, positions, tuning).
// Each entry maps a request (verb, resource, argument string), optionally for
// one module only, to an answer (result and text). See README.md for the file
// format.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "connection/virtual/core/VcText.h"

namespace vc {

struct ReplayAnswer {
  int32_t result = 0;
  Text text;
};

class ReplayTable {
 public:
  // Reads the table's text (ISO 8859-1). False with "line N: why" on the
  // first line that cannot be read; the table is then empty.
  bool Parse(std::string_view latin1, std::string* error);

  // An entry for this module ("task/module") first, then one for any module.
  const ReplayAnswer* Find(TextView module, TextView verb, TextView resource, TextView args) const;
  size_t Size() const { return m_entries.size(); }

 private:
  // (scope, verb in upper case, resource, args); scope empty for any module.
  using Key = std::tuple<Text, Text, Text, Text>;
  std::map<Key, ReplayAnswer> m_entries;
};

// Verbs compare without regard to case ("SET" and "Set" are one verb).
Text VerbKey(TextView verb);

}  // namespace vc
