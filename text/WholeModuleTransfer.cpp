// The whole text of the module, moved through files because it can be larger
// than any request. SetText writes it into a local temporary file, uploads
// that to a controller temporary file and names it in its request; GetText
// takes the text from the answer, or downloads, reads and deletes the file
// that the controller names. Both run synchronously only.
#include <memory>
#include <new>
#include <string_view>

#include "core/AnswerReaders.h"
#include "base/com/Bstr.h"
#include "core/Callback.h"
#include "core/RequestCall.h"
#include "core/RobKorvoModuleImpl.h"
#include "base/com/Record.h"
#include "core/TransferInParams.h"
#include "base/wire/Scanner.h"
#include "text/CleanupInParams.h"
#include "text/CodePageText.h"
#include "text/ControllerTempPath.h"
#include "text/ModuleChange.h"
#include "text/TempFile.h"
#include "base/com/Utf16.h"

namespace {

constexpr RobSource kReportSource = RobSource::KorvoModule;
constexpr HRESULT kTextNotLatin1 = static_cast<HRESULT>(0xC0040408);
constexpr HRESULT kTempFileFailed = static_cast<HRESULT>(0xC0040604);


// Sends one "Text" request. *reached tells whether the connection was called,
// so the caller knows whose failure it reports.
HRESULT SendTextRequest(IRobConnection* connection, BSTR moduleUrl, RobInParams* rip, RobOutParams* out,
                        const OLECHAR* verb, const Utf16String& args, bool* reached) {
  *reached = false;
  CBstr verbText, resourceText, argsText;
  if (!verbText.Assign(verb, static_cast<UINT>(std::char_traits<OLECHAR>::length(verb))) ||
      !resourceText.Assign(OLESTR("Text"), 4) || !argsText.Assign(args.data(), static_cast<UINT>(args.size()))) {
    return E_OUTOFMEMORY;
  }
  *reached = true;
  return connection->SendRequest(rip, out, verbText.Get(), moduleUrl, resourceText.Get(), argsText.Get());
}

// Removes a controller temporary file; the outcome changes no result.
void RemoveControllerFile(IRobFile* file, const RobInParams* caller, BSTR controllerPath) {
  RobInParams cleanup = CleanupInParams(caller);
  CRecord<RobOutParams> out;
  file->RemoveFile(&cleanup, out.Get(), controllerPath);
}

bool MakeBstr(const local_file::Path& text, CBstr* out) {
  return out->Assign(text.data(), static_cast<UINT>(text.size()));
}

bool StartsWith(Utf16View text, Utf16View prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads the GetText answer into the caller's text: from the answer itself, or
// from the controller file it names, which is downloaded into a local
// temporary file and removed on the controller after every download attempt.
HRESULT UnpackGetText(CRobKorvoModuleImpl& helper, IRobFile* file, const RobInParams* caller, RobInParams* transfer,
                      VARIANT* answer, BSTR* pText, ULONG* pCC) {
  *pCC = kNoChangeCount;
  *pText = nullptr;
  if (answer == nullptr || V_VT(answer) != VT_BSTR || V_BSTR(answer) == nullptr) {
    return helper.ReportError(E_FAIL, kReportSource, __LINE__, OLESTR("Empty variant"));
  }
  const Utf16View text(V_BSTR(answer), SysStringLen(V_BSTR(answer)));

  size_t pos = 0;
  ULONG cc = kNoChangeCount;
  size_t used = 0;
  if (WireScan(text, OLESTR("-CC %lu%n"), &cc, &used) == 1) {
    *pCC = cc;
    pos = used;
  }
  if (pos >= text.size() || text[pos] != OLECHAR('-')) {
    pos = text.find(OLECHAR('-'), pos);
    if (pos == text.npos) return helper.ReportError(E_FAIL, kReportSource, __LINE__, OLESTR("Bad data"));
  }
  const Utf16View rest = text.substr(pos);

  static constexpr Utf16View kInline = OLESTR("-Text;");
  if (StartsWith(rest, kInline)) {
    CBstr inlineText;
    const Utf16View body = rest.substr(kInline.size());
    if (!inlineText.Assign(body.data(), static_cast<UINT>(body.size()))) {
      return helper.ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
    }
    *pText = inlineText.Detach();
    return S_OK;
  }
  if (!StartsWith(rest, OLESTR("-FilePath "))) {
    return helper.ReportError(E_FAIL, kReportSource, __LINE__, OLESTR("Bad data"));
  }
  OLECHAR path[201];
  if (WireScan(rest, OLESTR("-FilePath \"%200[^\"]\""), path) != 1) path[0] = 0;
  CBstr controllerPath;
  if (!controllerPath.Assign(path, static_cast<UINT>(std::char_traits<OLECHAR>::length(path)))) {
    return helper.ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
  }

  // The file the connection writes into is made here, exclusively, so that
  // nothing planted under its name in a shared folder is followed.
  CLocalTempFile local;
  CLocalTempFile::Outcome created = CLocalTempFile::Outcome::NoDirectory;
  CBstr localPath;
  try {
    created = local.Create();
  } catch (const std::bad_alloc&) {
  }
  if (created == CLocalTempFile::Outcome::Created) local.Close();
  if (created != CLocalTempFile::Outcome::Created || !MakeBstr(local.Path(), &localPath)) {
    // The controller file was made for this call alone: nobody else removes it.
    RemoveControllerFile(file, caller, controllerPath.Get());
    if (created == CLocalTempFile::Outcome::Failed) {
      return helper.ReportError(kTempFileFailed, kReportSource, __LINE__, OLESTR("Could not open temporary file %s"),
                                local.PathText());
    }
    return helper.ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
  }

  CRecord<RobOutParams> got;
  HRESULT hr = file->GetFile(transfer, got.Get(), controllerPath.Get(), localPath.Get());
  if (FAILED(hr)) hr = helper.ReportConnectionError(file, hr, kReportSource, __LINE__);
  RemoveControllerFile(file, caller, controllerPath.Get());
  if (FAILED(hr)) return hr;
  if (got->result < 0) return helper.ReportAnswerError(got.Get(), kReportSource, __LINE__);

  if (!local.OpenForReading()) {
    return helper.ReportError(kTempFileFailed, kReportSource, __LINE__, OLESTR("Could not open temporary file %s"),
                              local.PathText());
  }
  ULONGLONG size = 0;
  if (!local.Size(&size) || size >= 0xFFFFFFFFull) {
    return helper.ReportError(kTempFileFailed, kReportSource, __LINE__, OLESTR("File > 4GB..."));
  }
  const ULONG expected = static_cast<ULONG>(size);
  std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size_t(expected) + 1]);
  if (!bytes) return helper.ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
  ULONG read = 0;
  const bool readOk = local.Read(bytes.get(), expected, &read);
  bytes[read] = 0;
  local.Remove();
  if (!readOk || read < expected) {
    return helper.ReportError(kTempFileFailed, kReportSource, __LINE__,
                              OLESTR("UnpackGetText. Failed to read temp file. %d %lu %lu"), readOk ? 1 : 0, read,
                              expected);
  }
  if (!AnsiToBstr(bytes.get(), read, pText)) {
    return helper.ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
  }
  return S_OK;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::SetText(RobInParams* pRip, ULONG module_text_len,
                                                       unsigned short* module_text, BSTR* pNewModuleName, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pCC, pNewModuleName)) return call.Result();
  *pCC = kNoChangeCount;
  *pNewModuleName = nullptr;
  if (!call.RequireInit()) return call.Result();
  if (module_text == nullptr || module_text_len == 0) {
    return call.Fail(E_INVALIDARG, __LINE__, OLESTR("SetText. Empty text. Use DeleteModule to remove a module."));
  }
  if (call.IsAsync()) return call.Fail(E_INVALIDARG, __LINE__, OLESTR("SetText. Only Sync calltype supported"));

  std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[module_text_len]);
  if (!bytes) return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  ULONG bad = 0;
  if (!TextToLatin1(module_text, module_text_len, bytes.get(), &bad)) {
    return call.Fail(kTextNotLatin1, __LINE__, OLESTR("SetText. Text was not iso-latin [%d]"), static_cast<LONG>(bad));
  }

  // Everything that can run out of memory comes before the upload, so a
  // failure never leaves a controller file behind.
  CLocalTempFile local;
  CLocalTempFile::Outcome created = CLocalTempFile::Outcome::NoDirectory;
  CBstr localPath, controllerPath;
  Utf16String args;
  try {
    local_file::Path controller;
    const HRESULT made = MakeControllerTempPath(&controller);
    if (FAILED(made)) return call.Fail(made, __LINE__, OLESTR(""));
    if (!MakeBstr(controller, &controllerPath)) return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
    args = OLESTR("-FilePath \"");
    args += controller;
    args += OLECHAR('"');
    created = local.Create();
  } catch (const std::bad_alloc&) {
    return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));
  }
  if (created != CLocalTempFile::Outcome::Created) {
    return call.Fail(kTempFileFailed, __LINE__, OLESTR("SetText. Could not create temporary file %s"),
                     local.PathText());
  }
  ULONG written = 0;
  local.Write(bytes.get(), module_text_len, &written);
  local.Close();
  if (written < module_text_len) {
    return call.Fail(kTempFileFailed, __LINE__,
                     OLESTR("SetText. Mismatch in number of written bytes. actual:%lu expected:%lu"), written,
                     module_text_len);
  }
  bytes.reset();
  if (!MakeBstr(local.Path(), &localPath)) return call.Fail(E_OUTOFMEMORY, __LINE__, OLESTR(""));

  HRESULT hr;
  CRecord<RobOutParams> put;
  {
    CTransferInParams transfer(callback, pRip);
    hr = file->PutFile(transfer.Get(), put.Get(), localPath.Get(), controllerPath.Get());
  }
  if (FAILED(hr)) hr = ReportConnectionError(file, hr, kReportSource, __LINE__);
  local.Remove();
  if (FAILED(hr)) return call.Complete(hr);
  if (put->result < 0) return call.Complete(ReportAnswerError(put.Get(), kReportSource, __LINE__));

  CRecord<RobOutParams> out;
  bool reached = false;
  hr = SendTextRequest(connection, moduleUrl, pRip, out.Get(), OLESTR("Set"), args, &reached);
  if (FAILED(hr)) {
    hr = reached ? ReportConnectionError(connection, hr, kReportSource, __LINE__)
                 : ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR(""));
    RemoveControllerFile(file, pRip, controllerPath.Get());
    return call.Complete(hr);
  }
  if (out->result < 0) {
    RemoveControllerFile(file, pRip, controllerPath.Get());
    return ReportAnswerError(out.Get(), kReportSource, __LINE__);
  }
  // From here on the controller owns its temporary file.
  const HRESULT unpacked = UnpackSetText(&out->answer, pNewModuleName, pCC);
  if (FAILED(unpacked)) return AppendErrorTrace(unpacked, kReportSource, __LINE__);
  return out->result;
}

HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::GetText(RobInParams* pRip, BSTR* pText, ULONG* pCC) {
  CRequestCall call(*this, kReportSource, pRip, __LINE__);
  if (!call.Begin(pCC, pText)) return call.Result();
  *pCC = kNoChangeCount;
  *pText = nullptr;
  if (!call.RequireInit()) return call.Result();
  if (call.IsAsync()) return call.Fail(E_INVALIDARG, __LINE__, OLESTR("GetText. Only Sync calltype supported"));

  CTransferInParams transfer(callback, pRip);
  CRecord<RobOutParams> out;
  bool reached = false;
  HRESULT hr = SendTextRequest(connection, moduleUrl, transfer.Get(), out.Get(), OLESTR("Get"), Utf16String(), &reached);
  if (FAILED(hr)) {
    return call.Complete(reached ? ReportConnectionError(connection, hr, kReportSource, __LINE__)
                                 : ReportError(E_OUTOFMEMORY, kReportSource, __LINE__, OLESTR("")));
  }
  if (out->result >= 0) {
    hr = UnpackGetText(*this, file, pRip, transfer.Get(), &out->answer, pText, pCC);
    if (FAILED(hr)) return call.Complete(AppendErrorTrace(hr, kReportSource, __LINE__));
  }
  // Reported while the answer is still there, so a failure carries the
  // controller's own text.
  hr = ReportAnswerError(out.Get(), kReportSource, __LINE__);
  // The caller's callback hears the final result, success included.
  return call.Complete(hr);
}

// The module-change answer, shared with the other text-changing requests.
HRESULT STDMETHODCALLTYPE CRobKorvoModuleImpl::UnpackSetText(VARIANT* var, BSTR* pNewModuleName, ULONG* pCC) {
  return ReadModuleChangeAnswer(*this, var, pNewModuleName, pCC);
}
