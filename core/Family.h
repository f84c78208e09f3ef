#pragma once
// CRobFamily: what every operation family builds on. A family implements its
// own interfaces; each operation is its argument writer, its answer reader
// (plain functions over a UTF-16 view, see core/README.md) and a body that
// hands them to one of the two runners here with its declaration:
//
//   return Request(pRip, kChangeCount, Outs(Preset(pCC, kNoChangeCount)), NoArgs,
//                  [&](VARIANT* answer) { return UnpackChangeCount(answer, pCC); });
//
//   return Unpack(var, kChangeCountAnswer, Outs(Preset(pCC, kNoChangeCount)),
//                 [&](Utf16View answer) { return ReadChangeCountAnswer(answer, *pCC); });
//
// The runners are the skeleton, written once: callback identity, out
// pointers and presets, the initialisation check, the writer, sending, the
// synchronous decode and failure delivery. Each is also the operation's
// exception barrier: no C++ exception leaves it, std::bad_alloc becomes
// E_OUTOFMEMORY.
#include <windows.h>

#include <new>

#include "RobConnection.h"
#include "base/com/Utf16.h"
#include "core/Binding.h"
#include "core/Fault.h"
#include "core/NotInitialized.h"
#include "core/Outs.h"
#include "core/Request.h"

// The declaration of an unpack: the message for an answer that is not a text,
// and whether the binding is checked (some unpacks read an answer unbound).
struct CUnpackForm {
  const OLECHAR* badAnswer;
  bool initChecked = true;
  constexpr explicit CUnpackForm(const OLECHAR* message) : badAnswer(message) {}
  constexpr CUnpackForm WithoutInitCheck() const {
    CUnpackForm f = *this;
    f.initChecked = false;
    return f;
  }
};

// The writer of a request without arguments.
inline CStatus NoArgs(CRequest&, Utf16String&) { return Ok(); }

class CRobFamily {
 protected:
  CRobFamily(CRobBinding& binding, RobSource source) : m_binding(binding), m_source(source) {}
  ~CRobFamily() = default;
  CRobFamily(const CRobFamily&) = delete;
  CRobFamily& operator=(const CRobFamily&) = delete;

  CRobBinding& Binding() const { return m_binding; }
  RobSource Source() const { return m_source; }

  // writeArgs: CStatus(CRequest&, Utf16String& args). decode: HRESULT(VARIANT*),
  // the operation's Unpack for a synchronous call; it reports its own failures.
  template <class Outs, class Writer, class Decode>
  HRESULT Request(RobInParams* pRip, const CRequestForm& form, const Outs& outs, Writer&& writeArgs,
                  Decode&& decode) noexcept {
    CRequest call(m_binding, m_source, pRip, form);
    try {
      if (!call.CheckCallback()) return call.Result();
      const CMessage notBound = NotInitialized(form.notInitialized);
      if (form.initCheckedFirst && !m_binding.IsBound()) return call.Fail(E_ABORT, notBound);
      if (!outs.AllValid()) {
        const CMessage nullOut(form.nullOut != nullptr ? form.nullOut : OLESTR(""));
        return form.pointerFaultNotDelivered ? Report(E_POINTER, nullOut) : call.Fail(E_POINTER, nullOut);
      }
      outs.Apply(PresetAt::BeforeInit);
      if (!m_binding.IsBound()) return call.Fail(E_ABORT, notBound);
      outs.Apply(PresetAt::AfterInit);
      Utf16String args;
      const CStatus written = writeArgs(call, args);
      if (!written) {
        call.CleanUp(false);
        return call.Fail(written);
      }
      return call.Send(args, decode);
    } catch (const std::bad_alloc&) {
      call.CleanUp(false);
      return call.Fail(E_OUTOFMEMORY, OLESTR(""));
    }
  }

  // read: CStatus(Utf16View answer), writing the out values on success.
  template <class Outs, class Reader>
  HRESULT Unpack(VARIANT* var, const CUnpackForm& form, const Outs& outs, Reader&& read) noexcept {
    try {
      if (!outs.AllValid()) return Report(E_POINTER, OLESTR(""));
      outs.Apply(PresetAt::BeforeInit);
      if (form.initChecked && !m_binding.IsBound()) return Report(E_ABORT, NotInitialized());
      outs.Apply(PresetAt::AfterInit);
      if (var == nullptr || V_VT(var) != VT_BSTR || V_BSTR(var) == nullptr) {
        return Report(E_FAIL, CMessage(OLESTR("%s")), form.badAnswer);
      }
      const CStatus status = read(BstrView(V_BSTR(var)));
      return status ? S_OK : Report(status);
    } catch (const std::bad_alloc&) {
      return Report(E_OUTOFMEMORY, OLESTR(""));
    }
  }

  // Reports into the last error text under the family's source; returns hr.
  template <class... Args>
  HRESULT Report(HRESULT hr, CMessage message, const Args&... args) noexcept {
    return m_binding.Errors().Report(hr, m_source, message, args...);
  }
  HRESULT Report(const CStatus& status) noexcept {
    if (status.IsReported()) return status.Hr();
    return m_binding.Errors().ReportText(status.Hr(), m_source, status.Message(), status.Line());
  }

 private:
  // The initialisation check's message, reported from the runner.
  CMessage NotInitialized(const OLECHAR* own = nullptr, CSite site = CSite()) const {
    return CMessage(own != nullptr ? own : NotInitializedMessage(m_source), site.line);
  }

  CRobBinding& m_binding;
  const RobSource m_source;
};
