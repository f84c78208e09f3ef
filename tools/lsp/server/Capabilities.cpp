#include "tools/lsp/server/Capabilities.h"

namespace lsp {

// Columns are UTF-16 units; changes come incremental; a save carries no
// text, since the file as saved is read from disk.
Capabilities::Capabilities()
    : m_value{{"positionEncoding", "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}}} {}

}  // namespace lsp
