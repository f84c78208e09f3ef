#pragma once
// One module of the controller as the language server uses it: one helper
// object bound to the module's URL, its text operations, and the queries the
// editor features ask, all answered in controller terms. Every query batch
// ends with one change-count read, carried in the result: an answer
// describes the text of that count only. Where the controller has nothing,
// a query answers empty with Outcome::Nothing and the controller's text.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "RobKorvoModule.h"
#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "base/com/Record.h"
#include "base/records/RecordOwners.h"
#include "tools/client/Session.h"
#include "tools/lsp/controller/CallBatch.h"
#include "tools/lsp/controller/ControllerCall.h"
#include "tools/lsp/controller/ControllerTerms.h"

namespace lsp {

class ControllerLink;

class ModuleHandle {
 public:
  ModuleHandle(ControllerLink& link, std::string url);
  ModuleHandle(const ModuleHandle&) = delete;
  ModuleHandle& operator=(const ModuleHandle&) = delete;

  // Creates the helper and binds it (Init); BindStatus says why not.
  bool Bind();
  bool Bound() const { return m_bound; }
  const Status& BindStatus() const { return m_bindStatus; }
  const std::string& Url() const { return m_url; }

  // The text and its change count in one answer (synchronous only).
  TextRead ReadText();
  CountRead ChangeCount(const CancelFlag* cancel = nullptr);
  // One edit; a refusal is Failed with the controller's text.
  EditResult ApplyEdit(const Edit& edit, EditForce force, const CancelFlag* cancel = nullptr);
  // The whole text (synchronous only).
  EditResult SetText(const Utf16String& text);

  // The declaration of the symbol at pos, in its owner module's text.
  DefinitionResult Definition(ControllerPosition pos, const CancelFlag* cancel = nullptr);
  HoverResult Hover(ControllerPosition pos, const CancelFlag* cancel = nullptr);
  SignatureResult Signature(ControllerPosition pos, const CancelFlag* cancel = nullptr);
  // The ranges around pos, innermost first, each strictly inside the next.
  RangesResult SelectionRanges(ControllerPosition pos, const CancelFlag* cancel = nullptr);
  // Routines, the module's data declarations, each routine's statements.
  RangesResult FoldingRanges(const CancelFlag* cancel = nullptr);
  // Whether the whole module reads, and where it stops if not.
  ReadabilityResult Readability(const CancelFlag* cancel = nullptr);

 private:
  struct Routine {
    std::string url;
    ControllerRange range;
  };
  struct Outline {
    bool held = false;
    ULONG cc = 0;
    ControllerRange module;
    std::vector<Routine> routines;  // in text order
  };

  // What one call of a batch unpacks into; it lives until the batch ends.
  struct ObjectAnswer {
    CRecord<RobObject3> object;
    ULONG cc = 0;
  };
  struct DeclarationAnswer {
    CBstr symbol;
    RobPosExt decl{}, value{};
    ULONG cc = 0;
  };
  struct ListAnswer {
    CBstr symbol;
    RobPosExt all{}, first{}, last{};
    ULONG cc = 0;
  };

  ControllerCall Call(const CancelFlag* cancel) const;
  Status NotBound() const;
  // True, with the result's status saying why, when the helper is not bound.
  template <class Result>
  bool Unbound(Result& result) const {
    if (m_bound) return false;
    result.status = NotBound();
    return true;
  }
  // Ends a batch: the count after it, or the count read's failure.
  Status EndBatch(const ControllerCall& call, ULONG& cc);
  size_t AddCount(CallBatch& batch, ULONG& cc);
  Status ObjectAt(const ControllerCall& call, ControllerPosition pos, RobObjectDestination2 dest,
                  ControllerRange& range, std::string* dataType = nullptr);
  // The object lookup as one call of a batch (the helper has the family),
  // and what its answer says.
  size_t AddObject(CallBatch& batch, ControllerPosition pos, RobObjectDestination2 dest, ObjectAnswer& answer);
  static Status ObjectRange(const Status& status, const ObjectAnswer& answer, ControllerRange& range,
                            std::string* dataType);
  Status SymbolAt(const ControllerCall& call, ControllerPosition pos, bool routine, RobSymbol& symbol);
  Status Declaration(const ControllerCall& call, const std::string& url, ControllerRange& range);
  // Nullopt when the URL did not fit in memory.
  std::optional<size_t> AddDeclaration(CallBatch& batch, const std::string& url, DeclarationAnswer& answer);
  static Status DeclarationRange(const Status& status, const DeclarationAnswer& answer, ControllerRange& range);
  Status Parameters(const ControllerCall& call, const std::string& routineUrl, std::vector<std::string>& labels);
  // The same, asked of the module that declares the routine: a controller
  // lists only its own module's routines and the built-ins.
  Status OwnersParameters(const ControllerCall& call, const std::string& routineUrl, std::vector<std::string>& labels);
  Status ObjectList(const ControllerCall& call, const std::string& url, RobObjectListType type, ControllerRange& range);
  std::optional<size_t> AddObjectList(CallBatch& batch, const std::string& url, RobObjectListType type,
                                      ListAnswer& answer);
  // The module's range and its routines, read again when the count moved.
  // cc is the batch's count, and becomes the count read after the outline.
  Status OutlineAt(const ControllerCall& call, ULONG& cc);

  ControllerLink& m_link;
  std::string m_url;
  bool m_bound = false;
  Status m_bindStatus;
  CSession m_session;
  ComPtr<IRobHelperBase> m_helper;
  ComPtr<IRobKorvoObject3> m_object;
  ComPtr<IRobKorvoSymbolInfo> m_info;
  ComPtr<IRobKorvoSymbolSearch> m_search;
  Outline m_outline;
};

}  // namespace lsp
