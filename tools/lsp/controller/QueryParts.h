#pragma once
// The pieces the queries share: reading a list page by page (mark 0, as many
// as an answer holds, until the last), and taking an enumerator's elements
// in hundreds, each freed by its record owner.
#include <windows.h>

#include <string>
#include <vector>

#include "base/records/RecordOwners.h"
#include "tools/lsp/controller/ControllerCall.h"

namespace lsp {

// Far more pages than any list has.
constexpr int kMostPages = 100000;
constexpr ULONG kElementsPerTake = 100;

template <class Page>
Status EachPage(const ControllerCall& call, const char* what, Page&& page) {
  RobRetrievalParams params{};
  for (int n = 0; n < kMostPages; ++n) {
    if (call.Cancelled()) return call.CancelledStatus(what);
    params.noOfElts = -1;
    const ULONG mark = params.mark;
    Status status = page(params);
    if (!status.Ok() || params.bLast != 0) return status;
    if (params.mark <= mark) {
      return {Outcome::Failed, E_UNEXPECTED,
              std::string(what) + " kept its mark at " + std::to_string(mark) + " without a last page"};
    }
  }
  return {Outcome::Failed, E_UNEXPECTED, std::string(what) + " did not reach its last page"};
}

template <class T, class E, class Take>
HRESULT EachElement(E* elements, Take&& take) {
  if (elements == nullptr) return S_OK;
  std::vector<T> batch(kElementsPerTake);
  for (;;) {
    ULONG fetched = 0;
    const HRESULT hr = elements->RemNext(kElementsPerTake, batch.data(), &fetched);
    if (FAILED(hr)) return hr;
    for (ULONG i = 0; i < fetched && i < kElementsPerTake; ++i) {
      take(batch[i]);
      CRecordTraits<T>::Clear(batch[i]);
    }
    if (hr != S_OK || fetched < kElementsPerTake) return S_OK;
  }
}

}  // namespace lsp
