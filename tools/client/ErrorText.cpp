#include "tools/client/ErrorText.h"

#include <cctype>
#include <cstdio>

namespace {

// The two sources the component names in its trace items.
const char* const kSources[] = {"RobKorvoModuleImpl", "RobSymbolSearchImpl"};

// The start of the trace item that ends at end ("Source[digits]; "), or npos.
size_t ItemBefore(const std::string& text, size_t end) {
  if (end < 2 || text.compare(end - 2, 2, "; ") != 0) return std::string::npos;
  size_t p = end - 2;
  if (p == 0 || text[p - 1] != ']') return std::string::npos;
  --p;
  const size_t digitsEnd = p;
  while (p > 0 && std::isdigit(static_cast<unsigned char>(text[p - 1]))) --p;
  if (p == digitsEnd || p == 0 || text[p - 1] != '[') return std::string::npos;
  --p;
  for (const char* source : kSources) {
    const std::string name(source);
    if (p >= name.size() && text.compare(p - name.size(), name.size(), name) == 0) return p - name.size();
  }
  return std::string::npos;
}

}  // namespace

CErrorText SplitErrorText(const std::string& text) {
  CErrorText split;
  size_t end = text.size();
  for (size_t start; (start = ItemBefore(text, end)) != std::string::npos; end = start) {
    split.trace.insert(split.trace.begin(), text.substr(start, end - start - 2));
  }
  // The ':' between a formatted message and its first item is no part of
  // either.
  if (!split.trace.empty() && end > 0 && text[end - 1] == ':') --end;
  split.message = text.substr(0, end);
  return split;
}

std::string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
  return text;
}
