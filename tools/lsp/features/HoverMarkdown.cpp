/*
 * Builds a Markdown paragraph followed by a bullet list from a hover result. HoverMarkdown joins
 * the pieces and passes the controller's strings through one of two helpers, MarkdownLiteral for
 * plain words and MarkdownCode for code spans. Both flatten line breaks with OneLine first, so a
 * piece with several lines cannot break out of its list item.
 */
#include "tools/lsp/features/HoverMarkdown.h"

#include <algorithm>
#include <cstring>

namespace lsp {

namespace {

// What a line of a controller answer may not carry into one line of Markdown.
std::string OneLine(const std::string& text) {
  std::string line = text;
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

std::string Dimensions(const std::vector<LONG>& dimensions) {
  std::string out = "{";
  for (size_t i = 0; i < dimensions.size(); ++i) out += (i ? "," : "") + std::to_string(dimensions[i]);
  return out + "}";
}

}  // namespace

std::string MarkdownLiteral(const std::string& text) {
  static const char kSpecial[] = "\\`*_[]<>|~#";
  std::string out;
  for (const char c : OneLine(text)) {
    // strchr also finds the terminator of kSpecial, so without the first test a NUL in the text
    // would get a backslash.
    if (c != '\0' && std::strchr(kSpecial, c) != nullptr) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string MarkdownCode(const std::string& text) {
  const std::string line = OneLine(text);
  size_t longest = 0, run = 0;
  for (const char c : line) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  // One backtick more than the longest run inside, so no run in the text can close the span: a
  // longest run of 2 gets a fence of 3.
  const std::string fence(longest + 1, '`');
  // A span that starts or ends with a backtick needs a space between.
  const bool pad = !line.empty() && (line.front() == '`' || line.back() == '`');
  return fence + (pad ? " " : "") + line + (pad ? " " : "") + fence;
}

std::string HoverMarkdown(const HoverResult& hover) {
  std::string out = MarkdownLiteral(hover.declaration) + "\n\n- " + MarkdownCode(hover.url);
  std::string facts = MarkdownLiteral(hover.kind);
  if (!hover.storage.empty()) facts += (facts.empty() ? "" : ", ") + MarkdownLiteral(hover.storage);
  if (!facts.empty()) out += "\n- " + facts;
  if (!hover.dimensions.empty()) out += "\n- dimensions " + MarkdownCode(Dimensions(hover.dimensions));
  if (hover.value) out += "\n- value " + MarkdownCode(*hover.value);
  if (hover.signature) out += "\n- signature " + MarkdownCode(*hover.signature);
  return out + "\n";
}

}  // namespace lsp
