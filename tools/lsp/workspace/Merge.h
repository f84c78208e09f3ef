#pragma once
// Two texts that both changed one base, joined by lines: where only one side
// changed, its lines; where both changed the same lines (or lines that
// touch), the saved side's. Used when a push was cut short and another writer
// changed the module meanwhile: the saved text is held whole, and the other
// writer's change stays where it did not overlap.
#include "tools/lsp/text/Text.h"

namespace lsp {

Utf16String MergeOnto(const Text& base, const Text& saved, const Text& theirs);

}  // namespace lsp
