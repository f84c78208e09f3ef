// Initial values answered from the model: the values of a data as its
// declaration writes them, element by element for an array, and a new value
// put in the text in place of the old one.
#include <vector>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/derived/Places.h"
#include "connection/virtual/core/derived/ValueFit.h"
#include "connection/virtual/core/model/Lexer.h"

namespace vc {

using model::Node;
using model::Span;

namespace {

// One element's place in the module's text and its index as the answers write it. Data without
// dimensions counts as a single element with the index "{1}".
struct Element {
  Span span;
  std::string index;  // "{1}", "{2,3}"
};

// A symbol URL with an optional index, "URL{i,j}".
struct Target {
  std::string url;
  // One-based, outermost dimension first. Empty when the word carries no index, which Values takes
  // as the whole value.
  std::vector<uint32_t> index;
};

// Splits the word at its last '{' when it ends in '}': "URL{2,3}" gives the url "URL" and the
// index 2, 3. A word without a closing brace is all URL. An empty word, an index without a URL,
// "URL{}" and "URL{1,}" are false. Whether the numbers fit the data is checked later, in
// Values::Read.
bool ReadTarget(std::string_view word, Target* target) {
  target->url = std::string(word);
  target->index.clear();
  if (word.empty() || word.back() != '}') return !word.empty();
  const size_t open = word.rfind('{');
  if (open == std::string_view::npos || open == 0) return false;
  target->url = std::string(word.substr(0, open));
  std::string_view numbers = word.substr(open + 1, word.size() - open - 2);
  for (;;) {
    const size_t comma = numbers.find(',');
    const std::string_view number = numbers.substr(0, comma);
    // Nine digits at most keep the number inside uint32_t and std::stoul from throwing.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    target->index.push_back(static_cast<uint32_t>(std::stoul(std::string(number))));
    if (comma == std::string_view::npos) break;
    numbers.remove_prefix(comma + 1);
  }
  return true;
}

// The data named and its elements in row-major order; a refusal otherwise.
class Values {
 public:
  Values(DerivedContext& context, const Request& request) : m_context(context), m_request(request) {}

  // Has to succeed before any accessor is called, since m_data is null until then. The elements
  // are collected before the index is looked at, and the index only sets where reading starts; it
  // never shortens the list.
  bool Read(const Target& target, Answer* refusal) {
    Symbols symbols(m_context);
    Symbol symbol;
    Refusal why;
    if (!symbols.ResolveUrl(target.url, &symbol, &why) || !SameModule(m_context, symbol, m_request, &why)) {
      *refusal = Refuse(m_request, why);
      return false;
    }
    // m_data points into this body, so the shared pointer is kept as a member to hold the body as
    // long as this object lives.
    m_body = m_context.here.model->BodyOf(m_context.here.Bytes(), symbol.decl);
    const model::Body& m = *m_body;
    m_data = &m.At(m.NodeOfEntry(symbol.decl));
    m_name = symbols.Name(symbol);
    if (m_data->type != model::kConstDecl && m_data->type != model::kVarDecl && m_data->type != model::kPersDecl) {
      *refusal = Fail(kNotThere, m_request.resource + Widen(": " + target.url + " is no data"));
      return false;
    }
    // A declaration without a value is no refusal here: the element list stays empty and the index
    // is not looked at. Callers ask HasValue() before they use an element.
    if (m_data->value < 0) return true;
    if (m_data->ndim == 0) {
      m_elements.push_back(Element{m.At(m_data->value).range, "{1}"});
    } else if (!Leaves(m_data->value, 0, "", refusal)) {
      return false;
    }
    // An index names its element, or the first element under it.
    if (!target.index.empty()) {
      // Folds the index into a zero-based, row-major place. With dimensions {2,3}, the index {2,3}
      // gives 1, then 1 * 3 + 2 = 5, the sixth element. The index {2} has its missing dimension
      // taken as 1 and gives 1 * 3 + 0 = 3, the first element of the second row.
      const size_t most = m_data->ndim == 0 ? 1 : m_data->ndim;
      bool fits = target.index.size() <= most;
      size_t flat = 0;
      for (size_t d = 0; fits && d < most; ++d) {
        const uint32_t size = m_data->ndim == 0 ? 1 : m_data->dim[d];
        const uint32_t at = d < target.index.size() ? target.index[d] : 1;
        // An index of 0 makes the subtraction below wrap, but fits is then false, the loop ends
        // and flat is never used.
        fits = at >= 1 && at <= size;
        flat = flat * size + (at - 1);
      }
      if (!fits) {
        *refusal =
            Fail(kNotThere, m_request.resource + Widen(": " + m_name + " has no element " + Braced(target.index)));
        return false;
      }
      m_start = flat;
      m_indexSize = target.index.size();
      m_indexText = Braced(target.index);
    }
    return true;
  }

  bool HasValue() const { return m_data->value >= 0; }
  // No index: the whole value. An index of every dimension: one element.
  bool Whole() const { return m_indexSize == 0; }
  // Data without dimensions takes one index, {1}, so it is compared with 1 instead of ndim.
  bool OneElement() const { return m_indexSize == (m_data->ndim == 0 ? 1u : m_data->ndim); }
  const Node& Data() const { return *m_data; }
  // The whole value's range.
  Span Value() const { return m_body->At(m_data->value).range; }
  const std::string& IndexText() const { return m_indexText; }
  const std::vector<Element>& Elements() const { return m_elements; }
  // Zero-based place in Elements(); the answers write it plus one.
  size_t Start() const { return m_start; }
  const std::string& Name() const { return m_name; }

 private:
  // Inside this class the name hides the Braced of Places.h, which writes a range; the functions
  // below the class call that one.
  static std::string Braced(const std::vector<uint32_t>& index) {
    std::string out = "{";
    for (size_t i = 0; i < index.size(); ++i) out += (i ? "," : "") + std::to_string(index[i]);
    return out + "}";
  }

  // Walks the nested aggregates depth first, one level for each dimension, so the elements come
  // out in row-major order. For dimensions {2,3} the order is "{1,1}", "{1,2}", "{1,3}", "{2,1}"
  // and so on. At depth ndim the node is an element, whatever it holds, so a record's aggregate is
  // kept in one piece.
  bool Leaves(int32_t node, size_t depth, const std::string& prefix, Answer* refusal) {
    const model::Body& m = *m_body;
    if (depth == m_data->ndim) {
      m_elements.push_back(Element{m.At(node).range, "{" + prefix + "}"});
      return true;
    }
    std::vector<int32_t> items;
    // Comments are children of the node too; counted as items they would make a well-formed value
    // miss its dimension.
    for (const int32_t child : m.Kids(node)) {
      if (m.At(child).type != model::kComment) items.push_back(child);
    }
    // Each level has to hold exactly as many items as its dimension says. The row-major arithmetic
    // in Read relies on this, as one short row would shift each element after it.
    if (m.At(node).op != '[' || items.size() != m_data->dim[depth]) {
      std::string dims;
      for (uint8_t d = 0; d < m_data->ndim; ++d) dims += (d ? "," : "") + std::to_string(m_data->dim[d]);
      *refusal =
          Fail(kNotThere, m_request.resource + Widen(": the value of " + m_name +
                                                     " does not have the shape of its dimensions {" + dims + "}"));
      return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string at = prefix + (depth ? "," : "") + std::to_string(i + 1);
      if (!Leaves(items[i], depth + 1, at, refusal)) return false;
    }
    return true;
  }

  DerivedContext& m_context;
  const Request& m_request;
  std::shared_ptr<const model::Body> m_body;
  const Node* m_data = nullptr;
  std::string m_name;
  std::vector<Element> m_elements;
  size_t m_start = 0;
  // How many numbers the index had: 0 is the whole value, and fewer than the dimensions is a part
  // that is neither whole nor one element.
  size_t m_indexSize = 0;
  std::string m_indexText;
};

// "-symbol URL[INDEX]" and what follows it.
bool ReadSymbolArg(const Request& request, Target* target, TextView* rest) {
  // What follows the word is left to the caller: GetInitialValue wants the end there,
  // GetInitialValues its two options, SetInitialValue a space and the value.
  ArgReader in(request.args);
  TextView word;
  in.SkipSpace();
  if (!in.Literal(u"-symbol") || !in.Blank() || !in.Word(&word)) return false;
  *rest = in.Rest();
  return ReadTarget(ToUtf8(word), target);
}

// Lengths in the answers are taken from this converted text, not from the span, which counts the
// module's own bytes.
Text ValueText(const DerivedContext& context, Span span) {
  return ModuleToWire(model::TextOf(context.here.Bytes(), span));
}

// Head(3, false, 5, 12) gives "-noelts,all,mark,cc 3,0,5,12".
std::string Head(size_t a, bool all, size_t mark, uint32_t cc) {
  return "-noelts,all,mark,cc " + std::to_string(a) + "," + (all ? "1" : "0") + "," + std::to_string(mark) + "," +
         std::to_string(cc);
}

// The value's own size is what the message gives: that is what a user can change.
Answer TooLarge(const Request& request, const Values& values, const Element& element, size_t size, size_t room) {
  return Fail(kTooLarge,
              request.resource + Widen(": the value of " + values.Name() + element.index + " takes " +
                                       std::to_string(size) + " characters; an answer holds " + std::to_string(room)));
}

}  // namespace

// Answers one page of elements, with a mark that serves as the next request's -number. With six
// elements, -number 2 -count 3 gives the third to the fifth and the mark 5, and all is 0; asking
// again with -number 5 gives the sixth and sets all to 1.
Answer GetInitialValues(DerivedContext& context, const Request& request) {
  Target target;
  TextView rest;
  int32_t number = 0;
  int32_t count = 0;
  bool read = ReadSymbolArg(request, &target, &rest);
  if (read) {
    ArgReader in(rest);
    // A count of -1 sets no limit, so the page ends with the elements or when the message is full.
    read = in.Blank() && in.Literal(u"-number") && in.Blank() && in.Int(&number) && number >= 0 && in.Blank() &&
           in.Literal(u"-count") && in.Blank() && in.Int(&count) && count >= -1 && in.AtEnd();
  }
  if (!read) return Malformed(request, "-symbol URL[{index}] -number N -count C");
  Values values(context, request);
  Answer refusal;
  if (!values.Read(target, &refusal)) return refusal;
  const std::vector<Element>& elements = values.Elements();
  // A positive -number wins over the index in the URL, so a caller can page on while repeating the
  // same URL. Only with 0 does the index decide where to start.
  size_t next = number > 0 ? static_cast<size_t>(number) : values.Start();
  const size_t room = context.maxMessageSize - 1;
  Text body;
  size_t given = 0;
  while (next < elements.size() && (count < 0 || given < static_cast<size_t>(count))) {
    const Element& element = elements[next];
    const Text value = ValueText(context, element.span);
    const Text item = Widen(" " + Braced(*context.here.text, element.span) + " " + element.index + " " +
                            std::to_string(next + 1) + " 1 " + std::to_string(value.size()) + " ") +
                      value;
    // The header is measured as it would be with this item in the page, because its numbers grow a
    // digit when they pass 9 or 99. The flag is one character either way, so true stands in for
    // it.
    const size_t head = Head(given + 1, true, next + 1, context.changeCount).size();
    if (head + body.size() + item.size() > room) {
      // A first element that does not fit is refused: an empty page would return the same mark and
      // the caller would never get past it. A later one just ends the page and opens the next.
      if (given == 0) return TooLarge(request, values, element, value.size(), room);
      break;
    }
    body += item;
    ++given;
    ++next;
  }
  const bool all = next >= elements.size();
  // An empty page gives back the place asked for, or 0 when the data has no value at all.
  const size_t mark = given > 0 ? next : (values.HasValue() ? next : 0);
  return Answer{kOk, Widen(Head(given, all, mark, context.changeCount)) + body};
}

Answer GetInitialValue(DerivedContext& context, const Request& request) {
  Target target;
  TextView rest;
  if (!ReadSymbolArg(request, &target, &rest) || !ArgReader(rest).AtEnd()) {
    return Malformed(request, "-symbol URL[{index}]");
  }
  Values values(context, request);
  Answer refusal;
  if (!values.Read(target, &refusal)) return refusal;
  // Has to come before the element is taken, as the list is empty without a value.
  if (!values.HasValue()) {
    return Fail(kNotThere, request.resource + Widen(": " + values.Name() + " has no initial value in the text"));
  }
  // An index shorter than the dimensions reads the first element under it, and no index reads the
  // first of all.
  const Element& element = values.Elements()[values.Start()];
  const Text value = ValueText(context, element.span);
  Text answer = Widen("-Head " + Braced(*context.here.text, element.span) + " " + element.index + " " +
                      std::to_string(values.Start() + 1) + " 1 " + std::to_string(context.changeCount) + " " +
                      std::to_string(value.size()) + " ") +
                value;
  if (answer.size() > context.maxMessageSize - 1) {
    return TooLarge(request, values, element, value.size(), context.maxMessageSize - 1);
  }
  return Answer{kOk, answer};
}

// Checks from the cheapest to the dearest: the characters, the value on its own, the declaration,
// then the fit with its type. The text is changed only after all of them pass, so a refusal before
// the commit leaves the module as it was.
Answer SetInitialValue(DerivedContext& context, const Request& request) {
  Target target;
  TextView rest;
  if (!ReadSymbolArg(request, &target, &rest) || rest.size() < 2 || rest[0] != u' ') {
    return Malformed(request, "-symbol URL[{index}] value");
  }
  // Just one space is the separator; further spaces belong to the value.
  const TextView given = rest.substr(1);
  std::string value;
  size_t bad = 0;
  if (!WireToModule(given, &value, &bad)) {
    return Fail(kNotLatin1, request.resource + Widen(": character " + std::to_string(bad + 1) +
                                                     " of the value is not " + ModuleCharset()));
  }
  const std::string why = CheckValue(value);
  if (!why.empty()) return Fail(kBadRequest, request.resource + u": " + Text(given) + u" is no value: " + Widen(why));
  Values values(context, request);
  Answer refusal;
  if (!values.Read(target, &refusal)) return refusal;
  if (!values.HasValue()) {
    return Fail(kNotThere, request.resource + Widen(": " + values.Name() + " has no initial value in the text"));
  }
  // Reading takes a short index as the first element under it, but writing there would be
  // ambiguous, so {2} of a two-dimensional array is refused.
  if (!values.Whole() && !values.OneElement()) {
    return Fail(kNotThere, request.resource + Widen(": " + values.Name() + values.IndexText() + " of " +
                                                    std::to_string(values.Data().ndim) +
                                                    " dimensions is set whole or one element at a time"));
  }
  const std::string type(model::TextOf(context.here.Bytes(), values.Data().typeName));
  const std::string misfit = TypeFit(*context.catalogue, value).Why(type, values.Data(), values.Whole(), values.Name());
  if (!misfit.empty()) return Fail(kBadRequest, request.resource + u": " + Widen(misfit));
  // The span counts bytes of here's text, so it fits the copy made below, and only the old value's
  // bytes are replaced. The new value may be longer or shorter.
  const Span span = values.Whole() ? values.Value() : values.Elements()[values.Start()].span;
  std::string changed(context.here.Bytes());
  changed.replace(span.begin, span.end - span.begin, value);
  Text message;
  uint32_t count = 0;
  // The commit gets the whole module text, not the edit, and supplies the count that the answer
  // returns.
  const int32_t result = context.commit(std::move(changed), &message, &count);
  if (Failed(result)) return Fail(result, request.resource + u": " + message);
  return Answer{kOk, Widen("-CC " + std::to_string(count))};
}

}  // namespace vc
