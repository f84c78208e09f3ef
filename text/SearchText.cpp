// Finding a text in the module from a start position.
#include <cstdint>
#include <new>

#include "core/AnswerReaders.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "core/UnpackCall.h"
#include "base/wire/Scanner.h"
#include "core/AnswerText.h"
#include "text/EditPlacement.h"
#include "text/RequestSize.h"

namespace {
constexpr RobSource kReportSource = RobSource::KorvoModule;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::SearchText(RobInParams* pRip, RobPos searchStart, BSTR text,
                                                          RobPos* pResultStart, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pResultStart, pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  *pResultStart = RobPos{0, 0};

  // The search text ends at its first null; a null BSTR is empty.
  const Utf16View searched = text == nullptr ? Utf16View() : [&] {
    const Utf16View all(text, SysStringLen(text));
    return all.substr(0, all.find(OLECHAR(0)));
  }();
  Utf16String request;
  try {
    request = WireFormat(OLESTR("-BegPos %d,%d -Text \""), WireNumber(searchStart.line), WireNumber(searchStart.col));
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  const uint64_t length = uint64_t(request.size()) + searched.size() + 1;  // and the closing quote
  if (length >= mediumMessageSize) {
    return call.Fail(kRequestTooLarge, __LINE__,
                     OLESTR("Search text too large for medium network buffer. req: %lu available: %lu"), length,
                     mediumMessageSize);
  }
  try {
    // Quotes inside the search text go unescaped.
    request.append(searched.data(), searched.size());
    request.push_back(OLECHAR('"'));
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  return call.Send(OLESTR("Get"), OLESTR("SearchText"), request,
                   [&](VARIANT* answer) { return UnpackSearchText(answer, pResultStart, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSearchText(VARIANT* var, RobPos* pResultStart, ULONG* pCC) {
  CUnpackCall call(*this, kReportSource, __LINE__);
  if (!call.Begin(pResultStart, pCC)) return call.Result();
  *pCC = kNoChangeCount;
  if (!call.RequireInit()) return call.Result();
  CAnswerText text;
  if (!call.Text(var, OLESTR("UnpackSearchText. Empty variant"), text)) return call.Result();
  RobPos found{0, 0};
  if (WireScan(text.View(), OLESTR("%ld,%ld"), &found.line, &found.col) != 2) {
    return call.Fail(E_FAIL, __LINE__, OLESTR("UnpackSearchText. Invalid data %s"), text.ScanView());
  }
  *pResultStart = found;
  *pCC = ParseChangeCount(text);  // a missing count is no failure
  return S_OK;
}
