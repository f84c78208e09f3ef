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

bool ToBstr(const std::string& text, CBstr& out) {
  const Utf16String wide = FromUtf8(text);
  return out.Assign(wide.data(), static_cast<UINT>(wide.size()));
}

Status NoMemory() { return {Outcome::Failed, E_OUTOFMEMORY, "out of memory"}; }

Status Lacks(const char* face) {
  return {Outcome::Nothing, E_NOINTERFACE, std::string("this coclass answers no ") + face};
}

}  // namespace

Status ModuleHandle::EndBatch(const ControllerCall& call, ULONG& cc) {
  IRobKorvoText* text = m_session.Text();
  return call.Async(
      "GetChangeCount", [&](RobInParams* rip) { return text->GetChangeCount(rip, &cc); },
      [&](VARIANT* answer) { return text->UnpackChangeCount(answer, &cc); });
}

Status ModuleHandle::ObjectAt(const ControllerCall& call, ControllerPosition pos, RobObjectDestination2 dest,
                              ControllerRange& range, std::string* dataType) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  CRecord<RobObject3> object;
  ULONG cc = 0;
  const Status status = call.Async(
      "GetObject3", [&](RobInParams* rip) { return m_object->GetObject3(rip, ToRobPos(pos), dest, object.Get(), &cc); },
      [&](VARIANT* answer) { return m_object->UnpackObject3(answer, object.Get(), &cc); });
  if (!status.Ok()) return NothingWhereRefused(status);
  range = FromRobRange(object->range);
  if (dataType != nullptr) *dataType = object->dattyp == nullptr ? std::string() : ToUtf8(object->dattyp);
  if (object->type == RobObjectType_NoObject || range.IsNone()) return {Outcome::Nothing, S_OK, "no object there"};
  return status;
}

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
  if (status.Ok() && symbol.symbolURL == nullptr) return {Outcome::Nothing, S_OK, "no symbol there"};
  return NothingWhereRefused(status);
}

Status ModuleHandle::Declaration(const ControllerCall& call, const std::string& url, ControllerRange& range) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  CBstr symbol;
  if (!ToBstr(url, symbol)) return NoMemory();
  RobPosExt decl{}, value{};
  ULONG cc = 0;
  const Status status = call.Async(
      "GetSymbolDeclaration",
      [&](RobInParams* rip) { return m_object->GetSymbolDeclaration(rip, symbol.Get(), &decl, &value, &cc); },
      [&](VARIANT* answer) { return m_object->UnpackSymbolDeclaration(answer, &decl, &value, &cc); });
  if (!status.Ok()) return NothingWhereRefused(status);
  range = FromRobRange(decl);
  return range.IsNone() ? Status{Outcome::Nothing, S_OK, "no declaration range"} : status;
}

Status ModuleHandle::Parameters(const ControllerCall& call, const std::string& routineUrl,
                                std::vector<std::string>& labels) {
  if (!m_info) return Lacks("IRobKorvoSymbolInfo");
  CBstr url;
  if (!ToBstr(routineUrl, url)) return NoMemory();
  return NothingWhereRefused(EachPage(call, "GetRoutineParameters", [&](RobRetrievalParams& params) {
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

Status ModuleHandle::OwnersParameters(const ControllerCall& call, const std::string& routineUrl,
                                      std::vector<std::string>& labels) {
  const std::optional<std::string> owner = OwnerModule(routineUrl);
  if (!owner || *owner == m_url) return Parameters(call, routineUrl, labels);
  const std::shared_ptr<ModuleHandle> declaring = m_link.Module(*owner);
  if (!declaring->Bound()) return NothingWhereRefused(declaring->BindStatus());
  return declaring->Parameters(declaring->Call(call.Cancel()), routineUrl, labels);
}

Status ModuleHandle::ObjectList(const ControllerCall& call, const std::string& url, RobObjectListType type,
                                ControllerRange& range) {
  if (!m_object) return Lacks("IRobKorvoObject3");
  CBstr symbol;
  if (!ToBstr(url, symbol)) return NoMemory();
  RobPosExt all{}, first{}, last{};
  ULONG cc = 0;
  const Status status = call.Async(
      "GetObjectListExt2",
      [&](RobInParams* rip) { return m_object->GetObjectListExt2(rip, symbol.Get(), type, &all, &first, &last, &cc); },
      [&](VARIANT* answer) { return m_object->UnpackObjectListExt2(answer, &all, &first, &last, &cc); });
  range = FromRobRange(all);
  return status;
}

Status ModuleHandle::OutlineAt(const ControllerCall& call, ULONG& cc) {
  if (m_outline.held && m_outline.cc == cc) return Status();
  Outline outline;
  Status status = ObjectAt(call, {1, 0}, RobObjectDestination2_Inner, outline.module);
  if (status.outcome != Outcome::Ok && status.outcome != Outcome::Nothing) return status;
  std::vector<std::string> urls;
  if (m_search) {
    CBstr block, none;
    if (!ToBstr(m_url, block) || !none.Assign(OLESTR(""), 0)) return NoMemory();
    RobSymbolSearchProperties props{};
    props.searchMethod = RobSymbolSearchMethod_Block;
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
        if (s.symbolURL != nullptr) urls.push_back(ToUtf8(s.symbolURL));
      });
      return FAILED(hr) ? Status{Outcome::Failed, hr, "reading the routines failed"} : page;
    });
    status = NothingWhereRefused(status);
    if (status.outcome != Outcome::Ok && status.outcome != Outcome::Nothing) return status;
  }
  for (const std::string& url : urls) {
    ControllerRange range;
    status = Declaration(call, url, range);
    if (status.Ok())
      outline.routines.push_back({url, range});
    else if (status.outcome != Outcome::Nothing)
      return status;
  }
  ULONG after = 0;
  status = EndBatch(call, after);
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
