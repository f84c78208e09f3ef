#pragma once
// The helper's last error text is the message, then its trace: one item
// "Source[line]; " per level that passed the failure on, the first after a
// ':' when the component formatted the message itself. Shown apart, the
// message reads as a sentence and the trace as a list.
#include <windows.h>

#include <string>
#include <vector>

// What every allocation failure of the client says.
inline constexpr char kOutOfMemoryText[] = "out of memory";

struct CErrorText {
  std::string message;
  std::vector<std::string> trace;  // "RobKorvoModuleImpl[20]", innermost first
};

CErrorText SplitErrorText(const std::string& text);

// An HRESULT as the client shows it: "0x8004020A".
std::string HexCode(HRESULT hr);
