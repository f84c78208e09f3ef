#pragma once
// What the controller reads of a module's text. One reader with two sinks:
// the OUTLINE of the whole module, read at once (the module, its data and
// routines with their parameters and local data: ranges, names, types,
// dimensions, values), which is what module-level requests and name
// resolution need; and the objects of one top-level declaration, read from
// the text again when a request asks about a place inside it (Body). Both
// read the whole syntax, so they cannot disagree about what reads. Plain C++
// over the text's bytes; no COM, no files.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connection/virtual/core/model/Body.h"
#include "connection/virtual/core/model/NameIndex.h"
#include "connection/virtual/core/model/Objects.h"

namespace vc {
namespace model {

// A declaration of the outline: 32 bytes, names as offsets into the text.
struct Entry {
  Span range;
  Span value;         // data: its value's range
  uint32_t name = 0;  // first byte of the name
  uint32_t typeName = 0;
  int32_t owner = 0;  // the routine's entry, 0 for module level
  uint8_t nameLength = 0;
  uint8_t typeLength = 0;
  uint8_t type = kNoObject;  // ObjectType
  uint8_t modeAndDims = 1;   // parameters' mode (low 4 bits), dimensions (high)
  Span Name() const { return Span{name, name + nameLength}; }
  Span TypeName() const { return Span{typeName, typeName + typeLength}; }
  uint8_t Mode() const { return modeAndDims & 0x0F; }
  uint8_t Dims() const { return static_cast<uint8_t>(modeAndDims >> 4); }
};
static_assert(sizeof(Entry) == 32, "an outline entry is 32 bytes");

// Where a search's next page begins: the request's criteria (its arguments
// without the mark, and the state of every other text it looks at), the
// mark of the next match and where that match stands.
struct SearchResume {
  std::string criteria;
  int32_t mark = -1;
  uint32_t source = 0;
  uint32_t index = 0;
};

struct ReadError {
  uint32_t offset = 0;
  std::string what;  // "expected X, found Y"
};

class ModuleModel {
 public:
  // Reads the whole text; a text outside the subset gives only its error.
  // The model keeps offsets, not the text: every question gives it again,
  // and it is the text the model was read from.
  static std::unique_ptr<const ModuleModel> Read(std::string_view text);

  // A model of a text refused at offset for why (a rule beyond the syntax).
  static std::unique_ptr<const ModuleModel> Refused(uint32_t offset, std::string why);

  ModuleModel();
  bool Reads() const { return m_error.what.empty(); }
  const ReadError& Error() const { return m_error; }

  // Entry 0 is the module; then every declaration in text order, a
  // routine's parameters and local data right after it.
  size_t EntryCount() const { return m_entries.size(); }
  const Entry& EntryAt(int32_t index) const { return m_entries[static_cast<size_t>(index)]; }
  // The module's name, its data and routine lists and its ENDMODULE.
  Span ModuleName() const { return EntryAt(0).Name(); }
  Span DataList() const { return m_dataList; }
  Span RoutineList() const { return m_routineList; }
  Span EndModule() const { return m_endModule; }
  // The first and last module-level data and routine, or -1.
  int32_t FirstData() const { return m_firstData; }
  int32_t LastData() const { return m_lastData; }
  int32_t FirstRoutine() const { return m_firstRoutine; }
  int32_t LastRoutine() const { return m_lastRoutine; }

  // The declaration of name in the scope of owner (0: the module), or -1;
  // a name that matches only when case is ignored does not resolve.
  int32_t Declared(std::string_view text, int32_t owner, std::string_view name) const;
  // A routine's parameters in order, and a parameter's number from 1.
  std::vector<int32_t> Parameters(int32_t routine) const;
  int32_t ParameterNumber(int32_t parameter) const;
  // The routine whose declaration holds an offset, or 0.
  int32_t RoutineAt(uint32_t offset) const;
  // A data's dimension sizes, read again from its declaration.
  void Dimensions(std::string_view text, int32_t data, uint32_t dim[3]) const;

  // The objects around an offset of the module: of the top-level
  // declaration that holds it, or of the module-level gap it is in. The
  // last few are kept until the model is dropped.
  std::shared_ptr<const Body> BodyAt(std::string_view text, uint32_t offset) const;
  // The objects of the top-level declaration that holds an entry.
  std::shared_ptr<const Body> BodyOf(std::string_view text, int32_t entry) const;

  // The one resume point of the searches of this text: kept after a page
  // that ended before the last match, taken by the page that continues it.
  void KeepResume(SearchResume resume) const;
  bool ResumeAt(const std::string& criteria, int32_t mark, SearchResume* resume) const;

  // What the outline holds in memory, bodies aside.
  size_t HeldBytes() const;

 private:
  friend class Parser;
  friend void ReadOutline(std::string_view text, ModuleModel* model);
  static std::string_view NameOf(const void* model, std::string_view text, uint32_t entry);
  // The top-level entry whose range begins last at or before offset, or 0.
  int32_t TopLevelBefore(uint32_t offset) const;
  int32_t TopLevelOf(int32_t entry) const;
  int32_t NextTopLevel(int32_t top) const;
  std::shared_ptr<const Body> Cached(int32_t key) const;
  std::shared_ptr<const Body> Keep(int32_t key, std::shared_ptr<const Body> body) const;
  std::shared_ptr<const Body> Make(std::string_view text, int32_t top, uint32_t offset) const;

  std::vector<Entry> m_entries;
  NameIndex m_moduleScope;
  Span m_dataList;
  Span m_routineList;
  Span m_endModule;
  int32_t m_firstData = -1;
  int32_t m_lastData = -1;
  int32_t m_firstRoutine = -1;
  int32_t m_lastRoutine = -1;
  ReadError m_error;

  // The last bodies read, by their top-level entry (or minus the entry
  // after their gap, minus one).
  static constexpr size_t kKeptBodies = 4;
  mutable std::mutex m_bodiesLock;
  mutable std::shared_ptr<const Body> m_bodies[kKeptBodies];
  mutable int32_t m_keys[kKeptBodies] = {0, 0, 0, 0};
  mutable size_t m_nextSlot = 0;

  mutable std::mutex m_resumeLock;
  mutable SearchResume m_resume;
};

// Line and column (from 1 and 0) of an offset, counted in the text.
void LineAndColumn(std::string_view text, uint32_t offset, int32_t* line, int32_t* col);

}  // namespace model
}  // namespace vc
