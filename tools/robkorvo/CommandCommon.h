#pragma once
// What the command families share: the report's forms of counts, places and
// texts, the checks of positions as typed, the step from UTF-8 to a BSTR and
// the reading of an enumerator.
#include <nlohmann/json.hpp>

#include <string>

#include "base/com/Bstr.h"
#include "base/records/RecordOwners.h"
#include "tools/robkorvo/CommandTable.h"
#include "tools/client/ErrorText.h"
#include "tools/robkorvo/PageLoop.h"
#include "tools/robkorvo/Positions.h"

// The interface a command's entry names, as the run was handed it.
template <class Face>
Face* FaceOf(const CRun& run) {
  return static_cast<Face*>(run.face);
}

// Where name is in names, -1 when it is not.
int IndexOf(const char* const* names, size_t count, const std::string& name);

// The change count's "none".
constexpr ULONG kNoChangeCount = 0xFFFFFFFF;

// A change count of "none" as null.
Report CountJson(ULONG cc);
Report PosJson(const RobPos& pos);
Report RangeJson(const RobPosExt& range);
std::string TextOf(BSTR text);   // UTF-8; null as ""
Report NullableText(BSTR text);  // null stays null
// The module name a change gave back, null for none.
Report NewNameJson(const CBstr& name);
// UTF-8 into a new BSTR; false when it cannot be had.
bool ToBstr(const std::string& utf8, CBstr& out);
// A symbol named alone is one of the bound module's; a URL stays as it is.
std::string SymbolUrl(CSession& session, const std::string& symbol);

// A failure of the client's own: false, with the message in the report.
bool LocalFailure(Report& report, const std::string& message);
bool OutOfMemory(Report& report);

// A position or range option as typed, strictly (Positions.h).
bool PositionOption(const std::string& text, const char* name, RobPos& pos, std::string& why);
// --from and --to, both LINE,COLUMN.
bool RangeOption(const std::string& from, const std::string& to, RobPosExt& range, std::string& why);

// A list read page by page (PageLoop.h): false with the report's error when
// the answers never end.
bool ReadList(const char* what, const ListPage& page, Report& report);

// Every element of an enumerator, read with RemNext until it has no more;
// each element is handed to `each` and then freed by its record owner
// (base/records), all of them even when `each` throws.
template <class Enum, class Element, class Each>
HRESULT ReadAll(Enum* enumerator, Each each) {
  if (enumerator == nullptr) return S_OK;
  constexpr ULONG kBatch = 16;
  for (;;) {
    Element items[kBatch] = {};
    ULONG fetched = 0;
    const HRESULT hr = enumerator->RemNext(kBatch, items, &fetched);
    if (FAILED(hr)) return hr;
    if (fetched > kBatch) fetched = kBatch;
    struct CBatch {
      Element* items;
      ULONG count;
      ~CBatch() {
        for (ULONG i = 0; i < count; ++i) CRecordTraits<Element>::Clear(items[i]);
      }
    } batch{items, fetched};
    for (ULONG i = 0; i < fetched; ++i) each(items[i]);
    if (hr != S_OK || fetched == 0) return S_OK;
  }
}

// ReadAll with the enumerator's failure as the report's error.
template <class Enum, class Element, class Each>
bool ReadElements(Enum* enumerator, Each each, Report& report) {
  if (SUCCEEDED((ReadAll<Enum, Element>(enumerator, each)))) return true;
  return LocalFailure(report, "the list could not be read from its enumerator");
}
