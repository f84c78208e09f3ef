#pragma once
// An asynchronous answer reaches the caller's OnAnswer in a record lent for
// the call, as a connection does with its own record.
#include <windows.h>
#include <oleauto.h>

#include "RobConnection.h"
#include "base/com/Record.h"

namespace rob_connection {

// write(RobOutParams*) fills the record; when it fails (out of memory for the
// text) the callback still hears of the call, as E_OUTOFMEMORY.
template <class Write>
void LendAnswer(_IRobCallback* callback, ULONG userDef, Write write) {
  CRecord<RobOutParams> out;
  if (FAILED(write(out.Get()))) {
    out.Clear();
    out->result = E_OUTOFMEMORY;
    out->userDef = userDef;
  }
  callback->OnAnswer(out.Get());
}

}  // namespace rob_connection
