// The rules requests answered from the catalogue: a value checked against
// a data type.
#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/derived/ValueFit.h"

namespace vc {

namespace {

// What a client's check of a value refuses with, as the component reports it.
constexpr int32_t kInvalidValue = int32_t(0x80070057);

bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

}  // namespace

Answer GetValidateData(DerivedContext& context, const Request& request) {
  const TextView args = request.args;
  size_t space = 0;
  while (space < args.size() && IsNameChar(args[space])) ++space;
  if (space == 0 || space > 32 || space + 1 >= args.size() || args[space] != u' ') {
    return Malformed(request, "TYPE VALUE");
  }
  const std::string type = ToUtf8(args.substr(0, space));
  const TextView given = args.substr(space + 1);
  const model::CatalogueEntry* entry = context.catalogue->Resolved(type);
  if (entry == nullptr) {
    return Fail(kNoAnswer, request.resource + Widen(": data type " + type + " is declared in no module" +
                                                    (context.hasCatalogue ? " and the catalogue has no entry for it"
                                                                          : " and the controller has no catalogue")));
  }
  if (entry->kind != model::CatalogueEntry::kRecord && entry->literal == model::LiteralKind::kNone) {
    return Fail(kNoAnswer,
                request.resource + Widen(": data type " + type + " has neither a literal kind nor components"));
  }
  std::string value;
  size_t bad = 0;
  if (!WireToModule(given, &value, &bad)) {
    return Fail(kNotLatin1, request.resource + Widen(": character " + std::to_string(bad + 1) +
                                                     " of the value is not " + ModuleCharset()));
  }
  std::string why = CheckValue(value).empty() ? TypeFit(*context.catalogue, value).Why(type, model::Node(), false, "")
                                              : value + " is no value of data type " + type;
  if (!why.empty()) return Fail(kInvalidValue, Widen(why));
  if (given.size() > context.maxMessageSize - 1) {
    return Fail(kTooLarge,
                request.resource + Widen(": the value takes " + std::to_string(given.size()) +
                                         " characters; an answer holds " + std::to_string(context.maxMessageSize - 1)));
  }
  return Answer{kOk, Text(given)};
}

}  // namespace vc
