#pragma once
// An asynchronous answer reaches the caller's OnAnswer in a record lent for
// the call, as a connection does with its own record.
#include <windows.h>
#include <oleauto.h>

#include "RobConnection.h"

namespace rob_connection {

// write(RobOutParams*) fills the record; when it fails (out of memory for the
// text) the callback still hears of the call, as E_OUTOFMEMORY.
template <class Write>
void LendAnswer(_IRobCallback* callback, ULONG userDef, Write write) {
  RobOutParams out{};
  if (FAILED(write(&out))) {
    out.result = E_OUTOFMEMORY;
    VariantInit(&out.answer);
    out.userDef = userDef;
  }
  callback->OnAnswer(&out);
  VariantClear(&out.answer);
}

}  // namespace rob_connection
