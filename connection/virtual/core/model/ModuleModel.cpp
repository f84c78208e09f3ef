/*
 * Answers questions about a module from its outline, a flat list of entries in text order where a
 * routine's parameters and locals directly follow it. Offsets are mapped to a top-level entry by
 * binary search, and names are compared in the text the caller passes again. BodyAt builds on
 * this: it finds the declaration or gap around an offset, and Make reads its objects unless one of
 * the few kept bodies already has them. Kept bodies and the search resume point change behind
 * const methods, each under its own lock.
 */
#include "connection/virtual/core/model/ModuleModel.h"

#include <algorithm>
#include <utility>

#include "connection/virtual/core/model/Lexer.h"
#include "connection/virtual/core/model/Parser.h"

namespace vc {
namespace model {

void LineAndColumn(std::string_view text, uint32_t offset, int32_t* line, int32_t* col) {
  const std::string_view before = text.substr(0, std::min<size_t>(offset, text.size()));
  *line = 1 + static_cast<int32_t>(std::count(before.begin(), before.end(), '\n'));
  const size_t lastEnd = before.rfind('\n');
  *col = static_cast<int32_t>(lastEnd == std::string_view::npos ? before.size() : before.size() - lastEnd - 1);
}

// The index is handed this model's address for looking up names, so the model must stay where it
// was made; its mutexes already rule out copying and moving.
ModuleModel::ModuleModel() : m_moduleScope(&ModuleModel::NameOf, this) {}

std::unique_ptr<const ModuleModel> ModuleModel::Read(std::string_view text) {
  auto model = std::make_unique<ModuleModel>();
  ReadOutline(text, model.get());
  return model;
}

std::unique_ptr<const ModuleModel> ModuleModel::Refused(uint32_t offset, std::string why) {
  auto model = std::make_unique<ModuleModel>();
  // Reads tests only whether this message is empty, so why must not be.
  model->m_error = ReadError{offset, std::move(why)};
  return model;
}

std::string_view ModuleModel::NameOf(const void* model, std::string_view text, uint32_t entry) {
  return TextOf(text, static_cast<const ModuleModel*>(model)->EntryAt(static_cast<int32_t>(entry)).Name());
}

int32_t ModuleModel::Declared(std::string_view text, int32_t owner, std::string_view name) const {
  if (m_entries.empty()) return -1;
  if (owner <= 0) {
    const int32_t found = static_cast<int32_t>(m_moduleScope.Find(text, name));
    // Entry 0 is the module itself, so a 0 from Find can stand for no match.
    if (found == 0 || TextOf(text, EntryAt(found).Name()) != name) return -1;
    return found;
  }
  // A routine's own entries form one unbroken run, so the first entry with another owner ends the
  // scope.
  for (size_t e = static_cast<size_t>(owner) + 1; e < m_entries.size() && m_entries[e].owner == owner; ++e) {
    const uint8_t type = m_entries[e].type;
    const bool declares = type == kParameter || type == kConstDecl || type == kVarDecl || type == kPersDecl;
    if (declares && TextOf(text, m_entries[e].Name()) == name) return static_cast<int32_t>(e);
  }
  return -1;
}

std::vector<int32_t> ModuleModel::Parameters(int32_t routine) const {
  std::vector<int32_t> found;
  for (size_t e = static_cast<size_t>(routine) + 1; e < m_entries.size() && m_entries[e].owner == routine; ++e) {
    if (m_entries[e].type == kParameter) found.push_back(static_cast<int32_t>(e));
  }
  return found;
}

int32_t ModuleModel::ParameterNumber(int32_t parameter) const {
  const int32_t routine = EntryAt(parameter).owner;
  int32_t number = 0;
  // The parameter counts itself: with the routine at 5 and parameters at 6 and 7, entry 7 gets 2.
  for (int32_t e = routine + 1; e <= parameter; ++e) number += EntryAt(e).type == kParameter;
  return number;
}

void ModuleModel::Dimensions(std::string_view text, int32_t data, uint32_t dim[3]) const {
  const Entry& entry = EntryAt(data);
  const Lexer lexer(text);
  uint32_t at = entry.Name().end;
  size_t given = 0;
  // Sizes are the first numbers after the name; slots of dim beyond the declared count keep what
  // the caller put there.
  while (given < entry.Dims()) {
    const Token token = lexer.Next(at);
    at = token.end;
    if (token.kind == Tok::kNumber) dim[given++] = static_cast<uint32_t>(std::stoul(std::string(token.text)));
    if (token.kind == Tok::kEnd || token.kind == Tok::kBad) break;
  }
}

int32_t ModuleModel::TopLevelOf(int32_t entry) const {
  return entry > 0 && EntryAt(entry).owner > 0 ? EntryAt(entry).owner : entry;
}

int32_t ModuleModel::TopLevelBefore(uint32_t offset) const {
  if (m_entries.size() < 2) return 0;
  // Finds the first entry beginning after offset and steps back one. With entries 1 to 3 beginning
  // at 10, 40 and 60, offset 45 gives entry 2; if that is a parameter of 1, the result is 1.
  // Before offset 10 it is 0. The entry may already have ended before offset, so callers test its
  // range.
  const auto next = std::upper_bound(m_entries.begin() + 1, m_entries.end(), offset,
                                     [](uint32_t at, const Entry& entry) { return at < entry.range.begin; });
  return TopLevelOf(static_cast<int32_t>(next - m_entries.begin()) - 1);
}

int32_t ModuleModel::NextTopLevel(int32_t top) const {
  size_t e = static_cast<size_t>(top) + 1;
  while (e < m_entries.size() && m_entries[e].owner != 0) ++e;
  // With no further declaration this is the entry count, which callers must check before using it
  // as an index.
  return static_cast<int32_t>(e);
}

std::shared_ptr<const Body> ModuleModel::Cached(int32_t key) const {
  for (size_t i = 0; i < kKeptBodies; ++i) {
    if (m_bodies[i] && m_keys[i] == key) return m_bodies[i];
  }
  return nullptr;
}

std::shared_ptr<const Body> ModuleModel::Keep(int32_t key, std::shared_ptr<const Body> body) const {
  // Slots are refilled in turn, so a fifth body replaces the one kept longest, however recently it
  // was used. Callers holding the old one keep it alive through their pointer.
  m_bodies[m_nextSlot] = body;
  m_keys[m_nextSlot] = key;
  m_nextSlot = (m_nextSlot + 1) % kKeptBodies;
  return body;
}

namespace {

// The comments of the module-level text [from, to).
std::vector<Span> CommentsIn(std::string_view text, uint32_t from, uint32_t to) {
  std::vector<Span> found;
  const Lexer lexer(text);
  for (uint32_t at = from; at < to;) {
    const Token token = lexer.Next(at);
    if (token.kind == Tok::kEnd || token.kind == Tok::kBad || token.begin >= to) break;
    if (token.kind == Tok::kComment) found.push_back(Span{token.begin, token.end});
    at = token.end;
  }
  return found;
}

}  // namespace

std::shared_ptr<const Body> ModuleModel::Make(std::string_view text, int32_t top, uint32_t offset) const {
  auto body = std::make_shared<Body>();
  Node module;
  module.type = kModule;
  module.range = EntryAt(0).range;
  module.name = ModuleName();
  module.entry = 0;
  module.parts[0] = module.name;
  module.parts[6] = m_dataList;
  module.parts[7] = m_routineList;
  module.parts[8] = m_endModule;
  // The module must go in first: the nodes added below name index 0 as their parent.
  body->m_nodes.push_back(module);
  body->m_names.push_back(NameUse{module.name, NameUse::kDeclared, 0});
  const auto comment = [&](Span span) {
    Node made;
    made.type = kComment;
    made.parent = 0;
    made.range = span;
    body->m_nodes.push_back(made);
  };
  // A module-level declaration next to the place, as its outline has it.
  const auto outlined = [&](int32_t entry) {
    const Entry& e = EntryAt(entry);
    Node made;
    made.type = static_cast<ObjectType>(e.type);
    made.parent = 0;
    made.range = e.range;
    made.name = e.Name();
    made.typeName = e.TypeName();
    made.entry = entry;
    body->m_nodes.push_back(made);
  };
  // One byte before the declaration lies in the gap or in the declaration ahead of it, so the
  // search yields the previous one, or 0 when top is the first.
  const int32_t prev = TopLevelBefore(top > 0 ? EntryAt(top).range.begin - 1 : offset);
  const int32_t next = NextTopLevel(top > 0 ? top : prev);
  const uint32_t gapBegin = prev > 0 ? EntryAt(prev).range.end : EntryAt(0).range.begin;
  const uint32_t gapEnd = next < int32_t(m_entries.size()) ? EntryAt(next).range.begin : m_endModule.begin;
  if (top > 0) {
    // The declaration and what stands right before and after it.
    const std::vector<Span> earlier = CommentsIn(text, gapBegin, EntryAt(top).range.begin);
    // Of the comments in the gap only the nearest is made, the last one here and the first one
    // after the declaration; a neighbouring declaration stands in when there is none.
    if (!earlier.empty()) {
      comment(earlier.back());
    } else if (prev > 0) {
      outlined(prev);
    }
    ReadBody(text, *this, top, body.get());
    const std::vector<Span> later = CommentsIn(text, EntryAt(top).range.end, gapEnd);
    if (!later.empty()) {
      comment(later.front());
    } else if (next < int32_t(m_entries.size())) {
      outlined(next);
    }
  } else {
    // A place between declarations: the comments there and the declarations around them.
    if (prev > 0) outlined(prev);
    for (const Span span : CommentsIn(text, gapBegin, gapEnd)) comment(span);
    if (next < int32_t(m_entries.size())) outlined(next);
  }
  body->Link();
  return body;
}

std::shared_ptr<const Body> ModuleModel::BodyAt(std::string_view text, uint32_t offset) const {
  const int32_t top = TopLevelBefore(offset);
  const bool inside = top > 0 && EntryAt(top).range.Holds(offset);
  // Every offset in one gap shares a key, taken from the entry after it: the gap before entry 4
  // has -5, while entry 4 itself has 4. Negative keys keep gaps and declarations apart.
  const int32_t key = inside ? top : -(NextTopLevel(top) + 1);
  // Held while Make reads, so two requests for one place do not both read it. Nothing called from
  // Make may ask this model for a body, as the mutex is not recursive.
  std::lock_guard<std::mutex> hold(m_bodiesLock);
  if (std::shared_ptr<const Body> found = Cached(key)) return found;
  return Keep(key, Make(text, inside ? top : 0, offset));
}

std::shared_ptr<const Body> ModuleModel::BodyOf(std::string_view text, int32_t entry) const {
  // The start of the declaration gives the same key as any offset inside it. For entry 0 this
  // leads to the gap before the first declaration.
  return BodyAt(text, EntryAt(TopLevelOf(entry)).range.begin);
}

int32_t ModuleModel::RoutineAt(uint32_t offset) const {
  const int32_t top = TopLevelBefore(offset);
  const bool routine = top > 0 && (EntryAt(top).type == kProcDecl || EntryAt(top).type == kFuncDecl);
  return routine && EntryAt(top).range.Holds(offset) ? top : 0;
}

void ModuleModel::KeepResume(SearchResume resume) const {
  std::lock_guard<std::mutex> hold(m_resumeLock);
  m_resume = std::move(resume);
}

bool ModuleModel::ResumeAt(const std::string& criteria, int32_t mark, SearchResume* resume) const {
  std::lock_guard<std::mutex> hold(m_resumeLock);
  // Both must match, or a page would continue another search; on false the caller's resume stays
  // untouched.
  if (m_resume.mark != mark || m_resume.criteria != criteria) return false;
  *resume = m_resume;
  return true;
}

size_t ModuleModel::HeldBytes() const {
  // Capacity counts reserved space too, not just the entries in use.
  return sizeof(*this) + m_entries.capacity() * sizeof(Entry) + m_moduleScope.HeldBytes();
}

}  // namespace model
}  // namespace vc
