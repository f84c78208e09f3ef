#pragma once
// The text of an answer: bounded by the BSTR's length, not by a terminator.
#include <windows.h>

struct CAnswerText {
  const OLECHAR* begin = nullptr;
  const OLECHAR* end = nullptr;
  UINT Length() const { return static_cast<UINT>(end - begin); }
};
