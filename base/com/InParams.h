#pragma once
// The one way to make a RobInParams: a value that starts synchronous, with
// no callback, and is changed by chained setters.
//
//   RobInParams rip = InParams().Callback(this).Async().TimeOut(5000).UserDef(7);
#include <windows.h>

#include "RobConnection.h"
#include "RobKorvoModule.h"

class InParams {
 public:
  static constexpr ULONG kDefaultTimeOut = 2000;

  InParams() {
    m_rip.riid = &IID__IRobCallback;
    m_rip.pCallback = nullptr;
    m_rip.callType = RobCallType_Sync;
    m_rip.timeOut = kDefaultTimeOut;
  }

  InParams& Callback(_IRobCallback* callback) {
    m_rip.pCallback = callback;
    return *this;
  }
  InParams& CallType(RobCallType type) {
    m_rip.callType = type;
    return *this;
  }
  InParams& Async() { return CallType(RobCallType_Async); }
  InParams& TimeOut(ULONG milliseconds) {
    m_rip.timeOut = milliseconds;
    return *this;
  }
  InParams& UserDef(ULONG value) {
    m_rip.userDef = value;
    return *this;
  }
  InParams& Reserved(ULONG value) {
    m_rip.reserved = value;
    return *this;
  }
  InParams& Cid(ULONG value) {
    m_rip.cid = value;
    return *this;
  }
  // The caller's time-out, reserved word and connection id, when there is a caller.
  InParams& Like(const RobInParams* caller) {
    if (caller != nullptr) {
      m_rip.timeOut = caller->timeOut;
      m_rip.reserved = caller->reserved;
      m_rip.cid = caller->cid;
    }
    return *this;
  }

  operator RobInParams() const { return m_rip; }
  RobInParams* Get() { return &m_rip; }

 private:
  RobInParams m_rip{};
};
