#include "connection/virtual/core/ReplayTable.h"

#include <utility>

#include "connection/virtual/core/Results.h"

namespace vc {

namespace {

// Gives -1 for a character that is no hexadecimal digit, so callers test the sign before adding
// the digit to an unsigned value.
int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The escapes of the table: \\ \n \r \t \xHH \uHHHH.
bool Unescape(TextView in, Text* out, std::string* why) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'\\') {
      out->push_back(in[i]);
      continue;
    }
    if (++i == in.size()) {
      *why = "a backslash ends the line";
      return false;
    }
    switch (in[i]) {
      case u'\\':
        out->push_back(u'\\');
        break;
      case u'n':
        out->push_back(u'\n');
        break;
      case u'r':
        out->push_back(u'\r');
        break;
      case u't':
        out->push_back(u'\t');
        break;
      case u'x':
      case u'u': {
        const size_t digits = in[i] == u'x' ? 2 : 4;
        if (in.size() - i - 1 < digits) {
          *why = "a \\x or \\u escape needs its hexadecimal digits";
          return false;
        }
        unsigned value = 0;
        for (size_t k = 1; k <= digits; ++k) {
          const int digit = HexValue(in[i + k]);
          if (digit < 0) {
            *why = "a \\x or \\u escape needs its hexadecimal digits";
            return false;
          }
          value = value * 16 + unsigned(digit);
        }
        out->push_back(char16_t(value));
        i += digits;
        break;
      }
      default:
        *why = "unknown escape";
        return false;
    }
  }
  return true;
}

// Tries the names first, in exactly this spelling, then a number. The result is written only on
// success.
bool ParseResult(TextView word, int32_t* result) {
  static const std::pair<const char*, int32_t> kNames[] = {
      {"S_OK", 0},
      {"S_FALSE", 1},
      {"E_FAIL", int32_t(0x80004005)},
      {"E_INVALIDARG", int32_t(0x80070057)},
      {"E_NOTIMPL", int32_t(0x80004001)},
  };
  for (const auto& name : kNames) {
    if (word == Ascii(name.first)) {
      *result = name.second;
      return true;
    }
  }
  uint64_t value = 0;
  size_t at = 0;
  bool negative = false;
  int base = 10;
  // A bare "0x" is too short for this branch and fails below as a decimal, because 'x' is no
  // digit.
  if (word.size() > 2 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X')) {
    base = 16;
    at = 2;
  } else if (!word.empty() && word[0] == u'-') {
    negative = true;
    at = 1;
  }
  // Refuses an empty word and a lone "-". The limits count leading zeros too: eight hexadecimal
  // digits fill 32 bits, and ten decimal digits cannot overflow the 64-bit sum.
  if (at == word.size() || word.size() - at > (base == 16 ? 8 : 10)) return false;
  for (; at < word.size(); ++at) {
    const int digit = HexValue(word[at]);
    // HexValue also accepts a to f, so a decimal number needs the check against the base.
    if (digit < 0 || digit >= base) return false;
    value = value * unsigned(base) + unsigned(digit);
  }
  // Hexadecimal is taken as the 32-bit pattern, so 0x80004005 becomes -2147467259.
  if (base == 16) {
    *result = int32_t(uint32_t(value));
    return true;
  }
  // Decimal must fit the signed range: 2147483648 is accepted only with a minus sign. The negation
  // is done in 64 bits because that value has no positive int32_t.
  if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) return false;
  *result = negative ? int32_t(-int64_t(value)) : int32_t(value);
  return true;
}

// "task/module", both safe names.
bool IsModuleScope(TextView scope) {
  // Splits at the first slash; a second one would land in the module part, where IsSafeName
  // refuses it.
  const size_t slash = scope.find(u'/');
  return slash != TextView::npos && IsSafeName(scope.substr(0, slash)) && IsSafeName(scope.substr(slash + 1));
}

}  // namespace

Text VerbKey(TextView verb) {
  Text key(verb);
  // Only ASCII letters change; other characters must match exactly.
  for (char16_t& c : key) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return key;
}

bool ReplayTable::Parse(std::string_view latin1, std::string* error) {
  m_entries.clear();
  const Text text = Widen(latin1);
  Text scope;
  bool pending = false;  // a request line waits for its answer
  Key key;
  size_t requestLine = 0;
  size_t lineNumber = 0;
  auto fail = [&](size_t line, const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    m_entries.clear();
    return false;
  };

  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == Text::npos) end = text.size();
    TextView line = TextView(text).substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    if (line.empty() || line.front() == u'#') continue;
    if (line.size() < 2 || line[1] != u' ') {
      if (line == u"@" || line == u">" || line == u"<")
        return fail(lineNumber, "the marker needs a blank and its text");
      return fail(lineNumber, "a line begins with '#', '@ ', '> ' or '< '");
    }
    const TextView body = line.substr(2);
    std::string why;
    switch (line.front()) {
      case u'@':
        if (pending) return fail(requestLine, "a request without an answer line");
        if (body == u"*") {
          scope.clear();
        } else if (IsModuleScope(body)) {
          scope = Text(body);
        } else {
          return fail(lineNumber, "a scope is \"*\" or task/module");
        }
        break;
      case u'>': {
        if (pending) return fail(requestLine, "a request without an answer line");
        const size_t verbEnd = body.find(u' ');
        const TextView verb = body.substr(0, verbEnd);
        if (verb.empty() || verbEnd == TextView::npos)
          return fail(lineNumber, "a request is: > VERB RESOURCE [ARGUMENTS]");
        const TextView afterVerb = body.substr(verbEnd + 1);
        const size_t resourceEnd = afterVerb.find(u' ');
        const TextView resource = afterVerb.substr(0, resourceEnd);
        if (resource.empty()) return fail(lineNumber, "a request is: > VERB RESOURCE [ARGUMENTS]");
        Text args;
        if (resourceEnd != TextView::npos && !Unescape(afterVerb.substr(resourceEnd + 1), &args, &why)) {
          return fail(lineNumber, why);
        }
        key = Key(scope, VerbKey(verb), Text(resource), args);
        pending = true;
        requestLine = lineNumber;
        break;
      }
      case u'<': {
        if (!pending) return fail(lineNumber, "an answer line without a request line before it");
        const size_t resultEnd = body.find(u' ');
        ReplayAnswer answer;
        if (!ParseResult(body.substr(0, resultEnd), &answer.result)) {
          return fail(
              lineNumber,
              "the result is S_OK, S_FALSE, E_FAIL, E_INVALIDARG, E_NOTIMPL, a decimal or 0x hexadecimal number");
        }
        if (resultEnd != TextView::npos && !Unescape(body.substr(resultEnd + 1), &answer.text, &why)) {
          return fail(lineNumber, why);
        }
        if (!m_entries.emplace(key, std::move(answer)).second) return fail(requestLine, "the same request twice");
        pending = false;
        break;
      }
      default:
        return fail(lineNumber, "a line begins with '#', '@ ', '> ' or '< '");
    }
  }
  if (pending) return fail(requestLine, "a request without an answer line");
  return true;
}

// The arguments are compared in their unescaped form. The pointer leads into the map, so it holds
// only until the next Parse clears the entries.
const ReplayAnswer* ReplayTable::Find(TextView module, TextView verb, TextView resource, TextView args) const {
  const Text verbKey = VerbKey(verb);
  auto found = m_entries.find(Key(Text(module), verbKey, Text(resource), Text(args)));
  if (found == m_entries.end()) found = m_entries.find(Key(Text(), verbKey, Text(resource), Text(args)));
  return found == m_entries.end() ? nullptr : &found->second;
}

}  // namespace vc
