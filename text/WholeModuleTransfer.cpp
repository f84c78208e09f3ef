// The whole text of the module, moved through files.
#include "text/WholeModuleTransfer.h"

#include <memory>
#include <new>

#include "base/com/Barrier.h"
#include "base/memory/LargePages.h"
#include "base/wire/Scanner.h"
#include "core/wire/ChangeCount.h"
#include "text/CodePageText.h"
#include "text/ControllerTempPath.h"
#include "text/LocalFile.h"
#include "text/TempFile.h"
#include "text/TextService.h"

namespace {

constexpr HRESULT kTextNotLatin1 = static_cast<HRESULT>(0xC0040408);
constexpr HRESULT kTempFileFailed = static_cast<HRESULT>(0xC0040604);

constexpr CRequestForm kSetText(OLESTR("Set"), OLESTR("Text"));
// The downloaded module's name inside its private folder.
constexpr OLECHAR kDownloadName[] = OLESTR("Module.txt");
// The caller's callback hears the final result, success included.
// Module files move through a buffer of this size, on the stack.
constexpr ULONG kPieceBytes = 64 * 1024;
// The local file is handed to the system's disk writes every so often while
// it is written: the controller flushes it before it takes the module's
// place, and the flush then finds little left to write.
constexpr ULONG kWritebackBytes = 64 * kPieceBytes;
constexpr CRequestForm kGetText = CRequestForm(OLESTR("Get"), OLESTR("Text")).CallbackHearsEnd();

bool StartsWith(Utf16View text, Utf16View prefix) { return text.substr(0, prefix.size()) == prefix; }

bool MakeBstr(const local_file::Path& text, CBstr* out) {
  return out->Assign(text.data(), static_cast<UINT>(text.size()));
}

// Removes a controller temporary file; the outcome changes no result.
void RemoveControllerFile(IRobFile* file, const RobInParams* caller, BSTR controllerPath) {
  RobInParams cleanup = CleanupInParams(caller);
  CRecord<RobOutParams> out;
  file->RemoveFile(&cleanup, out.Get(), controllerPath);
}

// The module text as bytes in a local temporary file, uploaded to a new
// controller temporary file that the request then names.
CStatus UploadText(CRequest& call, ULONG length, const unsigned short* text, Utf16String& args) {
  if (text == nullptr || length == 0) {
    return Fault(E_INVALIDARG, OLESTR("SetText. Empty text. Use DeleteModule to remove a module."));
  }
  if (call.IsAsync()) return Fault(E_INVALIDARG, OLESTR("SetText. Only Sync calltype supported"));

  // The text is checked for characters above U+00FF while it is converted,
  // a piece at a time, so that it is read once and no buffer grows with the
  // module. Such a character is still the failure reported before any other:
  // a failure that comes first looks through the rest of the text, and the
  // local file made so far goes with CLocalTempFile.
  const auto refusal = [&](ULONG from, CStatus otherwise) {
    ULONG bad = 0;
    if (!FindNonLatin1(text + from, length - from, &bad)) return otherwise;
    return Fault(kTextNotLatin1, OLESTR("SetText. Text was not iso-latin [%d]"), static_cast<LONG>(from + bad));
  };

  // Everything that can run out of memory comes before the upload, so a
  // failure never leaves a controller file behind.
  local_file::Path controller;
  const HRESULT made = MakeControllerTempPath(&controller);
  if (FAILED(made)) return refusal(0, Fault(made, OLESTR("")));
  CBstr controllerPath, localPath;
  if (!MakeBstr(controller, &controllerPath)) return refusal(0, Fault(E_OUTOFMEMORY, OLESTR("")));
  args = OLESTR("-FilePath \"");
  args += controller;
  args += OLECHAR('"');
  CLocalTempFile local;
  if (local.Create() != CLocalTempFile::Outcome::Created) {
    return refusal(0, Fault(kTempFileFailed, OLESTR("SetText. Could not create temporary file %s"), local.PathText()));
  }
  ULONG written = 0;
  BYTE piece[kPieceBytes];
  for (ULONG at = 0; at < length;) {
    const ULONG count = length - at < kPieceBytes ? length - at : kPieceBytes;
    ULONG bad = 0;
    if (!TextToLatin1(text + at, count, piece, &bad)) return refusal(at, Ok());
    ULONG done = 0;
    const bool ok = local.Write(piece, count, &done);
    written += done;
    if (!ok || done < count) break;
    at += count;
    if (at % kWritebackBytes == 0) local.StartWriteback();
  }
  local.Close();
  if (written < length) {
    return refusal(
        written, Fault(kTempFileFailed, OLESTR("SetText. Mismatch in number of written bytes. actual:%lu expected:%lu"),
                       written, length));
  }
  if (!MakeBstr(local.Path(), &localPath)) return Fault(E_OUTOFMEMORY, OLESTR(""));

  IRobFile* file = call.Binding().File();
  CRecord<RobOutParams> put;
  const HRESULT hr = file->PutFile(call.TransferParams(false), put.Get(), localPath.Get(), controllerPath.Get());
  if (FAILED(hr)) return call.ConnectionFault(file, hr);
  if (put->result < 0) return call.AnswerFault(put.Get());
  // Until the controller accepts the request, the uploaded file is ours to remove.
  call.RemoveAfterAnswer(static_cast<CBstr&&>(controllerPath), CleanupWhen::UnlessAccepted,
                         CleanupInParams(call.CallerParams()));
  return Ok();
}

}  // namespace

CStatus ReadTextAnswer(Utf16View answer, CTextAnswer& read) {
  read = CTextAnswer();
  read.cc = kNoChangeCount;
  size_t pos = 0;
  ULONG cc = kNoChangeCount;
  size_t used = 0;
  if (WireScan(answer, WIRE_SCAN_FORMAT("-CC %lu%n"), &cc, &used) == 1) {
    read.cc = cc;
    pos = used;
  }
  if (pos >= answer.size() || answer[pos] != OLECHAR('-')) {
    pos = answer.find(OLECHAR('-'), pos);
    if (pos == answer.npos) return Fault(E_FAIL, OLESTR("Bad data"));
  }
  const Utf16View rest = answer.substr(pos);
  static constexpr Utf16View kInAnswer = OLESTR("-Text;");
  if (StartsWith(rest, kInAnswer)) {
    read.inAnswer = true;
    read.text = rest.substr(kInAnswer.size());
    return Ok();
  }
  if (!StartsWith(rest, OLESTR("-FilePath "))) return Fault(E_FAIL, OLESTR("Bad data"));
  // An unreadable path is sent as it reads (empty); the download then fails.
  if (WireScan(rest, WIRE_SCAN_FORMAT("-FilePath \"%200[^\"]\""), &read.controllerPath) != 1)
    read.controllerPath = Utf16View();
  return Ok();
}

HRESULT STDMETHODCALLTYPE CRobTextService::SetText(RobInParams* pRip, ULONG module_text_len,
                                                   unsigned short* module_text, BSTR* pNewModuleName, ULONG* pCC) {
  return Request(
      pRip, kSetText, Outs(Preset(pCC, kNoChangeCount), Preset(pNewModuleName, BSTR(nullptr))),
      [&](CRequest& call, Utf16String& args) { return UploadText(call, module_text_len, module_text, args); },
      [&](VARIANT* answer) { return UnpackSetText(answer, pNewModuleName, pCC); });
}

HRESULT STDMETHODCALLTYPE CRobTextService::GetText(RobInParams* pRip, BSTR* pText, ULONG* pCC) {
  return Request(
      pRip, kGetText, Outs(Preset(pCC, kNoChangeCount), Preset(pText, BSTR(nullptr))),
      [&](CRequest& call, Utf16String&) {
        if (call.IsAsync()) return Fault(E_INVALIDARG, OLESTR("GetText. Only Sync calltype supported"));
        call.TransferParams();
        return Ok();
      },
      [&](CRequest& call, VARIANT* answer) { return ReceiveText(call, answer, pText, pCC); });
}

// The answer's text into the caller's, from the answer itself or from the
// controller file it names, which is downloaded into a local temporary file
// and removed on the controller after every download attempt.
HRESULT CRobTextService::ReceiveText(CRequest& call, VARIANT* answer, BSTR* pText, ULONG* pCC) {
  if (answer == nullptr || V_VT(answer) != VT_BSTR || V_BSTR(answer) == nullptr) {
    return Report(E_FAIL, OLESTR("Empty variant"));
  }
  CTextAnswer got;
  const CStatus read = ReadTextAnswer(BstrView(V_BSTR(answer)), got);
  *pCC = got.cc;
  if (!read) return Report(read);
  if (got.inAnswer) {
    CBstr text;
    if (!text.Assign(got.text.data(), static_cast<UINT>(got.text.size()))) return Report(E_OUTOFMEMORY, OLESTR(""));
    *pText = text.Detach();
    return S_OK;
  }

  IRobFile* file = Binding().File();
  const RobInParams* caller = call.CallerParams();
  CBstr controllerPath;
  if (!controllerPath.Assign(got.controllerPath.data(), static_cast<UINT>(got.controllerPath.size()))) {
    return Report(E_OUTOFMEMORY, OLESTR(""));
  }
  // The connection writes the file into a folder made for this call, for
  // its owner only, so nothing planted in a shared folder is followed and no
  // file exists in advance for a fail-if-exists copy to refuse. Both go on
  // every path (the file first: it is declared after its folder).
  CLocalTempFolder folder;
  CLocalTempFile local;
  CBstr localPath;
  const CLocalTempFolder::Outcome created = OutOfMemoryBarrier(
      [&] {
        const CLocalTempFolder::Outcome made = folder.Create();
        if (made == CLocalTempFolder::Outcome::Created) local.Expect(folder.Path() + kDownloadName);
        return made;
      },
      [] { return CLocalTempFolder::Outcome::NoDirectory; });
  if (created != CLocalTempFolder::Outcome::Created || !MakeBstr(local.Path(), &localPath)) {
    // The controller file was made for this call alone: nobody else removes it.
    RemoveControllerFile(file, caller, controllerPath.Get());
    if (created == CLocalTempFolder::Outcome::Failed) {
      return Report(kTempFileFailed, OLESTR("Could not open temporary file %s"), folder.PathText());
    }
    return Report(E_OUTOFMEMORY, OLESTR(""));
  }

  CRecord<RobOutParams> got_file;
  HRESULT hr = file->GetFile(call.TransferParams(), got_file.Get(), controllerPath.Get(), localPath.Get());
  if (FAILED(hr)) hr = Binding().Errors().ReportConnection(file, hr, Source());
  RemoveControllerFile(file, caller, controllerPath.Get());
  if (FAILED(hr)) return hr;
  if (got_file->result < 0) return Binding().Errors().ReportAnswer(got_file.Get(), Source());

  if (!local.OpenForReading()) {
    return Report(kTempFileFailed, OLESTR("Could not open temporary file %s"), local.PathText());
  }
  ULONGLONG size = 0;
  if (!local.Size(&size) || size >= 0xFFFFFFFFull) return Report(kTempFileFailed, OLESTR("File > 4GB..."));
  const ULONG expected = static_cast<ULONG>(size);
  if (!AnsiIsSingleByte()) {
    // A multi-byte code page: the whole file first, then one conversion, so
    // no character is cut in two.
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size_t(expected) + 1]);
    if (!bytes) return Report(E_OUTOFMEMORY, OLESTR(""));
    ULONG readBytes = 0;
    const bool readOk = local.Read(bytes.get(), expected, &readBytes);
    bytes[readBytes] = 0;
    local.Remove();
    if (!readOk || readBytes < expected) {
      return Report(kTempFileFailed, OLESTR("UnpackGetText. Failed to read temp file. %d %lu %lu"), readOk ? 1 : 0,
                    readBytes, expected);
    }
    if (!AnsiToBstr(bytes.get(), readBytes, pText)) return Report(E_OUTOFMEMORY, OLESTR(""));
    return S_OK;
  }
  // Read straight into the result, a piece at a time: each byte is one
  // character, so no piece splits one.
  CBstr text;
  text.Attach(SysAllocStringLen(nullptr, expected));
  if (text.IsNull()) return Report(E_OUTOFMEMORY, OLESTR(""));
  OLECHAR* const chars = text.Get();
  rob_memory::PreferLargePages(chars, size_t(expected) * sizeof(OLECHAR));
  BYTE piece[kPieceBytes];
  ULONG readBytes = 0;
  bool readOk = true;
  bool converted = true;
  while (readBytes < expected) {
    const ULONG want = expected - readBytes < kPieceBytes ? expected - readBytes : kPieceBytes;
    ULONG got = 0;
    readOk = local.Read(piece, want, &got);
    if (got > want) got = want;
    converted = AnsiPieceToChars(piece, got, chars + readBytes);
    readBytes += got;
    if (!readOk || !converted || got < want) break;
  }
  local.Remove();
  if (!readOk || readBytes < expected) {
    if (!converted) return Report(E_OUTOFMEMORY, OLESTR(""));
    return Report(kTempFileFailed, OLESTR("UnpackGetText. Failed to read temp file. %d %lu %lu"), readOk ? 1 : 0,
                  readBytes, expected);
  }
  if (!converted) return Report(E_OUTOFMEMORY, OLESTR(""));
  *pText = text.Detach();
  return S_OK;
}
