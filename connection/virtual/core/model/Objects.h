#pragma once
// The objects the reader makes of the module language's subset: their types
// and expression kinds by their numbers in the answers, their byte ranges and
// parts, and the uses of names. Plain C++ over the text's bytes.
#include <cstdint>
#include <string_view>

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
enum ExpKind : int32_t {
  kNoExp = 0,
  kLit = 1,
  kLitAgg = 2,
  kAgg = 3,
  kEnt = 4,
  kCpt = 5,
  kElt = 6,
  kFnc = 7,
  kExp = 8
};

enum class LiteralKind : uint8_t { kNone, kNumber, kString, kBool };

// Bytes [begin, end) of the text; begin == end: absent.
struct Span {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool Empty() const { return begin == end; }
  bool Holds(uint32_t offset) const { return offset >= begin && offset < end; }
};

inline std::string_view TextOf(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

inline bool IsDeclaration(int32_t type) {
  return type == kConstDecl || type == kVarDecl || type == kPersDecl || type == kFuncDecl || type == kProcDecl ||
         type == kParameter;
}

constexpr size_t kMostParts = 9;

// One object of a body. Its children are an index range of the body's flat
// child list, in text order, comments included.
struct Node {
  ObjectType type = kNoObject;
  ExpKind exp = kNoExp;
  LiteralKind literal = LiteralKind::kNone;
  char op = 0;       // expressions: '<' '+' '-' '*' 'M' (MOD) 'D' (DIV) 'n' (minus) '(' 'c' (call) '[' (aggregate)
  uint8_t mode = 1;  // parameters: 1 in, 2 VAR, 4 PERS, 8 INOUT
  uint8_t ndim = 0;
  Span range;
  int32_t parent = -1;
  uint32_t firstChild = 0;
  uint32_t childCount = 0;
  int32_t entry = -1;      // declarations and the module: their outline entry
  Span parts[kMostParts];  // in the answers' part order for the type
  Span name;               // declared or called name; a reference's first name
  Span typeName;           // declarations, parameters, functions
  int32_t value = -1;      // a declaration's value expression
  uint32_t dim[3] = {0, 0, 0};
};

// A name as written, and what it is there.
struct NameUse {
  enum Kind : uint8_t { kDeclared, kType, kReference, kComponent, kCalled };
  Span span;
  Kind kind = kReference;
  int32_t node = -1;  // the declaration, the reference, the call statement or the function-call expression
};

}  // namespace model
}  // namespace vc
