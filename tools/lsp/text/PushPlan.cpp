#include "tools/lsp/text/PushPlan.h"

#include <algorithm>

#include "tools/lsp/text/LineDiff.h"
#include "tools/lsp/text/Positions.h"
#include "tools/lsp/text/Surrogates.h"

namespace lsp {

namespace {

// The hunk without the characters its two sides share at either end; a cut
// that would fall inside a surrogate pair moves out by one.
Hunk Trimmed(Utf16View c, Utf16View d, Hunk h) {
  while (h.fromBegin < h.fromEnd && h.toBegin < h.toEnd && c[h.fromBegin] == d[h.toBegin]) ++h.fromBegin, ++h.toBegin;
  while (h.fromBegin < h.fromEnd && h.toBegin < h.toEnd && c[h.fromEnd - 1] == d[h.toEnd - 1]) --h.fromEnd, --h.toEnd;
  // Outside the hunk both sides hold the same units, so a step out stays valid.
  const auto splits = [](Utf16View s, size_t at) { return at > 0 && at < s.size() && IsLowSurrogate(s[at]); };
  if (splits(c, h.fromBegin) || splits(d, h.toBegin)) --h.fromBegin, --h.toBegin;
  if (splits(c, h.fromEnd) || splits(d, h.toEnd)) ++h.fromEnd, ++h.toEnd;
  return h;
}

RobPosExt PointRange(ControllerPosition p) { return ToRobPosExt({p, p}); }

PushEdit EditOf(const Text& c, const Text& d, const Hunk& h, int classVersion) {
  PushEdit edit;
  edit.text.assign(d.View().substr(h.toBegin, h.toEnd - h.toBegin));
  if (h.fromEnd > h.fromBegin) {
    edit.mode = RobReplaceMode_ReplaceText;
    edit.range = ToRobPosExt(ControllerRangeOfOffsets(c, {h.fromBegin, h.fromEnd}));
  } else if (h.fromBegin < c.Size() || classVersion >= kFirstClassInsertingAtEnd) {
    edit.mode = RobReplaceMode_InsertBefore;
    edit.range = PointRange(ControllerOfOffset(c, h.fromBegin));
  } else {
    edit.mode = RobReplaceMode_InsertAfter;
    edit.range = PointRange(ControllerOfOffset(c, c.Size() - 1));
  }
  return edit;
}

PushPlan Whole(WholeReason why) { return {PushKind::Whole, why, {}}; }

}  // namespace

PushPlan PlanPush(const Text& controller, const Text& saved, int classVersion, bool controllerFolder) {
  const LineDiff diff = Diff(controller, saved);
  if (diff.Same()) return {};
  if (controllerFolder) return Whole(WholeReason::ControllerFolder);
  if (diff.Hunks().size() > kMostPushHunks) return Whole(WholeReason::ManyHunks);

  std::vector<Hunk> hunks;
  hunks.reserve(diff.Hunks().size());
  size_t changed = 0;
  for (const Hunk& h : diff.Hunks()) {
    hunks.push_back(Trimmed(controller.View(), saved.View(), h));
    const Hunk& t = hunks.back();
    changed += std::max(t.fromEnd - t.fromBegin, t.toEnd - t.toBegin);
  }
  // An empty module has no character to insert after: it goes whole too.
  if (2 * changed > controller.Size()) return Whole(WholeReason::MostChanged);

  PushPlan plan{PushKind::Edits, WholeReason::None, {}};
  plan.edits.reserve(hunks.size());
  for (auto h = hunks.rbegin(); h != hunks.rend(); ++h)
    plan.edits.push_back(EditOf(controller, saved, *h, classVersion));
  return plan;
}

}  // namespace lsp
