/*
 * Reads a catalogue, one entry to a line, into a list with an index by name. Parse splits a line
 * into words and hands them to a LineReader, which checks them against the entries stored so far
 * and fills one new entry; that entry is stored before the next line is read. A type must
 * therefore stand above the lines that use it. The first bad line ends the reading with its number
 * and the reason, and leaves the catalogue empty.
 */
#include "connection/virtual/core/model/Catalogue.h"

#include <cstring>

#include "connection/virtual/core/model/Lexer.h"

namespace vc {
namespace model {

namespace {

// The words of one line: names, numbers, strings and the marks ( ) , :
std::vector<std::string> Words(std::string_view line) {
  // No word is ever empty, which lets callers look at a word's first character unchecked. The line
  // func num Abs(num x) splits into func, num, Abs, (, num, x and ).
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (std::strchr("(),:", c) != nullptr) {
      words.emplace_back(1, c);
      ++i;
    } else if (c == '"') {
      // A string keeps its quotes and blanks as one word. Without a closing quote it runs to the
      // end of the line, and IsLiteral then refuses it. There is no escape: a doubled quote ends
      // one string and opens the next.
      const size_t close = line.find('"', i + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close + 1;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    } else {
      size_t end = i;
      while (end < line.size() && std::strchr(" \t\r(),:\"", line[end]) == nullptr) ++end;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

bool IsName(const std::string& word) {
  if (word.empty() || word.size() > kLongestName || IsKeyword(word)) return false;
  // Plain range tests keep names to ASCII whatever the locale, so accented Latin-1 letters are
  // refused.
  if (!((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z'))) return false;
  for (const char c : word) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

bool ReadInt(const std::string& word, int32_t* value) {
  // Nine digits reach 999999999 at most, which fits 32 bits, so stoi below cannot overflow or
  // throw. A sign is refused as a non-digit.
  if (word.empty() || word.size() > 9) return false;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
  }
  *value = std::stoi(word);
  return true;
}

bool IsLiteral(const std::string& word) {
  if (word == "TRUE" || word == "FALSE") return true;
  if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return true;
  // The lexer sees the word without its minus sign, and the number token must reach the end of
  // what is left; a number with anything after it is no literal.
  const Token token = Lexer(word[0] == '-' ? std::string_view(word).substr(1) : std::string_view(word)).Next(0);
  return token.kind == Tok::kNumber && token.end == word.size() - (word[0] == '-' ? 1 : 0);
}

// Reads the words of one line, m_at standing on the next unread one. The helpers return false with
// *why filled in, so a chain of them stops at the first failure with its reason. The words must
// not be empty, since Entry looks at the first one straight away; Parse skips blank lines for
// that.
class LineReader {
 public:
  LineReader(std::vector<std::string> words, const Catalogue& known) : m_words(std::move(words)), m_known(known) {}

  bool Entry(CatalogueEntry* entry, std::string* why) {
    const std::string& kind = m_words[0];
    m_at = 1;
    if (kind == "type" || kind == "record") {
      entry->kind = kind == "type" ? CatalogueEntry::kType : CatalogueEntry::kRecord;
      if (!NewName(&entry->name, why) || !Options(entry, why)) return false;
      if (entry->kind == CatalogueEntry::kType) return End(why);
      if (!Mark(":", why)) return false;
      // At least one component is required, and a comma must be followed by another, because each
      // round starts by demanding a type.
      for (;;) {
        CatalogueParam component;
        if (!TypeName(&component.type, why) || !NewPart(entry->parts, &component.name, why)) return false;
        // Resolved finds an entry here because TypeName has just accepted the type. A record's
        // size is the sum over its components, so sizes 4 and 12 add 16.
        entry->size += m_known.Resolved(component.type)->size;
        entry->parts.push_back(component);
        if (m_at == m_words.size()) return true;
        if (!Mark(",", why)) return false;
      }
    }
    if (kind == "alias") {
      entry->kind = CatalogueEntry::kAlias;
      if (!NewName(&entry->name, why) || !TypeName(&entry->type, why)) return false;
      // The key may be left out, but another word in its place refuses the line. ReadInt stores
      // the number while the condition is tested, so all that remains afterwards is to step over
      // the two words.
      if (m_at < m_words.size() &&
          (m_words[m_at] != "key" || m_at + 1 >= m_words.size() || !ReadInt(m_words[m_at + 1], &entry->key))) {
        return Bad("expected key and a number", why);
      }
      if (m_at < m_words.size()) m_at += 2;
      return End(why);
    }
    if (kind == "data") {
      entry->kind = CatalogueEntry::kData;
      if (m_at >= m_words.size() || (m_words[m_at] != "CONST" && m_words[m_at] != "VAR" && m_words[m_at] != "PERS")) {
        return Bad("expected CONST, VAR or PERS", why);
      }
      entry->storage = m_words[m_at++];
      return TypeName(&entry->type, why) && NewName(&entry->name, why) && End(why);
    }
    if (kind == "proc" || kind == "func") {
      entry->kind = kind == "proc" ? CatalogueEntry::kProc : CatalogueEntry::kFunc;
      if (entry->kind == CatalogueEntry::kFunc && !TypeName(&entry->type, why)) return false;
      if (!NewName(&entry->name, why) || !Mark("(", why)) return false;
      if (m_at < m_words.size() && m_words[m_at] != ")") {
        for (;;) {
          CatalogueParam param;
          const std::string& word = m_words[m_at];
          if (word == "VAR" || word == "PERS" || word == "INOUT") {
            param.mode = word == "VAR" ? 2 : word == "PERS" ? 4 : 8;
            ++m_at;
          }
          if (!TypeName(&param.type, why) || !NewPart(entry->parts, &param.name, why)) return false;
          entry->parts.push_back(param);
          // The ')' stays unread here, so that the Mark after the loop takes it for an empty and a
          // filled list alike.
          if (m_at < m_words.size() && m_words[m_at] == ")") break;
          if (!Mark(",", why)) return false;
        }
      }
      if (!Mark(")", why)) return false;
      if (m_at < m_words.size()) {
        if (m_words[m_at] != "key" || m_at + 1 >= m_words.size() || !ReadInt(m_words[m_at + 1], &entry->key)) {
          return Bad("expected key and a number", why);
        }
        m_at += 2;
      }
      return End(why);
    }
    return Bad("unknown entry " + kind + "; an entry is type, record, alias, data, proc or func", why);
  }

 private:
  static bool Bad(const std::string& what, std::string* why) {
    *why = what;
    return false;
  }
  bool End(std::string* why) {
    // Bad returns false, so the leftover word is looked up only when there is one, and the whole
    // expression is then false.
    return m_at == m_words.size() || Bad("unexpected " + m_words[m_at] + " at the end of the entry", why);
  }
  bool Mark(const char* mark, std::string* why) {
    if (m_at >= m_words.size() || m_words[m_at] != mark) return Bad(std::string("expected '") + mark + "'", why);
    ++m_at;
    return true;
  }
  bool NewName(std::string* name, std::string* why) {
    if (m_at >= m_words.size() || !IsName(m_words[m_at]))
      return Bad("expected a name (letters, digits, '_'; at most 39)", why);
    *name = m_words[m_at++];
    // The entry being read is not stored yet, so a match is always an earlier line. All kinds
    // share one set of names: a routine cannot have the name of a type.
    if (m_known.Find(*name) != nullptr) return Bad(*name + " is named twice", why);
    return true;
  }
  bool NewPart(const std::vector<CatalogueParam>& parts, std::string* name, std::string* why) {
    if (m_at >= m_words.size() || !IsName(m_words[m_at]))
      return Bad("expected a name (letters, digits, '_'; at most 39)", why);
    *name = m_words[m_at++];
    // Component and parameter names need to differ only within their entry; they are not compared
    // with the catalogue's names.
    for (const CatalogueParam& part : parts) {
      if (part.name == *name) return Bad(*name + " is named twice in one entry", why);
    }
    return true;
  }
  // Types are named after their entries, so that records cannot nest in a cycle.
  bool TypeName(std::string* type, std::string* why) {
    if (m_at >= m_words.size() || !IsName(m_words[m_at])) return Bad("expected a type's name", why);
    *type = m_words[m_at++];
    const CatalogueEntry* found = m_known.Find(*type);
    // This relies on the order of the kinds in CatalogueEntry: whatever can serve as a type must
    // not come after kAlias.
    if (found == nullptr || found->kind > CatalogueEntry::kAlias) {
      return Bad(*type + " is no type of the lines above", why);
    }
    return true;
  }
  bool Options(CatalogueEntry* entry, std::string* why) {
    const bool record = entry->kind == CatalogueEntry::kRecord;
    // Options stop at the ':' that a record's components follow. On a type's line End then refuses
    // that mark as unexpected.
    while (m_at < m_words.size() && m_words[m_at] != ":") {
      const std::string option = m_words[m_at++];
      if (option == "position") {
        if (!record) return Bad("position is for records only", why);
        entry->position = true;
        continue;
      }
      if (m_at >= m_words.size()) return Bad(option + " takes a value", why);
      const std::string& value = m_words[m_at++];
      int32_t number = 0;
      if (option == "literal" && !record) {
        entry->literal = value == "number"   ? LiteralKind::kNumber
                         : value == "string" ? LiteralKind::kString
                         : value == "bool"   ? LiteralKind::kBool
                                             : LiteralKind::kNone;
        if (entry->literal == LiteralKind::kNone) return Bad("literal is number, string or bool", why);
        // Keeps TypeOf unambiguous: for each kind of literal at most one type exists.
        if (m_known.TypeOf(entry->literal) != nullptr) return Bad("a second type for literals of " + value, why);
      } else if (option == "default" && !record) {
        if (!IsLiteral(value)) return Bad(value + " is no literal", why);
        // Anything after the value refuses the line: key 3 default 0 is read, default 0 key 3 is
        // not.
        if (m_at != m_words.size()) return Bad("default comes last on its line", why);
        entry->hasDefault = true;
        entry->defaultValue = value;
      } else if ((option == "size" && !record) || option == "value" || option == "builtin" || option == "key") {
        // One check serves all four numeric options. The size of a record is computed, so size on
        // its line ends up as an unknown option below.
        if (!ReadInt(value, &number)) return Bad(option + " takes a number, got " + value, why);
        (option == "size"      ? entry->size
         : option == "value"   ? entry->value
         : option == "builtin" ? entry->builtin
                               : entry->key) = number;
      } else {
        return Bad("unknown option " + option + (record ? " for a record" : " for a type"), why);
      }
    }
    return true;
  }

  std::vector<std::string> m_words;
  const Catalogue& m_known;
  size_t m_at = 0;
};

}  // namespace

bool Catalogue::Parse(std::string_view latin1, std::string* error) {
  m_entries.clear();
  m_byName.clear();
  size_t number = 0;
  for (size_t start = 0; start < latin1.size();) {
    size_t end = latin1.find('\n', start);
    if (end == std::string_view::npos) end = latin1.size();
    const std::string_view line = latin1.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // text.
    ++number;
    std::vector<std::string> words = Words(line);
    // A '#' makes a comment only at the start of the line's first word; further on it is read as
    // part of the entry.
    if (words.empty() || words[0][0] == '#') continue;
    CatalogueEntry entry;
    std::string why;
    if (!LineReader(std::move(words), *this).Entry(&entry, &why)) {
      *error = "line " + std::to_string(number) + ": " + why;
      m_entries.clear();
      m_byName.clear();
      return false;
    }
    // The index is the place the entry is about to take, and the name is copied before the entry
    // is moved away. Places, unlike pointers, stay right when the list grows.
    m_byName.emplace(entry.name, m_entries.size());
    m_entries.push_back(std::move(entry));
  }
  return true;
}

const CatalogueEntry* Catalogue::Find(std::string_view name) const {
  const auto found = m_byName.find(std::string(name));
  // The pointer leads into the entry list, so it must not be kept across another Parse.
  return found == m_byName.end() ? nullptr : &m_entries[found->second];
}

const CatalogueEntry* Catalogue::TypeOf(LiteralKind kind) const {
  for (const CatalogueEntry& entry : m_entries) {
    if (entry.kind == CatalogueEntry::kType && entry.literal == kind) return &entry;
  }
  return nullptr;
}

const CatalogueEntry* Catalogue::Resolved(std::string_view type) const {
  // An alias of an alias is followed down to the type or record at its end; an unknown name gives
  // nullptr.
  const CatalogueEntry* entry = Find(type);
  // Aliases name types above them, so this ends.
  while (entry != nullptr && entry->kind == CatalogueEntry::kAlias) entry = Find(entry->type);
  return entry;
}

}  // namespace model
}  // namespace vc
