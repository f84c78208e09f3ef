#pragma once
// One request in progress, as its runner (CRobFamily::Request) and its
// argument writer see it. The writer asks it what the call is (synchronous
// or not, the limits, the class version) and may change how it is sent: with
// the helper's own RobInParams, or with a controller file removed once the
// answer is in.
#include <windows.h>

#include <optional>
#include <type_traits>

#include "RobConnection.h"
#include "base/com/Bstr.h"
#include "base/com/Record.h"
#include "base/com/Utf16.h"
#include "core/Binding.h"
#include "core/Fault.h"
#include "core/TransferInParams.h"

// The declaration of a request: its verb and resource, and where it departs
// from the skeleton.
//
//   constexpr CRequestForm kModInfo = CRequestForm(OLESTR("Get"), OLESTR("ModInfo"))
//       .InitCheckedFirst().NotInitialized(OLESTR("GetModuleAttributes(). Helper used before initialized."));
struct CRequestForm {
  const OLECHAR* verb;
  const OLECHAR* resource;
  // The caller's callback hears the final result, success and the decode's
  // failure included (not only the failures before the answer).
  bool callbackHearsEnd = false;
  // The binding is checked before the out pointers.
  bool initCheckedFirst = false;
  // The operation's own not-initialised message (null: the source's).
  const OLECHAR* notInitialized = nullptr;
  // A null out pointer is only returned, not delivered to the callback.
  bool pointerFaultNotDelivered = false;
  // A failed synchronous decode is returned as it is, without the request's
  // own trace item.
  bool decodeAddsNoTrace = false;
  // The operation's own message for a null out pointer (null: empty).
  const OLECHAR* nullOut = nullptr;

  constexpr CRequestForm(const OLECHAR* verbText, const OLECHAR* resourceText)
      : verb(verbText), resource(resourceText) {}
  constexpr CRequestForm CallbackHearsEnd() const {
    CRequestForm f = *this;
    f.callbackHearsEnd = true;
    return f;
  }
  constexpr CRequestForm InitCheckedFirst() const {
    CRequestForm f = *this;
    f.initCheckedFirst = true;
    return f;
  }
  constexpr CRequestForm NotInitialized(const OLECHAR* message) const {
    CRequestForm f = *this;
    f.notInitialized = message;
    return f;
  }
  constexpr CRequestForm PointerFaultNotDelivered() const {
    CRequestForm f = *this;
    f.pointerFaultNotDelivered = true;
    return f;
  }
  constexpr CRequestForm DecodeAddsNoTrace() const {
    CRequestForm f = *this;
    f.decodeAddsNoTrace = true;
    return f;
  }
  constexpr CRequestForm NullOut(const OLECHAR* message) const {
    CRequestForm f = *this;
    f.nullOut = message;
    return f;
  }
};

// When the controller file named by RemoveAfterAnswer goes.
enum class CleanupWhen { Always, UnlessAccepted };

class CRequest {
 public:
  CRequest(CRobBinding& binding, RobSource source, RobInParams* pRip, const CRequestForm& form)
      : m_binding(binding), m_source(source), m_rip(pRip), m_form(form) {}
  CRequest(const CRequest&) = delete;
  CRequest& operator=(const CRequest&) = delete;

  bool IsAsync() const;
  RobInParams* CallerParams() const { return m_rip; }
  CRobBinding& Binding() const { return m_binding; }
  RobSource Source() const { return m_source; }

  // The helper's own RobInParams for this request: synchronous, so the
  // helper decodes the answer, with progress forwarded to the caller. Used
  // for the request itself from now on, unless sendToo is false.
  RobInParams* TransferParams(bool sendToo = true);
  // After the answer (or a failure to get one), the controller file goes,
  // removed with the given RobInParams.
  void RemoveAfterAnswer(CBstr controllerPath, CleanupWhen when, const RobInParams& with);
  // What a failed allocation of the argument text reports, when the
  // operation names it in its own words.
  void OnArgsAllocationFailure(CStatus fault) { m_argsFault = static_cast<CStatus&&>(fault); }
  // A failure of the connection or its file interface, reported with the
  // outside object's own text.
  CStatus ConnectionFault(IUnknown* outside, HRESULT hr, CSite site = CSite());
  CStatus AnswerFault(const RobOutParams* out, CSite site = CSite());

  // The runner's steps.
  bool CheckCallback(CSite site = CSite());
  HRESULT Fail(const CStatus& status);
  HRESULT Fail(HRESULT hr, CMessage message);
  template <class Decode>
  HRESULT Send(const Utf16String& args, Decode&& decode);
  HRESULT Deliver(HRESULT hr);
  HRESULT Result() const { return m_hr; }
  // Runs the clean-up step if it is still due; accepted: the controller
  // accepted the request.
  void CleanUp(bool accepted);

 private:
  bool Post(const Utf16String& args, CRecord<RobOutParams>& out, HRESULT* failed);
  HRESULT End(HRESULT hr) { return m_form.callbackHearsEnd ? Deliver(hr) : hr; }

  CRobBinding& m_binding;
  RobSource m_source;
  RobInParams* m_rip;
  const CRequestForm& m_form;
  HRESULT m_hr = S_OK;
  RobInParams* m_sendWith = nullptr;
  std::optional<CTransferInParams> m_transfer;
  CBstr m_cleanupPath;
  CleanupWhen m_cleanupWhen = CleanupWhen::Always;
  RobInParams m_cleanupWith{};
  CStatus m_argsFault;
};

template <class Decode>
HRESULT CRequest::Send(const Utf16String& args, Decode&& decode) {
  CRecord<RobOutParams> out;
  HRESULT failed = S_OK;
  if (!Post(args, out, &failed)) {
    CleanUp(false);
    return Deliver(failed);
  }
  if (IsAsync()) return S_OK;
  if (out->result >= 0) {
    HRESULT decoded;
    if constexpr (std::is_invocable_v<Decode, CRequest&, VARIANT*>) {
      decoded = decode(*this, &out->answer);
    } else {
      decoded = decode(&out->answer);
    }
    if (FAILED(decoded)) {
      CleanUp(true);
      return End(m_form.decodeAddsNoTrace ? decoded : m_binding.Errors().AppendTrace(decoded, m_source));
    }
  }
  CleanUp(out->result >= 0);
  // Reported while the answer is still there, so a failure carries the
  // controller's own text.
  return End(m_binding.Errors().ReportAnswer(out.Get(), m_source));
}
