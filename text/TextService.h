/*
 * Declares the COM-facing class through which a client reads and changes a module's text. A
 * request that returns values mostly has an Unpack partner taking the answer as a VARIANT: the
 * range and SetText requests pass their own answer to it, and a client can call it with an answer
 * kept from an asynchronous call. Change counts come back through pCC, which the range and
 * whole-text requests preset to kNoChangeCount. The binding given to the constructor supplies
 * class version, message limit and file access to these requests.
 */
#pragma once
// CRobTextService: the module and its whole text, IRobKorvoModule and
// IRobKorvoText2. Init binds the helper; the other operations read and change
// the module's text on the controller. Each operation's argument writer and
// answer reader are plain functions declared beside it (text/*.h).
#include <windows.h>

#include "RobKorvoModule.h"
#include "core/Family.h"

// Serves as a base: constructor and destructor are protected, so an object exists only as part of
// a derived class, which also provides the binding.
class CRobTextService : public CRobFamily, public IRobKorvoModule, public IRobKorvoText2 {
 public:
  // IRobKorvoModule
  HRESULT STDMETHODCALLTYPE Init(BSTR URL) override;
  HRESULT STDMETHODCALLTYPE GetModuleAttributes(RobInParams* pRip, ULONG* attributes) override;
  HRESULT STDMETHODCALLTYPE UnpackModuleAttributes(VARIANT* var, ULONG* attributes) override;
  // IRobKorvoText
  HRESULT STDMETHODCALLTYPE GetTextExt(RobInParams* pRip, ULONG* pNumLines, ULONG* pNumColumns, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackTextExt(VARIANT* var, ULONG* pNumLines, ULONG* pNumColumns, ULONG* pCC) override;
  // text needs no terminator when it holds text_len characters; a null before that ends it early.
  // The size check counts text_len in full either way.
  HRESULT STDMETHODCALLTYPE SetTextRange(RobInParams* pRip, RobReplaceMode repMode, RobPosExt range, ULONG text_len,
                                         unsigned short* text, RobQueryMode queryMode, BSTR* pNewModuleName,
                                         ULONG* pCC) override;
  // SetTextRange ends here with its own answer, so a change to this decoding affects synchronous
  // and separately unpacked calls alike.
  HRESULT STDMETHODCALLTYPE UnpackSetTextRange(VARIANT* var, BSTR* pModuleName, ULONG* pCC) override;
  // pRange must be set before the call, since it is sent, and is replaced by the range in the
  // answer.
  HRESULT STDMETHODCALLTYPE GetTextRange(RobInParams* pRip, RobPosExt* pRange, RobRetrievalStatus* pStatus, BSTR* pText,
                                         ULONG* pCC) override;
  // Needs nothing from the request but its answer. pRange is output here, unlike in GetTextRange,
  // where it is also input.
  HRESULT STDMETHODCALLTYPE UnpackGetTextRange(VARIANT* var, RobPosExt* pRange, RobRetrievalStatus* pStatus,
                                               BSTR* pText, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SearchText(RobInParams* pRip, RobPos searchStart, BSTR text, RobPos* pResultStart,
                                       ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSearchText(VARIANT* var, RobPos* pResultStart, ULONG* pCC) override;
  // There is no output parameter, and so no Unpack partner.
  HRESULT STDMETHODCALLTYPE CopyToBuffer(RobInParams* pRip, RobPosExt range) override;
  HRESULT STDMETHODCALLTYPE PasteFromBuffer(RobInParams* pRip, RobReplaceMode repMode, RobPosExt range,
                                            RobQueryMode queryMode, BSTR* pNewModuleName, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackPasteFromBuffer(VARIANT* var, BSTR* pModuleName, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE CopyFileToBuffer(RobInParams* pRip, BSTR filename) override;
  HRESULT STDMETHODCALLTYPE GetInitialValues(RobInParams* pRip, BSTR symbolURL, BSTR index, RobRetrievalParams* pRetPar,
                                             IEnumRobInitValue** ppEnumInitValues, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackInitialValues(VARIANT* var, RobRetrievalParams* pRetPar,
                                                IEnumRobInitValue** ppEnumInitValues, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetInitialValue(RobInParams* pRip, BSTR symbolURL, BSTR index, RobInitValue* pInitValue,
                                            ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackInitialValue(VARIANT* var, RobInitValue* pInitValue, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SetInitialValue(RobInParams* pRip, BSTR symbolURL, BSTR index, BSTR value,
                                            ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSetInitialValue(VARIANT* var, ULONG* pCC) override;
  // Refuses a null or empty text and an asynchronous call. A character above U+00FF also fails the
  // call, before the upload, so the request is not sent with part of the text.
  HRESULT STDMETHODCALLTYPE SetText(RobInParams* pRip, ULONG module_text_len, unsigned short* module_text,
                                    BSTR* pNewModuleName, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSetText(VARIANT* var, BSTR* pNewModuleName, ULONG* pCC) override;
  // Has no Unpack partner: the answer may merely name a controller file, which ReceiveText must
  // download and remove while the call is still in progress. An asynchronous call is refused for
  // that reason.
  HRESULT STDMETHODCALLTYPE GetText(RobInParams* pRip, BSTR* pText, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE GetChangeCount(RobInParams* pRip, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackChangeCount(VARIANT* var, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE SyncPers(RobInParams* pRip, ULONG* pCC) override;
  HRESULT STDMETHODCALLTYPE UnpackSyncPers(VARIANT* var, ULONG* pCC) override;
  // IRobKorvoText2
  HRESULT STDMETHODCALLTYPE GetSyncPersStatus(RobInParams* pRip, LONG* pSync) override;
  HRESULT STDMETHODCALLTYPE UnpackSyncPersStatus(VARIANT* var, LONG* pSync) override;

 protected:
  // Passes RobSource::KorvoModule along with the binding; ReceiveText gives the class's Source()
  // to the error reports it makes.
  explicit CRobTextService(CRobBinding& binding) : CRobFamily(binding, RobSource::KorvoModule) {}
  // Being protected, it keeps code outside the hierarchy from deleting an object through a
  // CRobTextService pointer.
  ~CRobTextService() = default;

 private:
  // The module-change answer shared by the text-changing requests.
  HRESULT UnpackModuleChange(VARIANT* var, BSTR* pNewModuleName, ULONG* pCC);
  // GetText's decode: the text in the answer, or downloaded from the file it names.
  HRESULT ReceiveText(CRequest& call, VARIANT* answer, BSTR* pText, ULONG* pCC);
};
