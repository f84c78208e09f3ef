#pragma once
// What the controller reads of a module's text: the objects of the module
// language's subset (see connection/virtual/README.md), their ranges and
// parts, and every name written in it. Plain C++ over the text's bytes; no
// COM, no files, so tests and fuzz targets drive it with texts in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vc {
namespace model {

// The object types the reader makes, by their numbers in the answers.
enum ObjectType : int32_t {
  kNoObject = 0,
  kModule = 3,
  kConstDecl = 4,
  kVarDecl = 5,
  kPersDecl = 6,
  kFuncDecl = 7,
  kProcDecl = 8,
  kParameter = 10,
  kReturn = 14,
  kAssignment = 21,
  kWhile = 24,
  kCall = 27,
  kArgument = 30,
  kExpression = 33,
  kLiteral = 34,
  kDataRef = 35,
  kDimensions = 40,
  kComment = 41,
};

// An expression's kind, by its number in the answers.
enum ExpKind : int32_t { kNoExp = 0, kLit = 1, kLitAgg = 2, kAgg = 3, kEnt = 4, kCpt = 5, kElt = 6, kFnc = 7, kExp = 8 };

enum class LiteralKind : uint8_t { kNone, kNumber, kString, kBool };

// Bytes [begin, end) of the text; begin == end: absent.
struct Span {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool Empty() const { return begin == end; }
  bool Holds(uint32_t offset) const { return offset >= begin && offset < end; }
};

constexpr size_t kMostParts = 9;

struct Node {
  ObjectType type = kNoObject;
  ExpKind exp = kNoExp;
  LiteralKind literal = LiteralKind::kNone;
  char op = 0;  // expressions: '<' '+' '-' '*' 'M' (MOD) 'D' (DIV) 'n' (minus) '(' 'c' (call) '[' (aggregate)
  Span range;
  int32_t parent = -1;
  std::vector<int32_t> children;  // in text order, comments included
  Span parts[kMostParts];         // in the answers' part order for the type
  Span name;                      // declared or called name; a reference's first name
  Span typeName;                  // declarations, parameters, functions
  int32_t value = -1;             // a declaration's value expression
  uint8_t mode = 1;               // parameters: 1 in, 2 VAR, 4 PERS, 8 INOUT
  uint8_t ndim = 0;
  uint32_t dim[3] = {0, 0, 0};
};

// A name as written, and what it is there.
struct NameUse {
  enum Kind : uint8_t { kDeclared, kType, kReference, kComponent, kCalled };
  Span span;
  Kind kind = kReference;
  int32_t node = -1;  // the declaration, the reference, the call statement or the function-call expression
};

struct ReadError {
  uint32_t offset = 0;
  std::string what;  // "expected X, found Y"
};

class ModuleModel {
 public:
  // Reads the whole text; a text outside the subset gives only its error.
  // The model keeps offsets, not the text: every question gives it again.
  static std::unique_ptr<const ModuleModel> Read(std::string_view text);

  // A model of a text refused at offset for why (a rule beyond the syntax).
  static std::unique_ptr<const ModuleModel> Refused(uint32_t offset, std::string why);

  bool Reads() const { return m_error.what.empty(); }
  const ReadError& Error() const { return m_error; }

  // Node 0 is the module once the text reads.
  const std::vector<Node>& Nodes() const { return m_nodes; }
  const Node& At(int32_t index) const { return m_nodes[static_cast<size_t>(index)]; }
  // Uses of names in text order.
  const std::vector<NameUse>& Names() const { return m_names; }

  // The innermost object whose range holds the offset; -1 for none.
  int32_t Innermost(uint32_t offset) const;
  // The name use whose span holds the offset, or nullptr.
  const NameUse* NameAt(uint32_t offset) const;
  // Module-level data and routines, then routine-level ones, by name: the
  // declaration in the given owner (0 for the module), or -1.
  int32_t Declared(std::string_view text, int32_t owner, std::string_view name) const;
  // The routine that holds a node, or -1 for module level.
  int32_t RoutineOf(int32_t node) const;

 private:
  friend class Parser;
  using Scope = std::unordered_map<std::string, int32_t>;  // by lower-case name
  Scope m_moduleScope;
  std::vector<Node> m_nodes;
  std::vector<NameUse> m_names;
  ReadError m_error;
};

inline std::string_view TextOf(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

std::string Lower(std::string_view name);

// Line and column (from 1 and 0) of an offset, counted in the text.
void LineAndColumn(std::string_view text, uint32_t offset, int32_t* line, int32_t* col);

}  // namespace model
}  // namespace vc
