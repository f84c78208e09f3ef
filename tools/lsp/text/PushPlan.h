#pragma once
// How a saved text D goes onto the controller that holds C: the hunks of
// diff(C, D) as SetTextRange edits, or one whole SetText(D).
#include <vector>

#include "RobKorvoModule.h"
#include "tools/lsp/text/Text.h"

namespace lsp {

// Past this many hunks the text goes whole.
constexpr size_t kMostPushHunks = 64;
// The first coclass whose SetTextRange sends an insert before the module's end
// point as it is (older ones send the empty range before it).
constexpr int kFirstClassInsertingAtEnd = 5;

// One SetTextRange: its mode, range and text exactly as passed. Replace names
// {first, last}; InsertBefore a point (first = last = the point, which may be
// the module's end point); InsertAfter the range's last character.
struct PushEdit {
  RobReplaceMode mode = RobReplaceMode_ReplaceText;
  RobPosExt range{};
  Utf16String text;
};

enum class PushKind {
  Nothing,  // the texts are equal
  Edits,    // the edits in order, the last hunk first
  Whole,    // one SetText of the saved text
};

enum class WholeReason { None, ControllerFolder, ManyHunks, MostChanged };

struct PushPlan {
  PushKind kind = PushKind::Nothing;
  WholeReason why = WholeReason::None;
  std::vector<PushEdit> edits;
};

// Each hunk trimmed to its changed characters (never splitting a surrogate
// pair). Whole in the controller's own folder, past kMostPushHunks hunks, or
// when the hunks change more than half of C's characters (the larger of the
// characters taken out and put in, hunk by hunk).
PushPlan PlanPush(const Text& controller, const Text& saved, int classVersion, bool controllerFolder);

}  // namespace lsp
