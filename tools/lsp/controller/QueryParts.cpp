// The calls the queries are made of, each one component operation.
#include <windows.h>
#include <oleauto.h>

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

// False means the BSTR could not be assigned; callers report that as out of memory.
bool ToBstr(const std::string& text, CBstr& out) {
  const Utf16String wide = FromUtf8(text);
  return out.Assign(wide.data(), static_cast<UINT>(wide.size()));
}

Status NoMemory() { return {Outcome::Failed, E_OUTOFMEMORY, "out of memory"}; }

// The outcome is Nothing, not Failed, so a missing interface doesn't end a larger query: OutlineAt
// goes on without a module range when ObjectAt answers this.
Status Lacks(const char* face) {
  return {Outcome::Nothing, E_NOINTERFACE, std::string("this coclass answers no ") + face};
}

}  // namespace

// A batch holding the count alone, for queries that have no other calls to send along with it.
Status ModuleHandle::EndBatch(const ControllerCall& call, ULONG& cc) {
  CallBatch batch(call);
  const size_t counted = AddCount(batch, cc);
  batch.Finish();
  return batch.At(counted);
}

// Returns the index to pass to batch.At() after Finish(). The answer is unpacked straight into cc,
// so the caller's variable has to outlive the batch.
size_t ModuleHandle::AddCount(CallBatch& batch, ULONG& cc) {
  IRobKorvoText* text = m_session.Text();
  return batch.Add(
      "GetChangeCount", [&](RobInParams* rip) { return text->GetChangeCount(rip, &cc); },
      [text, &cc](VARIANT* answer) { return text->UnpackChangeCount(answer, &cc); });
}

// The single-call form of AddObject and ObjectRange; SelectionRanges uses those two directly to
// put several lookups into one batch.
Status ModuleHandle::ObjectAt(const ControllerCall& call, ControllerPosition pos, RobObjectDestination2 dest,
                              ControllerRange& range, std::string* dataType) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  CallBatch batch(call);
  ObjectAnswer answer;
  const size_t asked = AddObject(batch, pos, dest, answer);
  batch.Finish();
  return ObjectRange(batch.At(asked), answer, range, dataType);
}

// m_object must be set: it is not tested here, so ObjectAt and SelectionRanges test it before they
// call.
size_t ModuleHandle::AddObject(CallBatch& batch, ControllerPosition pos, RobObjectDestination2 dest,
                               ObjectAnswer& answer) {
  IRobKorvoObject3* object = m_object.Get();
  return batch.Add(
      "GetObject3",
      [&](RobInParams* rip) { return object->GetObject3(rip, ToRobPos(pos), dest, answer.object.Get(), &answer.cc); },
      [object, &answer](VARIANT* v) { return object->UnpackObject3(v, answer.object.Get(), &answer.cc); });
}

// Turns a finished lookup into a range. On a bad status range and dataType are left untouched; a
// successful call that found no object still writes both before it answers Nothing, so callers
// should use them only on Ok. Pass a null dataType when the type isn't wanted.
Status ModuleHandle::ObjectRange(const Status& status, const ObjectAnswer& answer, ControllerRange& range,
                                 std::string* dataType) {
  if (!status.Ok()) return NothingWhereRefused(status);
  const RobObject3& object = *answer.object.Get();
  range = FromRobRange(object.range);
  if (dataType != nullptr) *dataType = object.dattyp == nullptr ? std::string() : ToUtf8(object.dattyp);
  if (object.type == RobObjectType_NoObject || range.IsNone()) return {Outcome::Nothing, S_OK, "no object there"};
  return status;
}

// Asks for the routine at pos or for the symbol there, depending on the flag, and fills the
// caller's record.
Status ModuleHandle::SymbolAt(const ControllerCall& call, ControllerPosition pos, bool routine, RobSymbol& symbol) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  ULONG cc = 0;
  const RobPos at = ToRobPos(pos);
  const Status status =
      routine ? call.Async(
                    "GetRoutine", [&](RobInParams* rip) { return m_object->GetRoutine(rip, at, &symbol, &cc); },
                    [&](VARIANT* answer) { return m_object->UnpackRoutine(answer, &symbol, &cc); })
              : call.Async(
                    "GetSymbol", [&](RobInParams* rip) { return m_object->GetSymbol(rip, at, &symbol, &cc); },
                    [&](VARIANT* answer) { return m_object->UnpackSymbol(answer, &symbol, &cc); });
  // A call can succeed without finding a symbol; a null symbolURL is how that shows, and it
  // becomes Nothing here.
  if (status.Ok() && symbol.symbolURL == nullptr) return {Outcome::Nothing, S_OK, "no symbol there"};
  return NothingWhereRefused(status);
}

Status ModuleHandle::Declaration(const ControllerCall& call, const std::string& url, ControllerRange& range) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  CallBatch batch(call);
  DeclarationAnswer answer;
  const std::optional<size_t> asked = AddDeclaration(batch, url, answer);
  if (!asked) return NoMemory();
  batch.Finish();
  return DeclarationRange(batch.At(*asked), answer, range);
}

// The BSTR is kept in answer rather than in a local, so it lives as long as the slot the call is
// unpacked into. No index is returned when the URL could not be converted, and then nothing was
// added to the batch. Like AddObject, this needs m_object to be set.
std::optional<size_t> ModuleHandle::AddDeclaration(CallBatch& batch, const std::string& url,
                                                   DeclarationAnswer& answer) {
  if (!ToBstr(url, answer.symbol)) return std::nullopt;
  IRobKorvoObject3* object = m_object.Get();
  return batch.Add(
      "GetSymbolDeclaration",
      [&](RobInParams* rip) {
        return object->GetSymbolDeclaration(rip, answer.symbol.Get(), &answer.decl, &answer.value, &answer.cc);
      },
      [object, &answer](VARIANT* v) {
        return object->UnpackSymbolDeclaration(v, &answer.decl, &answer.value, &answer.cc);
      });
}

Status ModuleHandle::DeclarationRange(const Status& status, const DeclarationAnswer& answer, ControllerRange& range) {
  if (!status.Ok()) return NothingWhereRefused(status);
  range = FromRobRange(answer.decl);
  // An Ok status therefore guarantees a usable range, which OutlineAt relies on when it stores
  // routines.
  return range.IsNone() ? Status{Outcome::Nothing, S_OK, "no declaration range"} : status;
}

// Labels are appended page by page and never cleared here, so after a failure on a later page
// those of the earlier pages are still in the vector.
Status ModuleHandle::Parameters(const ControllerCall& call, const std::string& routineUrl,
                                std::vector<std::string>& labels) {
  if (!m_info) return Lacks("IRobKorvoSymbolInfo");
  CBstr url;
  if (!ToBstr(routineUrl, url)) return NoMemory();
  return NothingWhereRefused(EachPage(call, "GetRoutineParameters", [&](RobRetrievalParams& params) {
    // The enumerator and the count are new for each page; only params, with its mark, carries over
    // from one page to the next.
    ComPtr<IEnumRobSymbol> symbols;
    ULONG cc = 0;
    Status status = call.Async(
        "GetRoutineParameters",
        [&](RobInParams* rip) { return m_info->GetRoutineParameters(rip, url.Get(), &params, symbols.Out(), &cc); },
        [&](VARIANT* answer) { return m_info->UnpackRoutineParameters(answer, &params, symbols.Out(), &cc); });
    if (!status.Ok()) return status;
    const HRESULT hr =
        EachElement<RobSymbol>(symbols.Get(), [&](const RobSymbol& p) { labels.push_back(ParameterLabel(p)); });
    return FAILED(hr) ? Status{Outcome::Failed, hr, "reading the parameters failed"} : status;
  }));
}

// Sends the question to the module that declares the routine. For /C/KORVO/T/M/f the owner is
// /C/KORVO/T/M; if that isn't m_url, its own handle is asked. A URL without an owner, such as a
// built-in's, is asked through this module.
Status ModuleHandle::OwnersParameters(const ControllerCall& call, const std::string& routineUrl,
                                      std::vector<std::string>& labels) {
  const std::optional<std::string> owner = OwnerModule(routineUrl);
  if (!owner || *owner == m_url) return Parameters(call, routineUrl, labels);
  const std::shared_ptr<ModuleHandle> declaring = m_link.Module(*owner);
  if (!declaring->Bound()) return NothingWhereRefused(declaring->BindStatus());
  // The other module needs a call object of its own, but it is given the same cancel flag, so
  // cancelling the request reaches it too.
  return declaring->Parameters(declaring->Call(call.Cancel()), routineUrl, labels);
}

// The status is returned as it came, without NothingWhereRefused, because Readability has to see
// the original code and text first. range is written whatever the status, so it means something
// only on Ok.
Status ModuleHandle::ObjectList(const ControllerCall& call, const std::string& url, RobObjectListType type,
                                ControllerRange& range) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  CallBatch batch(call);
  ListAnswer answer;
  const std::optional<size_t> asked = AddObjectList(batch, url, type, answer);
  if (!asked) return NoMemory();
  batch.Finish();
  range = FromRobRange(answer.all);
  return batch.At(*asked);
}

// The answer has room for the first and last element too, but ObjectList and FoldingRanges read
// only the range of the whole list.
std::optional<size_t> ModuleHandle::AddObjectList(CallBatch& batch, const std::string& url, RobObjectListType type,
                                                  ListAnswer& answer) {
  if (!ToBstr(url, answer.symbol)) return std::nullopt;
  IRobKorvoObject3* object = m_object.Get();
  return batch.Add(
      "GetObjectListExt2",
      [&](RobInParams* rip) {
        return object->GetObjectListExt2(rip, answer.symbol.Get(), type, &answer.all, &answer.first, &answer.last,
                                         &answer.cc);
      },
      [object, &answer](VARIANT* v) {
        return object->UnpackObjectListExt2(v, &answer.all, &answer.first, &answer.last, &answer.cc);
      });
}

// Brings m_outline up to date in three steps: the module's range, the URLs of its routines, then
// their declaration ranges. cc goes in as the count the caller has just read and comes out as the
// count read last.
Status ModuleHandle::OutlineAt(const ControllerCall& call, ULONG& cc) {
  // While the count is unchanged the outline is reused and no call is made.
  if (m_outline.held && m_outline.cc == cc) return Status();
  // Built in a local, so an early return on failure leaves m_outline as it was.
  Outline outline;
  Status status = ObjectAt(call, {1, 0}, RobObjectDestination2_Inner, outline.module);
  if (status.outcome != Outcome::Ok && status.outcome != Outcome::Nothing) return status;
  std::vector<std::string> urls;
  if (m_search) {
    CBstr block, none;
    if (!ToBstr(m_url, block) || !none.Assign(OLESTR(""), 0)) return NoMemory();
    RobSymbolSearchProperties props{};
    props.searchMethod = RobSymbolSearchMethod_Block;
    // props only borrows the pointer, so block must live until the last page has been read.
    props.blockURL = block.Get();
    props.output = RobSymbolSearchOutput_URL;
    status = EachPage(call, "SearchSymbols", [&](RobRetrievalParams& params) {
      ComPtr<IEnumRobSymbol> symbols;
      ULONG count = 0;
      Status page = call.Async(
          "SearchSymbols",
          [&](RobInParams* rip) {
            return m_search->SearchSymbols(rip, props, none.Get(), RobSymbolType_Routine, none.Get(), &params,
                                           symbols.Out(), &count);
          },
          [&](VARIANT* answer) { return m_search->UnpackSearchSymbols(answer, &params, symbols.Out(), &count); });
      if (!page.Ok()) return page;
      const HRESULT hr = EachElement<RobSymbol>(symbols.Get(), [&](const RobSymbol& s) {
        // Only the URL is taken from each record. The declaration ranges need a call of their own
        // per routine, made below in one batch.
        if (s.symbolURL != nullptr) urls.push_back(ToUtf8(s.symbolURL));
      });
      return FAILED(hr) ? Status{Outcome::Failed, hr, "reading the routines failed"} : page;
    });
    status = NothingWhereRefused(status);
    if (status.outcome != Outcome::Ok && status.outcome != Outcome::Nothing) return status;
  }
  // The declarations and the count after them in one batch.
  CallBatch batch(call);
  // Sized once, before the first call is added: the callbacks hold references to the elements, and
  // growing the vector would move them.
  std::vector<DeclarationAnswer> answers(m_object ? urls.size() : 0);
  std::vector<size_t> asked;
  for (size_t i = 0; i < answers.size(); ++i) {
    const std::optional<size_t> added = AddDeclaration(batch, urls[i], answers[i]);
    if (!added) return NoMemory();
    asked.push_back(*added);
  }
  ULONG after = 0;
  const size_t counted = AddCount(batch, after);
  batch.Finish();
  // A routine without a declaration range is left out of the outline, while any other bad status
  // gives up the whole read.
  for (size_t i = 0; i < asked.size(); ++i) {
    ControllerRange range;
    status = DeclarationRange(batch.At(asked[i]), answers[i], range);
    if (status.Ok())
      outline.routines.push_back({urls[i], range});
    else if (status.outcome != Outcome::Nothing)
      return status;
  }
  status = batch.At(counted);
  if (!status.Ok()) return status;
  // Held only when nothing changed while it was read.
  if (after == cc) {
    outline.held = true;
    outline.cc = after;
    m_outline = std::move(outline);
  }
  cc = after;
  return Status();
}

}  // namespace lsp
