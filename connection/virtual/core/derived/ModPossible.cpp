// GET Modpossible from the model: the places of a range whose position can
// be modified, literal aggregates of a position type wholly inside it. One
// answer serves both readers: the count (non-zero: possible), then each place.
#include <algorithm>

#include "connection/virtual/core/Answers.h"
#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/Results.h"
#include "connection/virtual/core/derived/DerivedRequests.h"
#include "connection/virtual/core/derived/Places.h"

namespace vc {

namespace {

using model::CatalogueEntry;

// A record of the catalogue marked as a position, through aliases; or nullptr.
const CatalogueEntry* PositionType(const model::Catalogue& catalogue, const std::string& type) {
  const CatalogueEntry* entry = catalogue.Resolved(type);
  return entry != nullptr && entry->position ? entry : nullptr;
}

// An aggregate holding the record's components, not an array of records.
bool HoldsComponents(const model::Body& body, int32_t node, const CatalogueEntry& record,
                     const model::Catalogue& catalogue) {
  // Pairs the items with the record's components in order, passing over comments. For a record of
  // two components, a third item fails inside the loop and a single item fails at the final
  // comparison.
  const model::Children items = body.Kids(node);
  size_t place = 0;
  for (const int32_t item : items) {
    if (body.At(item).type == model::kComment) continue;
    // Also keeps the lookup of parts[place] below within the record.
    if (place >= record.parts.size()) return false;
    const bool aggregate = body.At(item).exp == model::kLitAgg || body.At(item).exp == model::kAgg;
    const CatalogueEntry* part = catalogue.Resolved(record.parts[place].type);
    // A component that is a record must be written as an aggregate, and any other must not be.
    // This is what turns away an array of records when the first component is a plain value. A
    // component type that does not resolve counts as no record.
    if (aggregate != (part != nullptr && part->kind == CatalogueEntry::kRecord)) return false;
    ++place;
  }
  return place == record.parts.size();
}

}  // namespace

Answer GetModPossible(DerivedContext& context, const Request& request) {
  ArgReader in(request.args);
  Pos from;
  Pos to;
  in.SkipSpace();
  if (!in.Literal(u"-BegPos") || !in.Blank() || !in.Position(&from) || !in.Blank() || !in.Literal(u"-EndPos") ||
      !in.Blank() || !in.Position(&to) || !in.AtEnd()) {
    return Malformed(request, "-BegPos line,col -EndPos line,col");
  }
  // Both ends are offsets of characters inside the range, so last is included, while the model's
  // spans end one past their last character. The comparisons below differ for that reason.
  size_t begin = 0;
  size_t last = 0;
  if (!OffsetAt(context, request, from, &begin)) return OutsideModule(context, request, from);
  if (!OffsetAt(context, request, to, &last)) return OutsideModule(context, request, to);
  // Equal offsets are accepted as a range of one character.
  if (last < begin) {
    return Fail(kBadRequest,
                request.resource + u": the range ends at " + PosText(to) + u", before it begins at " + PosText(from));
  }
  if (!context.hasCatalogue) {
    return Fail(kNoAnswer, request.resource +
                               u": which data types are positions is the catalogue's, and the "
                               u"controller has no catalogue");
  }
  const model::ModuleModel& outline = *context.here.model;
  const model::Catalogue& catalogue = *context.catalogue;
  Symbols symbols(context);
  std::vector<model::Span> places;
  for (int32_t entry = 1; entry < static_cast<int32_t>(outline.EntryCount()); ++entry) {
    const model::Entry& top = outline.EntryAt(entry);
    // Entries with an owner are skipped, and the rest only have to touch the range. For offsets 10
    // to 20, an entry over [5,10) is passed over and one over [20,30) is searched.
    if (top.owner != 0 || top.range.end <= begin || top.range.begin > last) continue;
    const std::shared_ptr<const model::Body> body = outline.BodyOf(context.here.Bytes(), entry);
    for (int32_t node = 0; node < static_cast<int32_t>(body->Size()); ++node) {
      const model::Node& n = body->At(node);
      // Here the aggregate has to lie wholly inside: up to offset 20, one that ends at 21 is kept
      // and one that ends at 22 is not.
      if (n.exp != model::kLitAgg || n.range.begin < begin || n.range.end - 1 > last) continue;
      const CatalogueEntry* record = PositionType(catalogue, symbols.ExpressionType(context.here, *body, node));
      if (record != nullptr && HoldsComponents(*body, node, *record, catalogue)) places.push_back(n.range);
    }
  }
  // std::unique drops only neighbours, so the sort has to come first; it also puts the places in
  // text order. Aggregates that begin at the same character count as one place.
  std::sort(places.begin(), places.end(), [](const model::Span& a, const model::Span& b) { return a.begin < b.begin; });
  places.erase(std::unique(places.begin(), places.end(),
                           [](const model::Span& a, const model::Span& b) { return a.begin == b.begin; }),
               places.end());
  // With no place found the answer is "0", which is a success and not a refusal.
  std::string answer = std::to_string(places.size());
  for (const model::Span& place : places) answer += " " + Spaced(*context.here.text, place);
  if (answer.size() > context.maxMessageSize - 1) {
    return Fail(kTooLarge,
                request.resource + Widen(": the range holds " + std::to_string(places.size()) + " places, which take " +
                                         std::to_string(answer.size()) + " characters; an answer holds " +
                                         std::to_string(context.maxMessageSize - 1)));
  }
  return Answer{kOk, Widen(answer)};
}

}  // namespace vc
