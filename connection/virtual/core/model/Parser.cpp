// The reader of the module language's subset: one recursive descent over
// the tokens. The first thing it cannot read ends it, with the place and
// what was expected. Two sinks: the outline keeps the declarations and lets
// the objects of each statement and value go once read; a body keeps every
// object of one top-level declaration, its comments and its name uses.
#include "connection/virtual/core/model/Parser.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "connection/virtual/core/model/Lexer.h"

namespace vc {
namespace model {

namespace {

// Deeper nesting of expressions and WHILE is refused, so that reading stays
// within a bounded stack on any input.
constexpr int kDeepest = 100;

struct Stop {};  // thrown inside the reader only, caught by ReadOutline and ReadBody

}  // namespace

// m_token is the token not yet taken. Each reading method starts with it on its first token and
// leaves it on the first token after what it read. Objects are passed as indexes, because Add may
// move the node vector: a Node& must not be kept over a call that can add a node. Module needs the
// outline sink and TopLevel the body sink.
class Parser {
 public:
  // The outline sink: every declaration becomes an entry of the model.
  Parser(std::string_view text, ModuleModel* outline)
      : m_lexer(text), m_outline(outline), m_body(&m_scratch), m_local(&ModuleModel::NameOf, outline) {
    Advance(0);
    Skip();
  }
  // The body sink: every object of one top-level declaration, whose
  // entries are numbered from `firstEntry` as the outline numbered them.
  Parser(std::string_view text, const ModuleModel& model, Body* body, uint32_t begin, int32_t firstEntry)
      : m_lexer(text),
        m_outline(nullptr),
        m_body(body),
        m_local(&ModuleModel::NameOf, &model),
        m_nextEntry(firstEntry) {
    Advance(begin);
    Skip();
  }

  void Module() {
    const Token start = Expect(Kw::kModule, "MODULE");
    const int32_t module = Add(kModule, -1, start.begin);
    Node& m = NodeAt(module);
    m.parts[0] = Name(module, NameUse::kDeclared, "the module's name").second;
    m.name = m.parts[0];
    Fill(module);
    NameIndex* scope = &m_outline->m_moduleScope;
    Span data;
    while (StartsData()) {
      const int32_t entry = NodeAt(Data(module, scope)).entry;
      // Close has filled the entry by now, so its range is complete. Truncate(1) below keeps just
      // the module's object, so the scratch body holds one top-level declaration at a time.
      Widen(&data, m_outline->m_entries[size_t(entry)].range);
      if (m_outline->m_firstData < 0) m_outline->m_firstData = entry;
      m_outline->m_lastData = entry;
      Truncate(1);
    }
    Span routines;
    while (IsKeyword(Kw::kProc) || IsKeyword(Kw::kFunc)) {
      const int32_t entry = NodeAt(Routine(module, scope)).entry;
      Widen(&routines, m_outline->m_entries[size_t(entry)].range);
      if (m_outline->m_firstRoutine < 0) m_outline->m_firstRoutine = entry;
      m_outline->m_lastRoutine = entry;
      Truncate(1);
    }
    const Token end =
        Expect(Kw::kEndModule, routines.Empty() ? "a declaration, a routine or ENDMODULE" : "a routine or ENDMODULE");
    m_outline->m_dataList = data;
    m_outline->m_routineList = routines;
    m_outline->m_endModule = Span{end.begin, end.end};
    NodeAt(module).range.end = end.end;
    // The first Fill saw an empty range. Close would not do here, as it fills declarations and the
    // module does not count as one.
    Fill(module);
    if (m_token.kind != Tok::kEnd) Fail("the end of the text after ENDMODULE");
  }

  // The top-level declaration at the first token, under node 0.
  void TopLevel() {
    // Without a scope Declare checks nothing. The body must hold node 0 beforehand: the
    // declaration is added with parent 0, and in an empty body it would become its own parent.
    if (StartsData()) {
      Data(0, nullptr);
    } else {
      Routine(0, nullptr);
    }
    PlaceComments();
  }

 private:
  // --- tokens ---------------------------------------------------------------

  // The token at from; a token looked ahead at is not read twice.
  Token Lex(uint32_t from) {
    // Statement, Factor and Primary look one token ahead from the end of the current one; the
    // Advance that follows asks for the same offset and gets the kept token.
    if (m_peeked && m_peekFrom == from) return m_peek;
    m_peek = m_lexer.Next(from);
    m_peekFrom = from;
    m_peeked = true;
    return m_peek;
  }
  void Advance(uint32_t from) { m_token = Lex(from); }
  // The next token that is no comment; a body keeps the comments on the
  // way, to be placed once the objects around them are known.
  void Skip() {
    while (m_token.kind == Tok::kComment) {
      if (m_outline == nullptr) m_comments.push_back(Span{m_token.begin, m_token.end});
      Advance(m_token.end);
    }
  }
  void Take() {
    // Set before Skip, so an object closed after this token ends with the token and not with the
    // comments that follow it.
    m_end = m_token.end;
    Advance(m_token.end);
    Skip();
  }

  // Each comment inside the declaration becomes an object of the innermost
  // object around it, among that one's children in text order.
  void PlaceComments() {
    m_body->Link();
    const Span whole = NodeAt(m_top).range;
    std::vector<std::pair<Span, int32_t>> placed;
    for (const Span comment : m_comments) {
      // Skip also collects the comments after the declaration's last token. They begin at or past
      // its end and are dropped here.
      if (whole.Holds(comment.begin)) placed.emplace_back(comment, m_body->Innermost(comment.begin));
    }
    if (placed.empty()) return;
    for (const auto& comment : placed) {
      Node made;
      made.type = kComment;
      made.parent = comment.second;
      made.range = comment.first;
      m_body->m_nodes.push_back(made);
    }
    m_body->Link();
  }
  bool IsKeyword(Kw word) const { return m_token.kind == Tok::kKeyword && m_token.keyword == word; }
  // Symbols are one character but ":=".
  bool IsSymbol(std::string_view symbol) const {
    return m_token.kind == Tok::kSymbol && m_token.text[0] == symbol[0] && m_token.text.size() == symbol.size();
  }
  bool StartsData() const { return IsKeyword(Kw::kConst) || IsKeyword(Kw::kVar) || IsKeyword(Kw::kPers); }
  Token Expect(Kw keyword, const char* expected) {
    if (!IsKeyword(keyword)) Fail(expected);
    const Token taken = m_token;
    Take();
    return taken;
  }
  Span ExpectSymbol(std::string_view symbol, const char* expected) {
    if (!IsSymbol(symbol)) Fail(expected);
    const Span taken{m_token.begin, m_token.end};
    Take();
    return taken;
  }
  [[noreturn]] void Fail(const std::string& expected) {
    if (m_token.kind == Tok::kBad) FailAt(m_token.begin, WhyBad(m_token));
    FailAt(m_token.begin, "expected " + expected + ", found " + Found());
  }
  [[noreturn]] void FailAt(uint32_t offset, std::string what) {
    if (m_outline != nullptr) {
      m_outline->m_error.offset = offset;
      m_outline->m_error.what = std::move(what);
    }
    throw Stop();
  }
  std::string Found() const {
    switch (m_token.kind) {
      case Tok::kEnd:
        return "the end of the text";
      case Tok::kKeyword:
        return std::string(m_token.text);
      case Tok::kString:
        return "a string";
      default:
        return "'" + std::string(m_token.text) + "'";
    }
  }

  // --- objects --------------------------------------------------------------

  Node& NodeAt(int32_t index) { return m_body->m_nodes[static_cast<size_t>(index)]; }
  int32_t Add(ObjectType type, int32_t parent, uint32_t begin) {
    const int32_t index = static_cast<int32_t>(m_body->m_nodes.size());
    Node& node = m_body->m_nodes.emplace_back();
    node.type = type;
    node.parent = parent;
    node.range = Span{begin, begin};
    if (IsDeclaration(type) || type == kModule) {
      // Entries are numbered in the order their declarations begin, an owner before its parts. A
      // module with one VAR and then a PROC with two parameters gives module 0, VAR 1, PROC 2,
      // parameters 3 and 4; reading the PROC's body from 2 gives the same numbers. The module
      // takes 0, which leaves 0 free to mean an empty slot in NameIndex.
      node.entry = m_nextEntry++;
      if (m_outline != nullptr) m_outline->m_entries.emplace_back();
    }
    if (m_top < 0 && parent == 0) m_top = index;
    return index;
  }
  // The outline lets go of the objects from mark on: what they were is read.
  void Truncate(size_t mark) {
    // Whatever is needed from the dropped objects, such as their ranges, must be copied out before
    // this; in the outline their indexes are dead afterwards.
    if (m_outline != nullptr) m_body->m_nodes.resize(mark);
  }
  size_t Mark() const { return m_body->m_nodes.size(); }
  // A declaration's entry, from its object as read so far.
  void Fill(int32_t node) {
    if (m_outline == nullptr) return;
    const Node& n = NodeAt(node);
    Entry& entry = m_outline->m_entries[static_cast<size_t>(n.entry)];
    entry.range = n.range;
    // parts[4] is the value only in data declarations; in a parameter the same place holds the
    // name, so other types get an empty span.
    entry.value = n.type == kConstDecl || n.type == kVarDecl || n.type == kPersDecl ? n.parts[4] : Span{};
    entry.name = n.name.begin;
    entry.nameLength = static_cast<uint8_t>(n.name.end - n.name.begin);
    entry.typeName = n.typeName.begin;
    entry.typeLength = static_cast<uint8_t>(n.typeName.end - n.typeName.begin);
    entry.owner = n.parent >= 0 ? NodeAt(n.parent).entry : 0;
    entry.type = static_cast<uint8_t>(n.type);
    // Mode in the low four bits, dimensions in the high four: a PERS parameter gives 4, a data
    // with 2 dimensions 1 | 2 << 4 = 33.
    entry.modeAndDims = static_cast<uint8_t>(n.mode | (n.ndim << 4));
  }
  void Close(int32_t node) {
    // m_end belongs to the last token taken, so an object must be closed before anything after it
    // is taken. Declarations are filled again here because Declare filled them before their range
    // and value were known.
    NodeAt(node).range.end = m_end;
    if (IsDeclaration(NodeAt(node).type)) Fill(node);
  }
  // Joins parts given in text order: [10, 14) and then [16, 20) give [10, 20). An empty list marks
  // the first part, so a part must not be empty itself.
  static void Widen(Span* list, Span part) {
    if (list->Empty()) {
      *list = part;
    } else {
      list->end = part.end;
    }
  }
  void Use(Span span, NameUse::Kind kind, int32_t node) {
    if (m_outline == nullptr) m_body->m_names.push_back(NameUse{span, kind, node});
  }
  std::pair<std::string_view, Span> Name(int32_t node, NameUse::Kind kind, const char* expected) {
    if (m_token.kind != Tok::kName) Fail(expected);
    const Span span{m_token.begin, m_token.end};
    const std::string_view text = m_token.text;
    Use(span, kind, node);
    Take();
    return {text, span};
  }
  // The outline checks each scope's names; a body was read by it before.
  void Declare(NameIndex* scope, std::string_view name, Span span, int32_t node) {
    if (m_outline == nullptr || scope == nullptr) return;
    // Insert reads the new name through its entry, so the entry must be filled first.
    Fill(node);
    const uint32_t entry = static_cast<uint32_t>(NodeAt(node).entry);
    const uint32_t there = scope->Insert(m_lexer.Text(), entry);
    if (there != entry) {
      // The index ignores case, so the spellings choose the message: speed twice is a repeated
      // declaration, speed and Speed differ only in case. Either way the place given is the second
      // name's.
      const std::string_view other = ModuleModel::NameOf(m_outline, m_lexer.Text(), there);
      FailAt(span.begin, other == name
                             ? std::string(name) + " is declared twice in one scope"
                             : std::string(name) + " and " + std::string(other) + " differ only in case in one scope");
    }
  }

  // --- declarations ---------------------------------------------------------

  Span DataList(int32_t owner, NameIndex* scope) {
    Span list;
    while (StartsData()) {
      const int32_t data = Data(owner, scope);
      Widen(&list, NodeAt(data).range);
    }
    return list;
  }

  int32_t Data(int32_t owner, NameIndex* scope) {
    const ObjectType type = IsKeyword(Kw::kConst) ? kConstDecl : IsKeyword(Kw::kVar) ? kVarDecl : kPersDecl;
    const int32_t data = Add(type, owner, m_token.begin);
    Take();
    NodeAt(data).typeName = Name(data, NameUse::kType, "a data type").second;
    NodeAt(data).parts[1] = NodeAt(data).typeName;
    const auto name = Name(data, NameUse::kDeclared, "the data's name");
    NodeAt(data).name = name.second;
    NodeAt(data).parts[2] = name.second;
    Declare(scope, name.first, name.second, data);
    if (IsSymbol("{")) {
      const size_t mark = Mark();
      NodeAt(data).parts[3] = Dimensions(data);
      Truncate(mark);
    }
    if (IsSymbol(":=")) {
      Take();
      const size_t mark = Mark();
      const int32_t value = Expression(data, 0);
      // In the outline the value's object is dropped just below; the index then serves only as a
      // sign, for the message at ';', that a value was read.
      NodeAt(data).value = value;
      NodeAt(data).parts[4] = NodeAt(value).range;
      Truncate(mark);
    }
    ExpectSymbol(";", NodeAt(data).value >= 0 ? "';'" : NodeAt(data).ndim > 0 ? "':=' or ';'" : "'{', ':=' or ';'");
    Close(data);
    return data;
  }

  Span Dimensions(int32_t data) {
    const int32_t dims = Add(kDimensions, data, m_token.begin);
    Take();
    for (;;) {
      // Nine digits at most keep the size within 32 bits, and the length is tested before
      // std::stoul runs, so it cannot overflow. 999999999 passes, 1000000000 and 0 do not.
      if (m_token.kind != Tok::kNumber || m_token.text.find('.') != std::string_view::npos || m_token.text.size() > 9 ||
          std::stoul(std::string(m_token.text)) == 0) {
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

  int32_t Routine(int32_t module, NameIndex* moduleScope) {
    const bool isFunc = IsKeyword(Kw::kFunc);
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
    // For a function, at = 1 puts the name in part 2, the parameters in 3, the data in 4 and the
    // statements in 5; a procedure has no type, so each sits one lower.
    NodeAt(routine).parts[at + 1] = name.second;
    Declare(moduleScope, name.first, name.second, routine);
    ExpectSymbol("(", "'('");
    NameIndex* scope = moduleScope == nullptr ? nullptr : &m_local;
    // One index serves the routines in turn. Parameters and local data share it, so they may not
    // repeat each other's names, while a module-level name may be used again, being in another
    // index.
    m_local.Clear();
    Span params;
    if (!IsSymbol(")")) {
      for (;;) {
        const int32_t param = Parameter(routine, scope);
        Widen(&params, NodeAt(param).range);
        if (!IsSymbol(",")) break;
        Take();
      }
    }
    ExpectSymbol(")", params.Empty() ? "a parameter or ')'" : "',' or ')'");
    NodeAt(routine).parts[at + 2] = params;
    NodeAt(routine).parts[at + 3] = DataList(routine, scope);
    const Kw endWord = isFunc ? Kw::kEndFunc : Kw::kEndProc;
    const std::string expected = std::string("a statement or ") + (isFunc ? "ENDFUNC" : "ENDPROC");
    // Statements returns only at endWord, so the Expect below finds it; the expected text is for
    // whatever Statement meets instead.
    NodeAt(routine).parts[at + 4] = Statements(routine, expected.c_str(), endWord, 0);
    const Token end = Expect(endWord, expected.c_str());
    NodeAt(routine).parts[8] = Span{end.begin, end.end};
    Close(routine);
    return routine;
  }

  int32_t Parameter(int32_t routine, NameIndex* scope) {
    const int32_t param = Add(kParameter, routine, m_token.begin);
    // Parts: var pers inout typ nam dim.
    const Kw kinds[] = {Kw::kVar, Kw::kPers, Kw::kInOut};
    for (size_t k = 0; k < 3; ++k) {
      if (IsKeyword(kinds[k])) {
        NodeAt(param).parts[k] = Span{m_token.begin, m_token.end};
        // k = 0, 1, 2 gives 2 for VAR, 4 for PERS and 8 for INOUT; with no keyword the mode stays
        // 1.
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

  Span Statements(int32_t owner, const char* expected, Kw endWord, int depth) {
    Span list;
    // The end of the text starts no statement, so Statement fails there and the loop cannot run
    // on.
    while (!IsKeyword(endWord)) {
      const size_t mark = Mark();
      const int32_t statement = Statement(owner, expected, depth);
      Widen(&list, NodeAt(statement).range);
      Truncate(mark);
    }
    return list;
  }

  int32_t Statement(int32_t owner, const char* expected, int depth) {
    if (IsKeyword(Kw::kWhile)) {
      // WHILE and expressions spend one shared depth: inside 60 nested loops a statement is read
      // at depth 60, and its expressions have 40 levels left.
      if (depth >= kDeepest) FailAt(m_token.begin, "WHILE nested deeper than 100");
      const int32_t loop = Add(kWhile, owner, m_token.begin);
      Take();
      const int32_t condition = Expression(loop, depth + 1);
      NodeAt(loop).parts[0] = NodeAt(condition).range;
      Expect(Kw::kDo, "an operator or DO");
      NodeAt(loop).parts[1] = Statements(loop, "a statement or ENDWHILE", Kw::kEndWhile, depth + 1);
      const Token end = Expect(Kw::kEndWhile, "a statement or ENDWHILE");
      NodeAt(loop).parts[2] = Span{end.begin, end.end};
      Close(loop);
      return loop;
    }
    if (IsKeyword(Kw::kReturn)) {
      const int32_t ret = Add(kReturn, owner, m_token.begin);
      Take();
      // Since C++17 the right side of an assignment is evaluated first, so NodeAt(ret) on the left
      // is looked up after Expression has added its nodes. Other lines of this form rely on the
      // same order.
      if (!IsSymbol(";")) NodeAt(ret).parts[0] = NodeAt(Expression(ret, depth)).range;
      ExpectSymbol(";", "an operator or ';'");
      Close(ret);
      return ret;
    }
    if (m_token.kind != Tok::kName) Fail(expected);
    const Token first = m_token;
    const Token after = Lex(first.end);
    // The token after the name decides: pos.x := 5; and a{1} := 5; are assignments, Move 1, 2; is
    // a call, its arguments written without parentheses. The name is not taken yet, so Reference
    // or Name below still reads it.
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
    // Must list each token that Factor and Primary accept first; one left out would be refused as
    // the first argument of a call statement.
    return m_token.kind == Tok::kName || m_token.kind == Tok::kNumber || m_token.kind == Tok::kString ||
           IsKeyword(Kw::kTrue) || IsKeyword(Kw::kFalse) || IsSymbol("(") || IsSymbol("[") || IsSymbol("-");
  }

  void Deeper(int depth) {
    if (depth >= kDeepest) FailAt(m_token.begin, "expressions nested deeper than 100");
  }

  // A binary operator's object over its two operands.
  int32_t Binary(int32_t parent, int32_t left, char op) {
    // The operator is seen only after its left operand is read, so that operand has the lower
    // index: a parent's index can be above its child's. The range starts at the operand, with its
    // opening parenthesis if it has one.
    const int32_t node = Add(kExpression, parent, NodeAt(left).range.begin);
    NodeAt(node).exp = kExp;
    NodeAt(node).op = op;
    // The left operand was made as parent's child: it moves under the operator.
    NodeAt(left).parent = node;
    return node;
  }

  // The binary operators by level, loosest first: "<" once, then sums and
  // terms, each left to right.
  struct Operator {
    char symbol;  // or 0
    Kw keyword;   // or kNone
    char op;
  };
  struct Level {
    Operator ops[3];
    bool repeats;
  };
  static constexpr Level kLevels[] = {
      {{{'<', Kw::kNone, '<'}, {0, Kw::kNone, 0}, {0, Kw::kNone, 0}}, false},
      {{{'+', Kw::kNone, '+'}, {'-', Kw::kNone, '-'}, {0, Kw::kNone, 0}}, true},
      {{{'*', Kw::kNone, '*'}, {0, Kw::kMod, 'M'}, {0, Kw::kDiv, 'D'}}, true},
  };
  static constexpr size_t kLevelCount = sizeof(kLevels) / sizeof(kLevels[0]);

  char OperatorAt(size_t level) const {
    for (const Operator& candidate : kLevels[level].ops) {
      const bool symbol = candidate.symbol != 0 && m_token.kind == Tok::kSymbol && m_token.text.size() == 1 &&
                          m_token.text[0] == candidate.symbol;
      if (symbol || (candidate.keyword != Kw::kNone && IsKeyword(candidate.keyword))) return candidate.op;
    }
    return 0;
  }

  int32_t Operand(int32_t parent, int depth, size_t level) {
    return level + 1 < kLevelCount ? Binaries(parent, depth, level + 1) : Factor(parent, depth);
  }

  int32_t Binaries(int32_t parent, int depth, size_t level) {
    int32_t left = Operand(parent, depth, level);
    // Each round makes what was read so far the left operand of the next operator, so a - b - c
    // becomes (a - b) - c. In a + b * c the right operand is read one level tighter and takes b *
    // c whole. Level 0 does not repeat: a < b < c stops before the second '<', which the caller
    // then refuses.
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
    // Parentheses, aggregates, function arguments and indexes come back through here with depth +
    // 1, so this one check bounds the recursion. A long a + b + c costs no depth, as Binaries
    // loops over it.
    Deeper(depth);
    return Binaries(parent, depth, 0);
  }

  int32_t Factor(int32_t parent, int depth) {
    if (IsSymbol("-")) {
      const Token next = Lex(m_token.end);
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
      // Primary and not Factor, so a second minus in a row is refused.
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
    if (IsKeyword(Kw::kTrue) || IsKeyword(Kw::kFalse)) return Literal(parent, LiteralKind::kBool);
    if (IsSymbol("(")) {
      // The parentheses belong to the expression inside them.
      const uint32_t open = m_token.begin;
      Take();
      const int32_t inner = Expression(parent, depth + 1);
      ExpectSymbol(")", "an operator or ')'");
      // No object is made for the parentheses; the inner one's range grows over them. In (a + b) *
      // c the sum covers [0, 7), and the product, which starts where its left operand does, covers
      // [0, 11).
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
      // The type is known only once the elements are read, though Add needed one before. [1, [2,
      // -3]] holds only literals and stays kLiteral; [1, a] and [1 + 2] become kExpression.
      NodeAt(aggregate).type = literal ? kLiteral : kExpression;
      NodeAt(aggregate).exp = literal ? kLitAgg : kAgg;
      return aggregate;
    }
    if (m_token.kind != Tok::kName) Fail("an expression");
    const Token after = Lex(m_token.end);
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
    // The last selector decides the kind: a is kEnt, a{1}.x ends as kCpt and a.x{2} as kElt. Index
    // expressions become children of the one reference, while components are recorded just as name
    // uses.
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
  // Tells the sinks apart throughout: with a model, entries, scopes and the error are written and
  // read objects are dropped; without one, comments and name uses are kept.
  ModuleModel* m_outline;  // the outline sink, or nullptr for a body
  // In the outline sink m_body points here, so a Parser must not be copied or moved.
  Body m_scratch;          // the outline's objects while they are read
  Body* m_body;
  NameIndex m_local;  // the outline's names of the routine being read
  int32_t m_nextEntry = 0;
  int32_t m_top = -1;  // a body's top-level object
  Token m_token;
  Token m_peek;
  uint32_t m_peekFrom = 0;
  bool m_peeked = false;
  uint32_t m_end = 0;  // one past the last token taken
  std::vector<Span> m_comments;
};

void ReadOutline(std::string_view text, ModuleModel* model) {
  // Offsets are 32-bit and an end is one past the last byte, so the size itself must fit.
  if (text.size() >= UINT32_MAX) {
    model->m_error.what = "a module of 4 GiB or more is not read";
    return;
  }
  try {
    // The model must come without entries: numbering starts at 0 and each number is used as an
    // index into m_entries.
    Parser parser(text, model);
    parser.Module();
    model->m_entries.shrink_to_fit();
  } catch (const Stop&) {
    // Swapping with an empty vector also gives the memory back. The scope index is cleared with
    // the entries, since its numbers refer to them.
    std::vector<Entry>().swap(model->m_entries);
    model->m_moduleScope.Clear();
    model->m_firstData = model->m_lastData = model->m_firstRoutine = model->m_lastRoutine = -1;
  }
}

void ReadBody(std::string_view text, const ModuleModel& model, int32_t top, Body* body) {
  try {
    // The text must be the one the outline was read from, as the start offset comes from its
    // entry. top must be the entry of a top-level declaration; it is also the first number given
    // out.
    Parser parser(text, model, body, model.EntryAt(top).range.begin, top);
    parser.TopLevel();
  } catch (const Stop&) {
    // The outline read this text: its body reads. Kept as read, linked.
    body->Link();
  }
}

}  // namespace model
}  // namespace vc
