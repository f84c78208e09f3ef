#pragma once
// A hover's text in Markdown: the declaration as its first line, then the
// symbol's URL, kind and storage, dimensions, value and signature.
#include <string>

#include "tools/lsp/controller/ControllerTerms.h"

namespace lsp {

std::string HoverMarkdown(const HoverResult& hover);

// Text shown as it is: punctuation Markdown would read is escaped.
std::string MarkdownLiteral(const std::string& text);
// Text as one code span, fenced by more backticks than it holds.
std::string MarkdownCode(const std::string& text);

}  // namespace lsp
