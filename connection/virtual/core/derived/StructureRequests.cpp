// The structure requests answered from the model: the object at a position,
// the parts of an object, a symbol's lists and declaration, and the
// arguments of a call.
#include <cstring>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/derived/Places.h"
#include "connection/virtual/core/derived/Symbols.h"

namespace vc {

using model::Node;
using model::Span;

namespace {

// The number of parts of each object type, in the answers' part order.
constexpr struct {
  int32_t type;
  size_t parts;
} kPartCounts[] = {{model::kModule, 9},     {model::kConstDecl, 5}, {model::kVarDecl, 5},   {model::kPersDecl, 5},
                   {model::kFuncDecl, 9},   {model::kProcDecl, 9},  {model::kParameter, 6}, {model::kReturn, 1},
                   {model::kAssignment, 2}, {model::kWhile, 3},     {model::kCall, 2},      {model::kArgument, 2}};

// A type that isn't listed has no parts, so GetObjectChilds answers such an object with its type
// number alone. Each count is also the upper bound for reading a node's parts there, so a row must
// not promise more parts than the node holds.
size_t PartCount(int32_t type) {
  for (const auto& row : kPartCounts) {
    if (row.type == type) return row.parts;
  }
  return 0;
}

// Both ends of the range belong to it. The test rests on the model's numbering, so renumbering or
// inserting types there changes which nodes GetObject accepts as statements.
bool IsStatement(int32_t type) { return type >= 13 && type <= 27; }

// The order matters: a name's index is the case number in GetObject's switch, and the usage texts
// there repeat the names by hand.
const char* const kDestinations[] = {"Inner", "Outer", "Outer2", "Before", "After", "Statement", "InnerStatement"};

// The answers are separated by spaces, so an empty type would drop a field and shift the ones
// after it; the placeholder keeps the count.
std::string TypeWord(const std::string& type) { return type.empty() ? "<NONE>" : type; }

}  // namespace

// Finds the innermost node at the position, then moves from it through the tree as -Dest asks. A
// move that leads nowhere sets found to -1, which is still answered with kOk.
Answer GetObject(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  Pos pos;
  TextView dest;
  in.SkipSpace();
  if (!in.Literal(u"-Pos") || !in.Blank() || !in.Position(&pos) || !in.Blank() || !in.Literal(u"-Dest") ||
      !in.Blank() || !in.Word(&dest) || !in.AtEnd()) {
    return Malformed(request, "-Pos line,col -Dest Inner|Outer|Outer2|Before|After|Statement|InnerStatement");
  }
  // The index stops at 7, the number of destination names, so 7 means no match. A new name needs
  // this bound, the check below and the switch changed together.
  size_t which = 0;
  while (which < 7 && dest != Ascii(kDestinations[which])) ++which;
  if (which == 7) {
    return Malformed(request, "-Pos line,col -Dest Inner|Outer|Outer2|Before|After|Statement|InnerStatement");
  }
  size_t offset = 0;
  if (!OffsetAt(context, request, pos, &offset)) return OutsideModule(context, request, pos);
  // The shared pointer has to outlive m and the node reference taken from it further down.
  const std::shared_ptr<const model::Body> body = BodyAt(context, offset);
  const model::Body& m = *body;
  int32_t found = m.Innermost(static_cast<uint32_t>(offset));
  if (found >= 0) {
    switch (which) {
      case 1:
        found = m.At(found).parent;
        break;
      case 2:
        // The parent is checked before it is used as an index, because a node without a parent has
        // a negative one.
        found = m.At(found).parent >= 0 ? m.At(m.At(found).parent).parent : -1;
        break;
      case 3:
      case 4: {
        const int32_t parent = m.At(found).parent;
        const int32_t self = found;
        found = -1;
        // A node without a parent has no siblings, so Before and After find nothing. The same
        // holds for Before on the first child and After on the last.
        if (parent < 0) break;
        const model::Children siblings = m.Kids(parent);
        for (size_t i = 0; i < siblings.size(); ++i) {
          if (siblings[i] != self) continue;
          if (which == 3 && i > 0) found = siblings[i - 1];
          if (which == 4 && i + 1 < siblings.size()) found = siblings[i + 1];
        }
        break;
      }
      case 5:
      case 6: {
        // Both cases climb from the node itself towards the root. InnerStatement stops at the
        // first statement met, while Statement keeps overwriting the result and ends with the
        // outermost. For a statement nested in another one, 6 gives the nested one and 5 the
        // enclosing one.
        int32_t statement = -1;
        for (int32_t at = found; at >= 0; at = m.At(at).parent) {
          if (!IsStatement(m.At(at).type)) continue;
          statement = at;
          if (which == 6) break;
        }
        found = statement;
        break;
      }
      default:
        break;
    }
  }
  // Finding no object is a normal result here, unlike in GetObjectChilds, which fails with
  // kNotThere.
  if (found < 0) return Answer{kOk, u"0 0 0 0 0 0 0 <NONE> 0"};
  const Node& node = m.At(found);
  Symbols symbols(context);
  std::string type;
  // Declarations carry their type name in the source, so it is copied from there; expressions need
  // theirs worked out through the symbols. Other nodes leave the type empty and show the
  // placeholder.
  switch (node.type) {
    case model::kConstDecl:
    case model::kVarDecl:
    case model::kPersDecl:
    case model::kFuncDecl:
    case model::kParameter:
      type = std::string(model::TextOf(context.here.Bytes(), node.typeName));
      break;
    case model::kArgument:
    case model::kExpression:
    case model::kLiteral:
    case model::kDataRef:
      type = symbols.ExpressionType(context.here, m, found);
      break;
    default:
      break;
  }
  return Answer{kOk, Widen(Spaced(*context.here.text, node.range) + " " + std::to_string(node.type) + " 0 0 " +
                           TypeWord(type) + " " + std::to_string(node.exp))};
}

// The range must match an object exactly; a range that merely lies inside one is refused.
Answer GetObjectChilds(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  Pos from;
  Pos to;
  in.SkipSpace();
  if (!in.Char(u'{') || !in.Position(&from) || !in.Char(u',') || !in.Position(&to) || !in.Char(u'}') || !in.AtEnd()) {
    return Malformed(request, "{line,col,line,col}");
  }
  size_t begin = 0;
  size_t last = 0;
  const ModuleText& text = *context.here.text;
  // Both positions name characters that belong to the range, so equal positions are valid and mean
  // a single character.
  if (!text.CharOffset(from, &begin) || !text.CharOffset(to, &last) || last < begin) {
    return Fail(kOutOfRange, request.resource + u": the range " + PosText(from) + u" to " + PosText(to) +
                                 u" is not inside the module; " + Describe(text));
  }
  // The innermost object of exactly that range.
  const std::shared_ptr<const model::Body> body = BodyAt(context, begin);
  const model::Body& m = *body;
  int32_t found = -1;
  // Climbing from the innermost node makes the deepest one win when a parent and its child cover
  // the same range.
  for (int32_t at = m.Innermost(static_cast<uint32_t>(begin)); at >= 0; at = m.At(at).parent) {
    const Span range = m.At(at).range;
    // The request's end is inclusive and a node's end is exclusive, hence the added one: begin 10
    // and last 14 match the node whose range begins at 10 and ends at 15.
    if (range.begin == begin && range.end == last + 1) {
      found = at;
      break;
    }
  }
  if (found < 0) {
    return Fail(kNotThere,
                request.resource + u": no object has the range {" + PosText(from) + u"," + PosText(to) + u"}");
  }
  const Node& node = m.At(found);
  std::string answer = "[1] " + std::to_string(node.type);
  for (size_t i = 0; i < PartCount(node.type); ++i) answer += " " + Braced(text, node.parts[i]);
  return Answer{kOk, Widen(answer)};
}

namespace {

// A list's range, its first and its last element.
struct List {
  Span range;
  Span first;
  Span last;
};

// Picks the owner's children that lie wholly within the range, taking the last one met as the last
// element, so the children must come in source order. With range 100 to 200 and children 40 to 60,
// a comment 100 to 110, then 110 to 130 and 130 to 160, first is 110 to 130 and last is 130 to
// 160.
List ListOf(const model::Body& m, int32_t owner, Span range) {
  List list{range, {}, {}};
  if (range.Empty()) return list;
  for (const int32_t child : m.Kids(owner)) {
    const Span part = m.At(child).range;
    if (m.At(child).type == model::kComment || part.begin < range.begin || part.end > range.end) continue;
    if (list.first.Empty()) list.first = part;
    list.last = part;
  }
  return list;
}

}  // namespace

// Turns the URL into an outline entry and the list name into a part number, then answers the spans
// of the whole list, its first element and its last.
Answer GetObjListExt(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  TextView url;
  TextView type;
  in.SkipSpace();
  if (!in.Literal(u"-SymUrl") || !in.Blank() || !in.Word(&url) || !in.Blank() || !in.Literal(u"-Type") || !in.Blank() ||
      !in.Word(&type) || !in.AtEnd()) {
    return Malformed(request, "-SymUrl URL -Type list");
  }
  const std::string list = ToUtf8(type);
  const std::string moduleUrl = "/" + context.controller + "/KORVO/" + context.here.task + "/" + context.here.name;
  const model::ModuleModel& m = *context.here.model;
  const ModuleText& text = *context.here.text;
  // Entry 0 is the module itself, which the branches below rely on.
  int32_t owner = -1;  // the outline's entry
  std::string ownerName;
  if (ToUtf8(url) == moduleUrl) {
    owner = 0;
  } else {
    Symbols symbols(context);
    Symbol symbol;
    Refusal refusal;
    if (!symbols.ResolveUrl(ToUtf8(url), &symbol, &refusal)) return Refuse(request, refusal);
    // The declaration index is used on this module's outline next, so a symbol of another module
    // must be refused first.
    if (!SameModule(context, symbol, request, &refusal)) return Refuse(request, refusal);
    owner = symbol.decl;
    const int32_t kind = m.EntryAt(owner).type;
    if (kind != model::kProcDecl && kind != model::kFuncDecl) {
      return Fail(kNotThere, request.resource + u": " + Text(url) + u" is data, which has no lists");
    }
  }
  const bool isFunc = m.EntryAt(owner).type == model::kFuncDecl;
  // Which part holds the list; -1: a list the subset never fills; -2: none of this owner.
  int part = -2;
  if (owner == 0) {
    part = list == "DataDecls" ? 6 : list == "RtnDecls" ? 7 : list == "TypeDecls" || list == "Attribs" ? -1 : -2;
  } else {
    // A function's parts sit one place further on than a procedure's: ParDecls is part 2 of a
    // procedure and 3 of a function, Statements 4 and 5. BackwardStmts is an unfilled list for a
    // procedure but does not exist for a function.
    const int at = isFunc ? 1 : 0;
    part = list == "Statements"                                                                  ? at + 4
           : list == "DataDecls"                                                                 ? at + 3
           : list == "ParDecls"                                                                  ? at + 2
           : list == "ErrorStmts" || list == "UndoStmts" || (list == "BackwardStmts" && !isFunc) ? -1
                                                                                                 : -2;
  }
  static const char* const kLists[] = {"DataDecls", "RtnDecls",      "TypeDecls",  "Attribs",  "Statements",
                                       "ParDecls",  "BackwardStmts", "ErrorStmts", "UndoStmts"};
  // An unknown name must be told apart from a known list this owner lacks: the first is a
  // malformed request, the second fails with kNotThere. Both have part -2 at this point, so this
  // check comes first.
  bool known = false;
  for (const char* name : kLists) known = known || list == name;
  if (!known) {
    return Malformed(request,
                     "-SymUrl URL -Type DataDecls|RtnDecls|TypeDecls|Attribs|Statements|ParDecls|"
                     "BackwardStmts|ErrorStmts|UndoStmts");
  }
  if (part == -2) {
    return Fail(kNotThere, request.resource + u": " +
                               (owner == 0 ? Text(u"a module")
                                : isFunc   ? Text(u"a function")
                                           : Text(u"a procedure")) +
                               u" has no " + Text(type) + u" list");
  }
  // For part -1 neither branch below runs, and the three spans are answered in their default
  // state.
  List found;
  if (owner == 0 && part >= 0) {
    // The module's lists are the outline's.
    const bool data = part == 6;
    // Entry 0 is the module, so only an index above 0 stands for a real first or last element;
    // otherwise that span keeps its default.
    const int32_t first = data ? m.FirstData() : m.FirstRoutine();
    const int32_t last = data ? m.LastData() : m.LastRoutine();
    found.range = data ? m.DataList() : m.RoutineList();
    if (first > 0) found.first = m.EntryAt(first).range;
    if (last > 0) found.last = m.EntryAt(last).range;
  } else if (part >= 0) {
    const std::shared_ptr<const model::Body> body = m.BodyOf(context.here.Bytes(), owner);
    // Outline entries and body nodes are numbered separately, so the owner has to be translated
    // before the body is indexed.
    const int32_t node = body->NodeOfEntry(owner);
    found = ListOf(*body, node, body->At(node).parts[part]);
  }
  return Answer{kOk, Widen("[2] " + Paired(text, found.range) + " " + Paired(text, found.first) + " " +
                           Paired(text, found.last))};
}

Answer GetSymbolDecl(DerivedContext& context, const Request& request) {
  Symbol symbol;
  Answer refused;
  if (!SymbolOfArgs(context, request, &symbol, &refused)) return refused;
  Refusal refusal;
  // The body and the text used below are those of the current module, so the symbol must belong to
  // it.
  if (!SameModule(context, symbol, request, &refusal)) return Refuse(request, refusal);
  const std::shared_ptr<const model::Body> body = context.here.model->BodyOf(context.here.Bytes(), symbol.decl);
  const Node& node = body->At(body->NodeOfEntry(symbol.decl));
  return Answer{kOk, Widen(Spaced(*context.here.text, node.range) + " " + Spaced(*context.here.text, node.parts[4]))};
}

// Answers the arguments in pages. With five arguments, number 0 and count 2, it gives elements 1
// and 2 with all 0 and mark 1; asking again with number 2, one past the mark, continues at element
// 3.
Answer GetRoutineArguments(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  Pos pos;
  int32_t number = 0;
  int32_t count = 0;
  in.SkipSpace();
  // The number is the zero-based index of the first argument wanted. A count of -1 sets no limit,
  // and 0 gives the header alone.
  if (!in.Literal(u"-pos") || !in.Blank() || !in.Char(u'{') || !in.Position(&pos) || !in.Char(u'}') || !in.Blank() ||
      !in.Literal(u"-number") || !in.Blank() || !in.Int(&number) || number < 0 || !in.Blank() ||
      !in.Literal(u"-count") || !in.Blank() || !in.Int(&count) || count < -1 || !in.AtEnd()) {
    return Malformed(request, "-pos {line,col} -number N -count C");
  }
  size_t offset = 0;
  if (!OffsetAt(context, request, pos, &offset)) return OutsideModule(context, request, pos);
  const std::shared_ptr<const model::Body> body = BodyAt(context, offset);
  const model::Body& m = *body;
  const int32_t call = CallAround(m, offset);
  if (call < 0) return Fail(kNotThere, request.resource + u": no routine call at " + PosText(pos));
  // Comments are left out before counting, so they neither take a number nor count against the
  // request.
  std::vector<int32_t> arguments;
  for (const int32_t child : m.Kids(call)) {
    if (m.At(child).type != model::kComment) arguments.push_back(child);
  }
  Symbols symbols(context);
  const ModuleText& text = *context.here.text;
  std::string elements;
  int32_t given = 0;
  size_t next = static_cast<size_t>(number);
  const size_t room = context.maxMessageSize - 1;
  // Used both to measure the answer and to write it, so the size check follows the real format.
  const auto header = [&](int32_t noelts, bool all, int32_t mark) {
    return "-noelts,all,mark,cc " + std::to_string(noelts) + "," + (all ? "1" : "0") + "," + std::to_string(mark) +
           "," + std::to_string(context.changeCount);
  };
  while (next < arguments.size() && (count < 0 || given < count)) {
    const int32_t argument = arguments[next];
    // An argument node wraps its expression as its last child; other children of the call are
    // taken as the expression themselves.
    const int32_t expression = m.At(argument).type == model::kArgument ? m.Kids(argument).back() : argument;
    const std::string type = symbols.ExpressionType(context.here, m, expression);
    // One unknown type fails the whole request, even if earlier arguments were already collected.
    if (type.empty()) {
      return Fail(kNoAnswer,
                  request.resource +
                      Widen(": the data type of argument " + std::to_string(next + 1) + " at " + ToUtf8(PosText(pos)) +
                            " cannot be known" + (context.hasCatalogue ? "" : ": the controller has no catalogue")));
    }
    const std::string element = " " + std::to_string(next + 1) + " 0 " + Braced(text, m.At(expression).range) + " " +
                                std::to_string(m.At(expression).type) + " " + type + " 0 0";
    // The 4 is the length of the list tag put before the elements. The all flag is one digit
    // either way, so measuring with true gives the same size.
    if (header(given + 1, true, int32_t(next)).size() + 4 + elements.size() + element.size() > room) {
      // A page that gave nothing would leave the caller asking for the same argument again, so an
      // element too big for an empty answer is an error. Otherwise the page just ends here.
      if (given == 0) {
        return Fail(kTooLarge, request.resource + Widen(": argument " + std::to_string(next + 1) + " takes " +
                                                        std::to_string(element.size()) +
                                                        " characters; an answer holds " + std::to_string(room)));
      }
      break;
    }
    elements += element;
    ++given;
    ++next;
  }
  // A number at or past the end skips the loop and counts as complete: the header then has all 1
  // and repeats the number as the mark.
  const bool all = next >= arguments.size();
  const int32_t mark = given > 0 ? int32_t(next - 1) : number;
  return Answer{kOk, Widen(header(given, all, mark) + (given > 0 ? " [2]" + elements : std::string()))};
}

}  // namespace vc
