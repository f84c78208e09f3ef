#pragma once
// Views of an answer text for the text service's readers and messages.
#include <windows.h>

#include <string_view>

#include "core/AnswerText.h"

using AnswerView = std::basic_string_view<OLECHAR>;

inline AnswerView ViewOf(const CAnswerText& text) { return AnswerView(text.begin, text.Length()); }

// The text as a message shows it: a null character ends it, as it ends the
// text for every reader.
inline AnswerView MessageView(const CAnswerText& text) {
  const AnswerView view = ViewOf(text);
  return view.substr(0, view.find(OLECHAR(0)));
}
