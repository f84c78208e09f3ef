// The reader of the module language's subset: one recursive descent over
// the tokens, making the objects, their parts and the uses of names. The
// first thing it cannot read ends it, with the place and what was expected.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "connection/virtual/core/model/Lexer.h"
#include "connection/virtual/core/model/ModuleModel.h"

namespace vc {
namespace model {

namespace {

// Deeper nesting of expressions and WHILE is refused, so that reading stays
// within a bounded stack on any input.
constexpr int kDeepest = 100;

struct Stop {};  // thrown inside the reader only, caught by Read

}  // namespace

class Parser {
 public:
  Parser(std::string_view text, ModuleModel* model) : m_lexer(text), m_model(model) {
    Advance(0);
    Skip();
  }

  void Module() {
    const Token start = Expect("MODULE", "MODULE");
    const int32_t module = Add(kModule, -1, start.begin);
    Node& m = NodeAt(module);
    m.parts[0] = Name(module, NameUse::kDeclared, "the module's name").second;
    m.name = m.parts[0];
    Scope& scope = m_model->m_moduleScope;
    Span data = DataList(module, &scope, "a declaration, a routine or ENDMODULE");
    Span routines;
    while (IsKeyword("PROC") || IsKeyword("FUNC")) {
      const int32_t routine = Routine(module, &scope);
      Widen(&routines, NodeAt(routine).range);
    }
    const Token end = Expect("ENDMODULE", routines.Empty() ? "a declaration, a routine or ENDMODULE"
                                                           : "a routine or ENDMODULE");
    NodeAt(module).parts[6] = data;
    NodeAt(module).parts[7] = routines;
    NodeAt(module).parts[8] = Span{end.begin, end.end};
    NodeAt(module).range.end = end.end;
    if (m_token.kind != Tok::kEnd) Fail("the end of the text after ENDMODULE");
    PlaceComments();
  }

 private:
  using Scope = ModuleModel::Scope;

  // --- tokens ---------------------------------------------------------------

  void Advance(uint32_t from) {
    m_token = m_lexer.Next(from);
  }
  // The next token that is no comment; the comments on the way are kept
  // to be placed once the objects around them are known.
  void Skip() {
    while (m_token.kind == Tok::kComment) {
      m_comments.push_back(Span{m_token.begin, m_token.end});
      Advance(m_token.end);
    }
  }
  void Take() {
    m_end = m_token.end;
    Advance(m_token.end);
    Skip();
  }

  // Each comment inside the module becomes an object of the innermost object
  // around it, among that one's children in text order.
  void PlaceComments() {
    for (const Span comment : m_comments) {
      if (!NodeAt(0).range.Holds(comment.begin)) continue;
      int32_t owner = 0;
      for (;;) {
        const std::vector<int32_t>& children = NodeAt(owner).children;
        const auto next = std::upper_bound(children.begin(), children.end(), comment.begin,
                                           [this](uint32_t at, int32_t child) { return at < NodeAt(child).range.begin; });
        if (next == children.begin() || !NodeAt(*(next - 1)).range.Holds(comment.begin)) break;
        owner = *(next - 1);
      }
      const int32_t node = static_cast<int32_t>(m_model->m_nodes.size());
      Node made;
      made.type = kComment;
      made.parent = owner;
      made.range = comment;
      m_model->m_nodes.push_back(std::move(made));
      std::vector<int32_t>& children = NodeAt(owner).children;
      const auto at = std::upper_bound(children.begin(), children.end(), comment.begin,
                                       [this](uint32_t offset, int32_t child) { return offset < NodeAt(child).range.begin; });
      children.insert(at, node);
    }
  }
  bool IsKeyword(const char* word) const { return m_token.kind == Tok::kKeyword && m_token.text == word; }
  bool IsSymbol(const char* symbol) const { return m_token.kind == Tok::kSymbol && m_token.text == symbol; }
  Token Expect(const char* keyword, const char* expected) {
    if (!IsKeyword(keyword)) Fail(expected);
    const Token taken = m_token;
    Take();
    return taken;
  }
  Span ExpectSymbol(const char* symbol, const char* expected) {
    if (!IsSymbol(symbol)) Fail(expected);
    const Span taken{m_token.begin, m_token.end};
    Take();
    return taken;
  }
  [[noreturn]] void Fail(const std::string& expected) {
    m_model->m_error.offset = m_token.begin;
    if (m_token.kind == Tok::kBad) {
      m_model->m_error.what = m_token.bad;
    } else {
      m_model->m_error.what = "expected " + expected + ", found " + Found();
    }
    throw Stop();
  }
  [[noreturn]] void FailAt(uint32_t offset, std::string what) {
    m_model->m_error.offset = offset;
    m_model->m_error.what = std::move(what);
    throw Stop();
  }
  std::string Found() const {
    switch (m_token.kind) {
      case Tok::kEnd: return "the end of the text";
      case Tok::kKeyword: return std::string(m_token.text);
      case Tok::kString: return "a string";
      default: return "'" + std::string(m_token.text) + "'";
    }
  }

  // --- objects --------------------------------------------------------------

  Node& NodeAt(int32_t index) { return m_model->m_nodes[static_cast<size_t>(index)]; }
  int32_t Add(ObjectType type, int32_t parent, uint32_t begin) {
    const int32_t index = static_cast<int32_t>(m_model->m_nodes.size());
    Node node;
    node.type = type;
    node.parent = parent;
    node.range = Span{begin, begin};
    m_model->m_nodes.push_back(std::move(node));
    if (parent >= 0) NodeAt(parent).children.push_back(index);
    return index;
  }
  void Close(int32_t node) { NodeAt(node).range.end = m_end; }
  static void Widen(Span* list, Span part) {
    if (list->Empty()) {
      *list = part;
    } else {
      list->end = part.end;
    }
  }
  void Use(Span span, NameUse::Kind kind, int32_t node) { m_model->m_names.push_back(NameUse{span, kind, node}); }
  std::pair<std::string_view, Span> Name(int32_t node, NameUse::Kind kind, const char* expected) {
    if (m_token.kind != Tok::kName) Fail(expected);
    const Span span{m_token.begin, m_token.end};
    const std::string_view text = m_token.text;
    Use(span, kind, node);
    Take();
    return {text, span};
  }
  void Declare(Scope* scope, std::string_view name, Span span, int32_t node) {
    const auto placed = scope->emplace(Lower(name), node);
    if (!placed.second) {
      const std::string_view other = TextOf(m_lexer.Text(), NodeAt(placed.first->second).name);
      FailAt(span.begin, other == name ? std::string(name) + " is declared twice in one scope"
                                       : std::string(name) + " and " + std::string(other) +
                                             " differ only in case in one scope");
    }
  }

  // --- declarations ---------------------------------------------------------

  Span DataList(int32_t owner, Scope* scope, const char* expected) {
    Span list;
    while (IsKeyword("CONST") || IsKeyword("VAR") || IsKeyword("PERS")) {
      const int32_t data = Data(owner, scope);
      Widen(&list, NodeAt(data).range);
    }
    (void)expected;
    return list;
  }

  int32_t Data(int32_t owner, Scope* scope) {
    const ObjectType type = IsKeyword("CONST") ? kConstDecl : IsKeyword("VAR") ? kVarDecl : kPersDecl;
    const int32_t data = Add(type, owner, m_token.begin);
    Take();
    NodeAt(data).typeName = Name(data, NameUse::kType, "a data type").second;
    NodeAt(data).parts[1] = NodeAt(data).typeName;
    const auto name = Name(data, NameUse::kDeclared, "the data's name");
    NodeAt(data).name = name.second;
    NodeAt(data).parts[2] = name.second;
    Declare(scope, name.first, name.second, data);
    if (IsSymbol("{")) NodeAt(data).parts[3] = Dimensions(data);
    if (IsSymbol(":=")) {
      Take();
      const int32_t value = Expression(data, 0);
      NodeAt(data).value = value;
      NodeAt(data).parts[4] = NodeAt(value).range;
    }
    ExpectSymbol(";", NodeAt(data).value >= 0 ? "';'" : NodeAt(data).ndim > 0 ? "':=' or ';'" : "'{', ':=' or ';'");
    Close(data);
    return data;
  }

  Span Dimensions(int32_t data) {
    const int32_t dims = Add(kDimensions, data, m_token.begin);
    Take();
    for (;;) {
      if (m_token.kind != Tok::kNumber || m_token.text.find('.') != std::string_view::npos ||
          m_token.text.size() > 9 || std::stoul(std::string(m_token.text)) == 0) {
        Fail("a dimension's size (a whole number above 0)");
      }
      if (NodeAt(data).ndim == 3) FailAt(m_token.begin, "a data has at most 3 dimensions");
      Node& d = NodeAt(data);
      d.dim[d.ndim++] = static_cast<uint32_t>(std::stoul(std::string(m_token.text)));
      const int32_t size = Add(kLiteral, dims, m_token.begin);
      NodeAt(size).exp = kLit;
      NodeAt(size).literal = LiteralKind::kNumber;
      Take();
      Close(size);
      if (!IsSymbol(",")) break;
      Take();
    }
    ExpectSymbol("}", "',' or '}'");
    Close(dims);
    return NodeAt(dims).range;
  }

  int32_t Routine(int32_t module, Scope* moduleScope) {
    const bool isFunc = IsKeyword("FUNC");
    const int32_t routine = Add(isFunc ? kFuncDecl : kProcDecl, module, m_token.begin);
    Take();
    // The parts: FUNC local typ nam pdns ddns smts esmts usmts End,
    // PROC local nam pdns ddns smts bsmts esmts usmts End.
    const size_t at = isFunc ? 1 : 0;
    if (isFunc) {
      NodeAt(routine).typeName = Name(routine, NameUse::kType, "the function's data type").second;
      NodeAt(routine).parts[1] = NodeAt(routine).typeName;
    }
    const auto name = Name(routine, NameUse::kDeclared, "the routine's name");
    NodeAt(routine).name = name.second;
    NodeAt(routine).parts[at + 1] = name.second;
    Declare(moduleScope, name.first, name.second, routine);
    ExpectSymbol("(", "'('");
    Scope scope;
    Span params;
    if (!IsSymbol(")")) {
      for (int number = 1;; ++number) {
        const int32_t param = Parameter(routine, &scope);
        Widen(&params, NodeAt(param).range);
        if (!IsSymbol(",")) break;
        Take();
      }
    }
    ExpectSymbol(")", params.Empty() ? "a parameter or ')'" : "',' or ')'");
    NodeAt(routine).parts[at + 2] = params;
    NodeAt(routine).parts[at + 3] = DataList(routine, &scope, "");
    const char* endWord = isFunc ? "ENDFUNC" : "ENDPROC";
    const std::string expected = std::string("a statement or ") + endWord;
    NodeAt(routine).parts[at + 4] = Statements(routine, expected.c_str(), endWord, 0);
    const Token end = Expect(endWord, expected.c_str());
    NodeAt(routine).parts[8] = Span{end.begin, end.end};
    Close(routine);
    return routine;
  }

  int32_t Parameter(int32_t routine, Scope* scope) {
    const int32_t param = Add(kParameter, routine, m_token.begin);
    // Parts: var pers inout typ nam dim.
    const char* kinds[] = {"VAR", "PERS", "INOUT"};
    for (size_t k = 0; k < 3; ++k) {
      if (IsKeyword(kinds[k])) {
        NodeAt(param).parts[k] = Span{m_token.begin, m_token.end};
        NodeAt(param).mode = static_cast<uint8_t>(2u << k);
        Take();
        break;
      }
    }
    NodeAt(param).typeName = Name(param, NameUse::kType, "a parameter's data type").second;
    NodeAt(param).parts[3] = NodeAt(param).typeName;
    const auto name = Name(param, NameUse::kDeclared, "the parameter's name");
    NodeAt(param).name = name.second;
    NodeAt(param).parts[4] = name.second;
    Declare(scope, name.first, name.second, param);
    Close(param);
    return param;
  }

  // --- statements -----------------------------------------------------------

  Span Statements(int32_t owner, const char* expected, const char* endWord, int depth) {
    Span list;
    while (!IsKeyword(endWord)) {
      const int32_t statement = Statement(owner, expected, depth);
      Widen(&list, NodeAt(statement).range);
    }
    return list;
  }

  int32_t Statement(int32_t owner, const char* expected, int depth) {
    if (IsKeyword("WHILE")) {
      if (depth >= kDeepest) FailAt(m_token.begin, "WHILE nested deeper than 100");
      const int32_t loop = Add(kWhile, owner, m_token.begin);
      Take();
      const int32_t condition = Expression(loop, depth + 1);
      NodeAt(loop).parts[0] = NodeAt(condition).range;
      Expect("DO", "an operator or DO");
      NodeAt(loop).parts[1] = Statements(loop, "a statement or ENDWHILE", "ENDWHILE", depth + 1);
      const Token end = Expect("ENDWHILE", "a statement or ENDWHILE");
      NodeAt(loop).parts[2] = Span{end.begin, end.end};
      Close(loop);
      return loop;
    }
    if (IsKeyword("RETURN")) {
      const int32_t ret = Add(kReturn, owner, m_token.begin);
      Take();
      if (!IsSymbol(";")) NodeAt(ret).parts[0] = NodeAt(Expression(ret, depth)).range;
      ExpectSymbol(";", "an operator or ';'");
      Close(ret);
      return ret;
    }
    if (m_token.kind != Tok::kName) Fail(expected);
    const Token first = m_token;
    const Token after = m_lexer.Next(first.end);
    if (after.kind == Tok::kSymbol && (after.text == ":=" || after.text == "." || after.text == "{")) {
      const int32_t assign = Add(kAssignment, owner, first.begin);
      const int32_t target = Reference(assign, depth);
      NodeAt(assign).parts[0] = NodeAt(target).range;
      ExpectSymbol(":=", "':='");
      NodeAt(assign).parts[1] = NodeAt(Expression(assign, depth)).range;
      ExpectSymbol(";", "an operator or ';'");
      Close(assign);
      return assign;
    }
    const int32_t call = Add(kCall, owner, first.begin);
    NodeAt(call).name = Name(call, NameUse::kCalled, "a statement").second;
    NodeAt(call).parts[0] = NodeAt(call).name;
    Span args;
    if (!IsSymbol(";")) {
      if (!StartsExpression()) Fail("an argument or ';'");
      for (;;) {
        const int32_t argument = Add(kArgument, call, m_token.begin);
        const int32_t value = Expression(argument, depth);
        NodeAt(argument).range = NodeAt(value).range;
        NodeAt(argument).parts[1] = NodeAt(value).range;
        Widen(&args, NodeAt(argument).range);
        if (!IsSymbol(",")) break;
        Take();
      }
    }
    NodeAt(call).parts[1] = args;
    ExpectSymbol(";", args.Empty() ? "an argument or ';'" : "an operator, ',' or ';'");
    Close(call);
    return call;
  }

  // --- expressions ----------------------------------------------------------

  bool StartsExpression() const {
    return m_token.kind == Tok::kName || m_token.kind == Tok::kNumber || m_token.kind == Tok::kString ||
           IsKeyword("TRUE") || IsKeyword("FALSE") || IsSymbol("(") || IsSymbol("[") || IsSymbol("-");
  }

  void Deeper(int depth) {
    if (depth >= kDeepest) FailAt(m_token.begin, "expressions nested deeper than 100");
  }

  // A binary operator's object over its two operands.
  int32_t Binary(int32_t parent, int32_t left, char op) {
    const int32_t node = Add(kExpression, parent, NodeAt(left).range.begin);
    NodeAt(node).exp = kExp;
    NodeAt(node).op = op;
    // The left operand was made as parent's child: it moves under the operator.
    std::vector<int32_t>& siblings = NodeAt(parent).children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), left));
    NodeAt(node).children.push_back(left);
    NodeAt(left).parent = node;
    return node;
  }

  // The binary operators by level, loosest first: "<" once, then sums and
  // terms, each left to right.
  struct Operator {
    const char* word;
    char op;
  };
  struct Level {
    Operator ops[3];
    bool repeats;
  };
  static constexpr Level kLevels[] = {
      {{{"<", '<'}, {nullptr, 0}, {nullptr, 0}}, false},
      {{{"+", '+'}, {"-", '-'}, {nullptr, 0}}, true},
      {{{"*", '*'}, {"MOD", 'M'}, {"DIV", 'D'}}, true},
  };
  static constexpr size_t kLevelCount = sizeof(kLevels) / sizeof(kLevels[0]);

  char OperatorAt(size_t level) const {
    for (const Operator& candidate : kLevels[level].ops) {
      if (candidate.word != nullptr && (IsSymbol(candidate.word) || IsKeyword(candidate.word))) return candidate.op;
    }
    return 0;
  }

  int32_t Operand(int32_t parent, int depth, size_t level) {
    return level + 1 < kLevelCount ? Binaries(parent, depth, level + 1) : Factor(parent, depth);
  }

  int32_t Binaries(int32_t parent, int depth, size_t level) {
    int32_t left = Operand(parent, depth, level);
    for (char op = OperatorAt(level); op != 0; op = kLevels[level].repeats ? OperatorAt(level) : 0) {
      const int32_t node = Binary(parent, left, op);
      Take();
      Operand(node, depth, level);
      Close(node);
      left = node;
    }
    return left;
  }

  int32_t Expression(int32_t parent, int depth) {
    Deeper(depth);
    return Binaries(parent, depth, 0);
  }

  int32_t Factor(int32_t parent, int depth) {
    if (IsSymbol("-")) {
      const Token next = m_lexer.Next(m_token.end);
      // A minus sign written against a number is the number's.
      if (next.kind == Tok::kNumber && next.begin == m_token.end) {
        const int32_t literal = Add(kLiteral, parent, m_token.begin);
        NodeAt(literal).exp = kLit;
        NodeAt(literal).literal = LiteralKind::kNumber;
        Take();
        Take();
        Close(literal);
        return literal;
      }
      const int32_t node = Add(kExpression, parent, m_token.begin);
      NodeAt(node).exp = kExp;
      NodeAt(node).op = 'n';
      Take();
      Primary(node, depth);
      Close(node);
      return node;
    }
    return Primary(parent, depth);
  }

  int32_t Literal(int32_t parent, LiteralKind kind) {
    const int32_t literal = Add(kLiteral, parent, m_token.begin);
    NodeAt(literal).exp = kLit;
    NodeAt(literal).literal = kind;
    Take();
    Close(literal);
    return literal;
  }

  int32_t Primary(int32_t parent, int depth) {
    if (m_token.kind == Tok::kNumber) return Literal(parent, LiteralKind::kNumber);
    if (m_token.kind == Tok::kString) return Literal(parent, LiteralKind::kString);
    if (IsKeyword("TRUE") || IsKeyword("FALSE")) return Literal(parent, LiteralKind::kBool);
    if (IsSymbol("(")) {
      // The parentheses belong to the expression inside them.
      const uint32_t open = m_token.begin;
      Take();
      const int32_t inner = Expression(parent, depth + 1);
      ExpectSymbol(")", "an operator or ')'");
      NodeAt(inner).range = Span{open, m_end};
      return inner;
    }
    if (IsSymbol("[")) {
      const int32_t aggregate = Add(kLiteral, parent, m_token.begin);
      NodeAt(aggregate).op = '[';
      Take();
      bool literal = true;
      for (;;) {
        const int32_t element = Expression(aggregate, depth + 1);
        literal = literal && NodeAt(element).type == kLiteral;
        if (!IsSymbol(",")) break;
        Take();
      }
      ExpectSymbol("]", "an operator, ',' or ']'");
      Close(aggregate);
      NodeAt(aggregate).type = literal ? kLiteral : kExpression;
      NodeAt(aggregate).exp = literal ? kLitAgg : kAgg;
      return aggregate;
    }
    if (m_token.kind != Tok::kName) Fail("an expression");
    const Token after = m_lexer.Next(m_token.end);
    if (after.kind == Tok::kSymbol && after.text == "(") {
      const int32_t call = Add(kExpression, parent, m_token.begin);
      NodeAt(call).exp = kFnc;
      NodeAt(call).op = 'c';
      NodeAt(call).name = Name(call, NameUse::kCalled, "a function's name").second;
      Take();  // (
      if (!IsSymbol(")")) {
        for (;;) {
          Expression(call, depth + 1);
          if (!IsSymbol(",")) break;
          Take();
        }
      }
      ExpectSymbol(")", "an operator, ',' or ')'");
      Close(call);
      return call;
    }
    return Reference(parent, depth);
  }

  int32_t Reference(int32_t parent, int depth) {
    const int32_t ref = Add(kDataRef, parent, m_token.begin);
    NodeAt(ref).exp = kEnt;
    NodeAt(ref).name = Name(ref, NameUse::kReference, "a name").second;
    for (;;) {
      if (IsSymbol(".")) {
        Take();
        Name(ref, NameUse::kComponent, "a component's name");
        NodeAt(ref).exp = kCpt;
      } else if (IsSymbol("{")) {
        Take();
        for (;;) {
          Expression(ref, depth + 1);
          if (!IsSymbol(",")) break;
          Take();
        }
        ExpectSymbol("}", "an operator, ',' or '}'");
        NodeAt(ref).exp = kElt;
      } else {
        break;
      }
    }
    Close(ref);
    return ref;
  }

  Lexer m_lexer;
  ModuleModel* m_model;
  Token m_token;
  uint32_t m_end = 0;  // one past the last token taken
  std::vector<Span> m_comments;
};

std::unique_ptr<const ModuleModel> ModuleModel::Read(std::string_view text) {
  auto model = std::make_unique<ModuleModel>();
  if (text.size() >= UINT32_MAX) {
    model->m_error.what = "a module of 4 GiB or more is not read";
    return model;
  }
  try {
    Parser parser(text, model.get());
    parser.Module();
  } catch (const Stop&) {
    model->m_nodes.clear();
    model->m_names.clear();
    model->m_nodes.shrink_to_fit();
    model->m_names.shrink_to_fit();
    model->m_moduleScope.clear();
  }
  return model;
}

}  // namespace model
}  // namespace vc
