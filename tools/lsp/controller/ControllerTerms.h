#pragma once
// What the controller layer answers, in the controller's own terms: lines
// from 1, columns in characters from 0 (-1 before a line's first character),
// ranges naming their first and last character, texts in UTF-16.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/com/Utf16.h"
#include "tools/lsp/text/Positions.h"

namespace lsp {

enum class Outcome {
  Ok,
  Nothing,    // the controller has nothing there: an empty answer, not an error
  Failed,     // a refusal or fault the user is told of
  Cancelled,  // the request was cancelled while it waited
  TimedOut,   // no answer within the deadline
};

struct Status {
  Outcome outcome = Outcome::Ok;
  HRESULT hr = S_OK;
  std::string text;  // the component's or the controller's error text, UTF-8
  bool Ok() const { return outcome == Outcome::Ok; }
};

struct TextRead {
  Status status;
  Utf16String text;
  ULONG cc = 0;
};

struct CountRead {
  Status status;
  ULONG cc = 0;
};

enum class EditMode { Replace, InsertBefore, InsertAfter };
enum class EditForce { Try, Force };

// Replace names the characters replaced; an insertion names its point in
// first (InsertBefore at the module's end point appends).
struct Edit {
  EditMode mode = EditMode::Replace;
  ControllerRange range;
  Utf16String text;
};

struct EditResult {
  Status status;
  ULONG cc = 0;
  Utf16String newModuleName;  // set when the controller renamed the module
};

// Every query result carries the module's change count read after its
// batch: answers describe the text of that count only.
struct DefinitionResult {
  Status status;
  std::optional<std::string> moduleUrl;  // the owner module; none: nothing to go to
  ControllerRange range;
  ULONG cc = 0;       // this module's count after the batch
  ULONG ownerCc = 0;  // the owner module's count after the batch
};

struct HoverResult {
  Status status;
  bool found = false;
  std::string declaration;  // "PERS num partsDone", "PROC LayPart(num index)"
  std::string url;
  std::string kind;     // "persistent", "procedure", ...
  std::string storage;  // "loaded", "installed", "built-in"; empty when unknown
  std::vector<LONG> dimensions;
  std::optional<std::string> value;      // the initial value, data of this module only
  std::optional<std::string> signature;  // routines: "LayPart(num index)"
  ControllerRange range;                 // the object at the position
  ULONG cc = 0;
};

struct SignatureResult {
  Status status;
  bool found = false;
  Utf16String label;  // "Lift(pose p, num height)"
  // Each parameter's place in the label, [begin, end) in UTF-16 units.
  std::vector<std::pair<size_t, size_t>> parameters;
  std::optional<size_t> active;
  ULONG cc = 0;
};

struct RangesResult {
  Status status;
  std::vector<ControllerRange> ranges;  // selection: innermost first; folding: in text order
  ULONG cc = 0;
};

struct ReadabilityResult {
  Status status;
  bool reads = true;
  ControllerPosition where;  // where it stops reading
  std::string message;       // what the controller expected there
  ULONG cc = 0;
};

}  // namespace lsp
