// Synchronisation of the module's persistent data, and its status.
#include "text/PersistentSync.h"

#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "text/TextService.h"

namespace {
// Starts a synchronisation of persistent data and asks for its status. Both requests go out
// without arguments, and their answers pass through an Unpack method to a Read function that does
// the parsing. The Read functions set their result only on success, so after a failure the caller
// still sees the preset.
constexpr CRequestForm kSyncPers(OLESTR("Set"), OLESTR("SyncPers"));
constexpr CRequestForm kSyncPersStatus(OLESTR("Get"), OLESTR("SyncPersStatus"));
constexpr CUnpackForm kSyncAnswer(OLESTR("Bad VARIANT"));
}  // namespace

CStatus ReadSyncPersAnswer(Utf16View answer, ULONG& cc) {
  const ULONG read = ParseChangeCount(answer);
  // A missing count is an error here, unlike in answers where it is optional.
  if (read == kNoChangeCount) return Fault(E_FAIL, OLESTR("UnpackSyncPers: No CC in answer"));
  cc = read;
  return Ok();
}

CStatus ReadSyncPersStatus(Utf16View answer, LONG& status) {
  static constexpr Utf16View kMarker = OLESTR("-Status ");
  const Utf16View view = UpToNull(answer);
  const size_t at = view.find(kMarker);
  if (at == view.npos) return Fault(E_FAIL, OLESTR("Bad VARIANT, No Status in answer"));
  LONG read = 0;
  // Scanning begins at the marker, so text before it does not matter: in "x -Status 3" the marker
  // is at 2 and the status read is 3. A marker without a number gets a different message from a
  // missing marker.
  if (WireScan(view.substr(at), WIRE_SCAN_FORMAT("-Status %d"), &read) != 1) {
    return Fault(E_FAIL, OLESTR("Bad VARIANT"));
  }
  status = read;
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::SyncPers(RobInParams* pRip, ULONG* pCC) {
  return Request(pRip, kSyncPers, Outs(Preset(pCC, kNoChangeCount)), NoArgs,
                 [&](VARIANT* answer) { return UnpackSyncPers(answer, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSyncPers(VARIANT* var, ULONG* pCC) {
  return Unpack(var, kSyncAnswer, Outs(Preset(pCC, kNoChangeCount)),
                [&](Utf16View answer) { return ReadSyncPersAnswer(answer, *pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::GetSyncPersStatus(RobInParams* pRip, LONG* pSync) {
  return Request(pRip, kSyncPersStatus, Outs(Preset(pSync, LONG(0))), NoArgs,
                 [&](VARIANT* answer) { return UnpackSyncPersStatus(answer, pSync); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::UnpackSyncPersStatus(VARIANT* var, LONG* pSync) {
  // Zero is also what a failed read leaves behind, so the caller must look at the HRESULT before
  // using the status.
  return Unpack(var, kSyncAnswer, Outs(Preset(pSync, LONG(0))),
                [&](Utf16View answer) { return ReadSyncPersStatus(answer, *pSync); });
}
