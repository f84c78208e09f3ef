// Filling the controller's edit buffer from a file: a controller file named
// "ctrl:<path>", or a local file uploaded to a temporary controller file for
// the length of the request.
#include <new>

#include "base/com/Bstr.h"
#include "core/Report.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "base/com/Record.h"
#include "core/TransferInParams.h"
#include "core/AnswerText.h"
#include "text/ControllerTempPath.h"

namespace {

constexpr RobSource kReportSource = RobSource::KorvoModule;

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

}  // namespace

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::CopyFileToBuffer(RobInParams* pRip, BSTR filename) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.CheckCallback()) return call.Result();
  if (!call.RequireInit()) return call.Result();
  if (call.IsAsync()) return call.Fail(E_INVALIDARG, __LINE__, OLESTR("CopyFileToBuffer. Asynchronous not allowed"));
  const Utf16View name = filename == nullptr ? Utf16View() : Utf16View(filename, SysStringLen(filename));
  if (name.empty() || name[0] == 0)
    return call.Fail(E_INVALIDARG, __LINE__, OLESTR("CopyFileToBuffer. Empty filepath"));

  CTransferInParams own(callback, pRip);
  const bool onController = NamesControllerFile(name);
  CBstr path;
  if (onController) {
    if (name.find(OLECHAR('\\')) != name.npos) {
      const OLECHAR* const kBackslash =
          OLESTR("RobKorvoModule::CopyFileToBuffer - Invalid controller path. Backslash not allowed.");
      ROB_DEBUG_TRACE(kBackslash);
      // Also kept as the last error text, so the delivered answer names this
      // failure rather than an earlier one.
      return call.Fail(E_INVALIDARG, __LINE__, OLESTR("%s"), kBackslash);
    }
    const Utf16View rest = name.substr(kControllerPrefixLength);
    if (!path.Assign(rest.data(), static_cast<UINT>(rest.size())))
      return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  } else {
    Utf16String remote;
    const HRESULT made = MakeControllerTempPath(&remote);
    if (FAILED(made)) return call.Fail(made, __LINE__, OLESTR(""));
    if (!path.Assign(remote.data(), static_cast<UINT>(remote.size()))) {
      return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
    }
    CRecord<RobOutParams> put;
    const HRESULT hr = file->PutFile(own.Get(), put.Get(), filename, path.Get());
    // After a failed upload there is nothing to remove.
    if (FAILED(hr)) return call.Complete(ReportConnectionError(file, hr, kReportSource, __LINE__));
    if (put->result < 0) return call.Complete(ReportAnswerError(put.Get(), kReportSource, __LINE__));
  }

  CBstr verb, resource;
  CRecord<RobOutParams> out;
  HRESULT result = S_OK;
  bool answered = false;
  if (!verb.Assign(OLESTR("SET"), 3) || !resource.Assign(OLESTR("CopyFileToBuffer"), 16)) {
    result = ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
  } else {
    const HRESULT hr = connection->SendRequest(own.Get(), out.Get(), verb.Get(), moduleUrl, resource.Get(), path.Get());
    // The connection's error text is taken before the removal can replace it.
    if (FAILED(hr)) {
      result = ReportConnectionError(connection, hr, kReportSource, __LINE__);
    } else {
      answered = true;
    }
  }
  if (!onController) {
    CRecord<RobOutParams> removed;
    file->RemoveFile(own.Get(), removed.Get(), path.Get());  // its outcome does not change the result
  }
  if (answered) result = ReportAnswerError(out.Get(), kReportSource, __LINE__);
  // Success is delivered too: a caller with a callback always hears the end.
  return call.Complete(result);
}
