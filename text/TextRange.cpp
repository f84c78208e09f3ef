// Reading and replacing a range of the module text.
#include <cstdint>
#include <cstring>
#include <new>

#include "core/AnswerReaders.h"
#include "base/com/Bstr.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "core/UnpackCall.h"
#include "base/wire/Scanner.h"
#include "core/AnswerText.h"
#include "text/EditPlacement.h"
#include "text/ModuleChange.h"
#include "text/RequestSize.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
// Coclasses up to this one do not know "Before".
constexpr LONG kLastVersionWithoutBefore = 4;
}  // namespace

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::SetTextRange(RobInParams* pRip, RobReplaceMode repMode, RobPosExt range,
                                                            ULONG text_len, unsigned short* text,
                                                            RobQueryMode queryMode, BSTR* pNewModuleName, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pNewModuleName, pCC)) return call.Result();
  *pNewModuleName = nullptr;
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  const OLECHAR* query = QueryModeKeyword(queryMode);
  if (query == nullptr) {
    return call.Fail(E_INVALIDARG, __LINE__, OLESTR("SetTextRange. Invalid query mode %d"),
                     static_cast<LONG>(queryMode));
  }
  if (ReplaceModeKeyword(repMode) == nullptr) {
    return call.Fail(E_INVALIDARG, __LINE__, OLESTR("SetTextRange. Invalid replace mode %d"),
                     static_cast<LONG>(repMode));
  }
  const CEditPlacement place = PlaceEdit(repMode, range, classVersion > kLastVersionWithoutBefore);

  Utf16String request;
  try {
    request = WireFormat(OLESTR("-InsMode %s -BegPos %d,%d -EndPos %d,%d -QMode %s -Text %d "), place.keyword,
                         WireNumber(place.range.startPos.line), WireNumber(place.range.startPos.col),
                         WireNumber(place.range.endPos.line), WireNumber(place.range.endPos.col), query,
                         static_cast<LONG>(text_len));
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  // Counted in 64 bits: a length near 2^32 cannot wrap below the limit.
  const uint64_t length = uint64_t(request.size()) + text_len;
  if (length >= maxMessageSize) {
    return call.Fail(kRequestTooLarge, __LINE__, OLESTR("Text too large for network buffer. req: %lu available: %lu"),
                     length, maxMessageSize);
  }
  // The text goes as it is, up to text_len characters or its first null.
  ULONG copied = 0;
  if (text != nullptr) {
    while (copied < text_len && text[copied] != 0) ++copied;
  }
  // Below maxMessageSize, so the size fits a BSTR's.
  CBstr requestText(SysAllocStringLen(nullptr, static_cast<UINT>(request.size() + copied)));
  if (requestText.IsNull()) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR("Could not allocate BSTR size %lu"), length);
  }
  OLECHAR* at = requestText.Get();
  for (const OLECHAR c : request) *at++ = c;
  for (ULONG i = 0; i < copied; ++i) *at++ = static_cast<OLECHAR>(text[i]);
  return call.Send(OLESTR("Set"), OLESTR("TextRange"), requestText,
                   [&](VARIANT* answer) { return UnpackSetTextRange(answer, pNewModuleName, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSetTextRange(VARIANT* var, BSTR* pModuleName, ULONG* pCC) {
  return ReadModuleChangeAnswer(*this, var, pModuleName, pCC);
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetTextRange(RobInParams* pRip, RobPosExt* pRange,
                                                            RobRetrievalStatus* pStatus, BSTR* pText, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pStatus, pText, pCC)) return call.Result();
  *pText = nullptr;  // the status is not preset
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  if (pRange == nullptr) return call.Fail(E_INVALIDARG, __LINE__, OLESTR(""));
  Utf16String args;
  try {
    args =
        WireFormat(OLESTR("-BegPos %d,%d -EndPos %d,%d"), WireNumber(pRange->startPos.line),
                   WireNumber(pRange->startPos.col), WireNumber(pRange->endPos.line), WireNumber(pRange->endPos.col));
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  return call.Send(OLESTR("Get"), OLESTR("TextRange"), args,
                   [&](VARIANT* answer) { return UnpackGetTextRange(answer, pRange, pStatus, pText, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackGetTextRange(VARIANT* var, RobPosExt* pRange,
                                                                  RobRetrievalStatus* pStatus, BSTR* pText,
                                                                  ULONG* pCC) {
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(pRange, pStatus, pText, pCC)) return call.Result();
  *pText = nullptr;
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("UnpackGetTextRange. Empty variant"), text)) return call.Result();

  // The header is whole only with its closing ";", which %n confirms.
  constexpr size_t kUnread = size_t(-1);
  const Utf16View view = text.View();
  RobPosExt range{};
  LONG status = 0;
  ULONG cc = kNoChangeCount;
  size_t used = kUnread;
  const bool withHead = WireScan(view, OLESTR("-Head %d,%d;%d,%d;%d;%lu;%n"), &range.startPos.line, &range.startPos.col,
                                 &range.endPos.line, &range.endPos.col, &status, &cc, &used) == 6 &&
                        used != kUnread;
  if (!withHead) {
    cc = kNoChangeCount;
    used = kUnread;
    const bool plain = WireScan(view, OLESTR("%d,%d;%d,%d;%d;%n"), &range.startPos.line, &range.startPos.col,
                                &range.endPos.line, &range.endPos.col, &status, &used) == 5 &&
                       used != kUnread;
    if (!plain) return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackGetTextRange. Invalid data header"));
  }
  CBstr rest;
  if (!rest.Assign(view.data() + used, static_cast<UINT>(view.size() - used))) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  *pRange = range;
  // Passed on as the controller sent it, also outside the enumeration.
  static_assert(sizeof(*pStatus) == sizeof(status), "a status is 32 bits");
  std::memcpy(pStatus, &status, sizeof(status));
  *pCC = cc;
  *pText = rest.Detach();
  return S_OK;
}
