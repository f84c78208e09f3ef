/*
 * Unpacks the answer of a text-changing request into an optional new module name and a change
 * count. The three public Unpack methods all forward to UnpackModuleChange, which parses with
 * ReadModuleChange and then copies the name for the caller, so a change to either affects all of
 * them.
 */
#include "text/ModuleChange.h"

#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "text/TextService.h"

namespace {
constexpr CUnpackForm kModuleChangeAnswer(OLESTR("UnpackSetText. Empty variant"));
}

CStatus ReadModuleChange(Utf16View answer, CModuleChange& change) {
  static constexpr Utf16View kMarker = OLESTR("-NewModuleName ");
  const Utf16View view = UpToNull(answer);
  const size_t at = view.find(kMarker);
  CModuleChange read;
  if (at != view.npos) {
    // The scan starts at the marker, wherever it stands: "-NewModuleName Mod2 -CC 8" gives Mod2.
    // No marker means no renaming, but a marker without a readable name fails the whole answer.
    if (WireScan(view.substr(at), WIRE_SCAN_FORMAT("-NewModuleName %32s"), &read.newName) != 1) {
      return Fault(E_FAIL, OLESTR("UnpackSetText: Could not read the new module name"));
    }
    read.renamed = true;
  }
  read.cc = ParseChangeCount(answer);
  change = read;
  return Ok();
}

HRESULT CRobTextService::UnpackModuleChange(VARIANT* var, BSTR* pNewModuleName, ULONG* pCC) {
  return Unpack(var, kModuleChangeAnswer, Outs(Preset(pCC, kNoChangeCount), Preset(pNewModuleName, BSTR(nullptr))),
                [&](Utf16View answer) {
                  CModuleChange change;
                  CStatus read = ReadModuleChange(answer, change);
                  CBstr name;
                  // newName is only a view into the answer, so it needs its own BSTR. Copying
                  // before either output is written keeps both presets in place when the copy
                  // fails.
                  if (read && change.renamed) read = CopyOut(change.newName, name);
                  if (!read) return read;
                  *pCC = change.cc;
                  *pNewModuleName = name.Detach();
                  return read;
                });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSetTextRange(VARIANT* var, BSTR* pModuleName, ULONG* pCC) {
  return UnpackModuleChange(var, pModuleName, pCC);
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackPasteFromBuffer(VARIANT* var, BSTR* pModuleName, ULONG* pCC) {
  return UnpackModuleChange(var, pModuleName, pCC);
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSetText(VARIANT* var, BSTR* pNewModuleName, ULONG* pCC) {
  return UnpackModuleChange(var, pNewModuleName, pCC);
}
