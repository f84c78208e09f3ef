// Definition, hover and signature: what the symbol or the call at a position
// is, asked of the controller about the text it holds.
#include <windows.h>
#include <oleauto.h>

#include <algorithm>

#include "base/com/Bstr.h"
#include "base/com/Record.h"
#include "connection/common/Utf8.h"
#include "tools/lsp/controller/ControllerLink.h"
#include "tools/lsp/controller/ModuleHandle.h"
#include "tools/lsp/controller/QueryParts.h"
#include "tools/lsp/controller/RecordConversions.h"
#include "tools/lsp/controller/SymbolWords.h"

namespace lsp {

namespace {

// "pose p" and "num height" give "pose p, num height"; an empty list gives an empty string, so a
// routine without parameters shows as "Name()".
std::string Joined(const std::vector<std::string>& labels) {
  std::string out;
  for (const std::string& label : labels) out += (out.empty() ? "" : ", ") + label;
  return out;
}

// A status that ends a query early: the first failure, or Nothing.
bool Stops(const Status& status) { return !status.Ok(); }

}  // namespace

// Works in two modules: the symbol is looked up here, its declaration in the module that owns it.
// Each side's change count is read after its own lookup, so the caller can tell which text the
// position and the range belong to.
DefinitionResult ModuleHandle::Definition(ControllerPosition pos, const CancelFlag* cancel) {
  DefinitionResult result;
  if (Unbound(result)) return result;
  const ControllerCall call = Call(cancel);
  CRecord<RobSymbol> symbol;
  Status status = SymbolAt(call, pos, false, *symbol.Get());
  std::optional<std::string> owner;
  if (status.Ok()) {
    owner = OwnerModule(ToUtf8(symbol->symbolURL));
    if (!owner) status = {Outcome::Nothing, S_OK, ToUtf8(symbol->symbolURL) + " is declared in no module"};
  }
  if (status.Ok()) {
    std::shared_ptr<ModuleHandle> other;
    ModuleHandle* declaring = this;
    if (*owner != m_url) {
      // The local shared pointer keeps the other module's handle alive until its count is read,
      // even if the link evicts it.
      other = m_link.Module(*owner);
      declaring = other.get();
    }
    if (!declaring->Bound()) {
      status = declaring->BindStatus();
    } else {
      // The call is made from the declaring handle, so error texts come from the helper that was
      // asked; the cancel flag is the same one.
      const ControllerCall there = declaring->Call(cancel);
      status = declaring->Declaration(there, ToUtf8(symbol->symbolURL), result.range);
      if (status.Ok()) {
        result.moduleUrl = owner;
        const Status counted = declaring->EndBatch(there, result.ownerCc);
        if (!counted.Ok()) status = counted;
      }
    }
  }
  // The count is read after an empty or failed lookup too, but a failure of the lookup takes
  // precedence over one of the count.
  const Status counted = EndBatch(call, result.cc);
  result.status = Stops(status) ? status : counted;
  // A target found before a count read failed is withdrawn, so moduleUrl is set only with an Ok
  // status.
  if (!result.status.Ok()) result.moduleUrl.reset();
  // For a symbol declared here the count was read twice; both fields take the later one so that
  // they agree.
  if (result.moduleUrl && *result.moduleUrl == m_url) result.ownerCc = result.cc;
  return result;
}

HoverResult ModuleHandle::Hover(ControllerPosition pos, const CancelFlag* cancel) {
  HoverResult result;
  if (Unbound(result)) return result;
  const ControllerCall call = Call(cancel);
  CRecord<RobSymbol> symbol;
  Status status = SymbolAt(call, pos, false, *symbol.Get());
  if (status.Ok()) {
    const Status object = ObjectAt(call, pos, RobObjectDestination2_Inner, result.range);
    // Nothing at the inner object is tolerated: the hover goes on with the range it has. Other
    // failures end the lookup.
    if (object.outcome != Outcome::Ok && object.outcome != Outcome::Nothing) status = object;
  }
  if (status.Ok()) {
    const SymbolWords words = WordsOf(*symbol.Get());
    result.url = ToUtf8(symbol->symbolURL);
    result.kind = words.kind;
    result.storage = words.storage;
    result.dimensions = words.dimensions;
    std::optional<std::string> parameters;
    // Parameters are extra detail. If the list is refused, the hover goes on without a signature;
    // only a cancel or timeout ends it. Traps are not asked at all.
    if (words.routine && symbol->props.type != RobSymbolType_Trap) {
      std::vector<std::string> labels;
      const Status listed = OwnersParameters(call, result.url, labels);
      if (Interrupts(listed)) status = listed;
      if (listed.Ok()) {
        parameters = Joined(labels);
        result.signature = ToUtf8(symbol->name) + "(" + *parameters + ")";
      }
    }
    // The initial value is asked only for data without dimensions that this module declares. A URL
    // with no owner module yields an empty optional, which never equals m_url, so it is skipped
    // too.
    if (status.Ok() && words.data && words.dimensions.empty() && OwnerModule(result.url) == m_url) {
      CBstr url, index;
      CRecord<RobInitValue> value;
      ULONG cc = 0;
      const Utf16String wide = FromUtf8(result.url);
      if (!url.Assign(wide.data(), static_cast<UINT>(wide.size())) || !index.Assign(OLESTR(""), 0)) {
        status = {Outcome::Failed, E_OUTOFMEMORY, "out of memory"};
      } else {
        IRobKorvoText* text = m_session.Text();
        const Status read = call.Async(
            "GetInitialValue",
            [&](RobInParams* rip) { return text->GetInitialValue(rip, url.Get(), index.Get(), value.Get(), &cc); },
            [&](VARIANT* answer) { return text->UnpackInitialValue(answer, value.Get(), &cc); });
        // A successful read can still carry a null value, so the pointer is checked before it is
        // converted. A refused read just leaves the value unset.
        if (read.Ok() && value->value != nullptr) result.value = ToUtf8(value->value);
        if (Interrupts(read)) status = read;
      }
    }
    result.declaration = DeclarationLine(*symbol.Get(), words, parameters);
    result.found = status.Ok();
  }
  const Status counted = EndBatch(call, result.cc);
  result.status = Stops(status) ? status : counted;
  return result;
}

// Builds the label from the routine's parameters first, then uses the arguments already written in
// the call to choose the active one. The second part may be refused without losing the label.
SignatureResult ModuleHandle::Signature(ControllerPosition pos, const CancelFlag* cancel) {
  SignatureResult result;
  if (Unbound(result)) return result;
  const ControllerCall call = Call(cancel);
  CRecord<RobSymbol> routine;
  Status status = SymbolAt(call, pos, true, *routine.Get());
  std::vector<std::string> labels;
  if (status.Ok()) status = OwnersParameters(call, ToUtf8(routine->symbolURL), labels);
  if (status.Ok()) {
    result.label = BstrView(routine->name);
    result.label += u'(';
    for (const std::string& label : labels) {
      if (!result.parameters.empty()) result.label += OLESTR(", ");
      // The start is taken after the separator, so the comma belongs to no parameter. In
      // "Lift(pose p, num height)" the first spans [5, 11) and the second [13, 23).
      const size_t begin = result.label.size();
      result.label += FromUtf8(label);
      result.parameters.emplace_back(begin, result.label.size());
    }
    result.label += u')';
    result.found = true;
    // The active parameter: the first argument not wholly before pos; past
    // them all, the next parameter.
    std::vector<ControllerRange> arguments;
    const Status listed = EachPage(call, "GetRoutineArguments2", [&](RobRetrievalParams& params) {
      // The enumerator is new for each page, while arguments lives outside the callback and
      // collects all pages.
      ComPtr<IEnumRobArgument2> elements;
      ULONG cc = 0;
      const RobPos at = ToRobPos(pos);
      Status page = call.Async(
          "GetRoutineArguments2",
          [&](RobInParams* rip) { return m_object->GetRoutineArguments2(rip, at, &params, elements.Out(), &cc); },
          [&](VARIANT* answer) { return m_object->UnpackRoutineArguments2(answer, &params, elements.Out(), &cc); });
      if (!page.Ok()) return page;
      const HRESULT hr = EachElement<RobArgument2>(
          elements.Get(), [&](const RobArgument2& a) { arguments.push_back(FromRobRange(a.range)); });
      return FAILED(hr) ? Status{Outcome::Failed, hr, "reading the arguments failed"} : page;
    });
    if (Interrupts(listed)) status = listed;
    // The check for labels matters: with none, size() - 1 below would wrap around to a huge index.
    if (listed.Ok() && !labels.empty()) {
      // Starts at the argument count, the value kept when pos is past them all. With arguments
      // ending at columns 9 and 14 of one line, column 12 gives 1 and column 20 gives 2. The min
      // below then limits it to the last parameter, so 2 becomes 1 for a routine with two.
      size_t active = arguments.size();
      for (size_t i = 0; i < arguments.size(); ++i) {
        if (pos <= arguments[i].last) {
          active = i;
          break;
        }
      }
      result.active = std::min(active, labels.size() - 1);
    }
  }
  const Status counted = EndBatch(call, result.cc);
  result.status = Stops(status) ? status : counted;
  // A label may already be built when a later step fails, so found is cleared to match the status.
  if (!result.status.Ok()) result.found = false;
  return result;
}

}  // namespace lsp
