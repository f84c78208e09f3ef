// Filling the controller's edit buffer from a file: a controller file named
// "ctrl:<path>", or a local file uploaded to a temporary controller file for
// the length of the request. The argument string is the controller path.
#include "core/DebugTrace.h"
#include "text/ControllerTempPath.h"
#include "text/TextService.h"

namespace {

// A caller with a callback always hears the end, success included.
constexpr CRequestForm kCopyFileToBuffer = CRequestForm(OLESTR("SET"), OLESTR("CopyFileToBuffer")).CallbackHearsEnd();

// Compared without regard to case.
constexpr char kControllerPrefix[] = "ctrl:";
constexpr size_t kControllerPrefixLength = sizeof(kControllerPrefix) - 1;

bool NamesControllerFile(Utf16View name) {
  if (name.size() < kControllerPrefixLength) return false;
  for (size_t i = 0; i < kControllerPrefixLength; ++i) {
    OLECHAR c = name[i];
    if (c >= OLECHAR('A') && c <= OLECHAR('Z')) c = static_cast<OLECHAR>(c - OLECHAR('A') + OLECHAR('a'));
    if (c != static_cast<OLECHAR>(kControllerPrefix[i])) return false;
  }
  return true;
}

CStatus NameBufferFile(CRequest& call, BSTR filename, Utf16String& args) {
  if (call.IsAsync()) return Fault(E_INVALIDARG, OLESTR("CopyFileToBuffer. Asynchronous not allowed"));
  const Utf16View name = BstrView(filename);
  if (name.empty() || name[0] == 0) return Fault(E_INVALIDARG, OLESTR("CopyFileToBuffer. Empty filepath"));

  RobInParams* own = call.TransferParams();
  if (NamesControllerFile(name)) {
    if (name.find(OLECHAR('\\')) != name.npos) {
      const OLECHAR* const kBackslash =
          OLESTR("RobKorvoModule::CopyFileToBuffer - Invalid controller path. Backslash not allowed.");
      RobDebugTrace(kBackslash);
      // Also kept as the last error text, so the delivered answer names this
      // failure rather than an earlier one.
      return Fault(E_INVALIDARG, OLESTR("%s"), kBackslash);
    }
    args.assign(name.substr(kControllerPrefixLength));
    return Ok();
  }
  const HRESULT made = MakeControllerTempPath(&args);
  if (FAILED(made)) return Fault(made, OLESTR(""));
  CBstr path;
  if (!path.Assign(args.data(), static_cast<UINT>(args.size()))) return Fault(E_OUTOFMEMORY, OLESTR(""));
  IRobFile* file = call.Binding().File();
  CRecord<RobOutParams> put;
  const HRESULT hr = file->PutFile(own, put.Get(), filename, path.Get());
  // After a failed upload there is nothing to remove.
  if (FAILED(hr)) return call.ConnectionFault(file, hr);
  if (put->result < 0) return call.AnswerFault(put.Get());
  call.RemoveAfterAnswer(static_cast<CBstr&&>(path), CleanupWhen::Always, *own);
  return Ok();
}

}  // namespace

HRESULT STDMETHODCALLTYPE CRobTextService::CopyFileToBuffer(RobInParams* pRip, BSTR filename) {
  // No answer to decode: the controller's verdict is the result.
  return Request(
      pRip, kCopyFileToBuffer, Outs(),
      [&](CRequest& call, Utf16String& args) { return NameBufferFile(call, filename, args); },
      [](VARIANT*) { return S_OK; });
}
