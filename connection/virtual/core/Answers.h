#pragma once
// How the controller's request handlers word their answers and refusals, and
// the small pieces of argument reading several of them share.
#include <cstdint>
#include <functional>

#include "connection/virtual/core/ArgReader.h"
#include "connection/virtual/core/ModuleText.h"
#include "connection/virtual/core/VcText.h"
#include "connection/virtual/core/VirtualController.h"

namespace vc {

inline Answer Fail(int32_t result, Text text) { return Answer{result, std::move(text)}; }

Text Quoted(TextView text);
Text PosText(Pos pos);

// "Resource: malformed argument string "...", expected <grammar>"
Answer Malformed(const Request& request, const char* grammar);
Answer NoArguments(const Request& request);
bool IsEmptyArgs(const Request& request);

// "the module has N lines and ends at l,c", for a refusal of a place.
Text Describe(uint32_t lines, Pos endPoint);
Text Describe(const ModuleText& text);

// The answer "-CC n" to a change, made in two steps so that nothing after
// the commit can fail: the room for it before, the count into it after.
Text CountAnswerRoom();
Answer CountAnswer(Text room, uint32_t changeCount);

constexpr const char* kRangeGrammar = "-BegPos line,col -EndPos line,col";
bool ReadRange(ArgReader& in, Pos* begin, Pos* end);

// Gives the folder's lock back on every way out of a request.
struct LeaveOnExit {
  std::function<void()> leave;
  ~LeaveOnExit() { leave(); }
};

constexpr const char* kLinkRule =
    " is a link, and the controller follows no links (a controller folder holds its own files)";

}  // namespace vc
