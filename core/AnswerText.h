#pragma once
// The text of an answer: bounded by the BSTR's length, not by a terminator.
#include <windows.h>

#include <string_view>
#include "base/com/Utf16.h"


struct CAnswerText {
  const OLECHAR* begin = nullptr;
  const OLECHAR* end = nullptr;
  UINT Length() const { return static_cast<UINT>(end - begin); }
  // Every character of the BSTR.
  Utf16View View() const { return Utf16View(begin, Length()); }
  // The text as readers and messages take it: a null character ends it, as it
  // ends every scan of it.
  Utf16View ScanView() const {
    const Utf16View view = View();
    return view.substr(0, view.find(OLECHAR(0)));
  }
};
