#pragma once
// Where a report is made. The line of a trace item is the line of the code
// that reports, taken there by the compiler (a default argument is evaluated
// at the call), never typed by hand.
#include <windows.h>

// A report site on its own: ReportAnswerError(out, source) takes the line of
// its caller.
struct CSite {
  constexpr CSite(int at = __builtin_LINE()) : line(at) {}
  int line;
};

// A message format with the line of the code that names it: Fault(hr,
// OLESTR("... %s"), text) reports from the line it is written on.
struct CMessage {
  constexpr CMessage(const OLECHAR* text, int at = __builtin_LINE()) : format(text), line(at) {}
  const OLECHAR* format;
  int line;
};
