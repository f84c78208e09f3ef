#pragma once
// The text of an answer: bounded by the BSTR's length, not by a terminator.
#include <windows.h>

#include <string_view>

using AnswerView = std::basic_string_view<OLECHAR>;

struct CAnswerText {
  const OLECHAR* begin = nullptr;
  const OLECHAR* end = nullptr;
  UINT Length() const { return static_cast<UINT>(end - begin); }
  // Every character of the BSTR.
  AnswerView View() const { return AnswerView(begin, Length()); }
  // The text as readers and messages take it: a null character ends it, as it
  // ends every scan of it.
  AnswerView ScanView() const {
    const AnswerView view = View();
    return view.substr(0, view.find(OLECHAR(0)));
  }
};
