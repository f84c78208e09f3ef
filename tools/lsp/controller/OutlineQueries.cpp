// Selection and folding ranges and the readability probe: the objects
// around a position and the module's lists, from the controller's outline.
#include <algorithm>
#include <iterator>

#include "tools/client/ErrorText.h"
#include "tools/lsp/controller/ModuleHandle.h"
#include "tools/lsp/controller/RecordConversions.h"
#include "tools/lsp/controller/SymbolWords.h"

namespace lsp {

namespace {

// The one failure code that Readability may turn into an answer about the text; a failure with
// another code stays a failure of the request.
constexpr HRESULT kDoesNotRead = static_cast<HRESULT>(0x8004020B);

// From the innermost outward, as a position's chain of objects has them.
const RobObjectDestination2 kOutward[] = {RobObjectDestination2_Inner, RobObjectDestination2_InnerStatement,
                                          RobObjectDestination2_Outer, RobObjectDestination2_Outer2,
                                          RobObjectDestination2_Statement};

// Widens Interrupts() by outright failure, so SelectionRanges gives up at a lookup that failed
// instead of answering from the remaining ones.
bool Interrupted(const Status& status) { return Interrupts(status) || status.outcome == Outcome::Failed; }

}  // namespace

// Candidates come from three places: the object lookups at pos, the outline's routines and the
// outline's module range. They overlap and repeat, so the sort and the last loop reduce them to
// one chain in which each range encloses the one before.
RangesResult ModuleHandle::SelectionRanges(ControllerPosition pos, const CancelFlag* cancel) {
  RangesResult result;
  if (Unbound(result)) return result;
  const ControllerCall call = Call(cancel);
  std::vector<ControllerRange> found;
  Status status;
  // The lookups and the count after them in one batch.
  CallBatch batch(call);
  // The unpack callbacks write into these slots by reference, so the slots must stay in place
  // until the batch has finished.
  ObjectAnswer answers[std::size(kOutward)];
  size_t asked[std::size(kOutward)] = {};
  if (m_object) {
    for (size_t i = 0; i < std::size(kOutward); ++i) asked[i] = AddObject(batch, pos, kOutward[i], answers[i]);
  }
  const size_t counted = AddCount(batch, result.cc);
  batch.Finish();
  // Without m_object nothing was asked and asked[] is still all zeros, which would be read as real
  // batch indexes; hence the test in the loop condition.
  for (size_t i = 0; m_object && i < std::size(kOutward); ++i) {
    ControllerRange range;
    const Status object = ObjectRange(batch.At(asked[i]), answers[i], range, nullptr);
    if (object.Ok()) found.push_back(range);
    if (Interrupted(object)) {
      status = object;
      break;
    }
  }
  if (status.Ok()) status = batch.At(counted);
  // result.cc goes in as the count the outline should match and comes back as the count the
  // outline was found or read at.
  if (status.Ok()) status = OutlineAt(call, result.cc);
  if (!status.Ok()) {
    result.status = status;
    return result;
  }
  for (const Routine& routine : m_outline.routines) {
    if (routine.range.Holds(pos)) found.push_back(routine.range);
  }
  if (!m_outline.module.IsNone()) found.push_back(m_outline.module);
  // Innermost first (a later start, or the same start and an earlier end);
  // a range is kept only when it strictly holds the last one kept.
  std::sort(found.begin(), found.end(), [](const ControllerRange& a, const ControllerRange& b) {
    return a.first == b.first ? a.last < b.last : b.first < a.first;
  });
  // Around 4,5 the ranges 3,0 to 9,5, 4,2 to 4,20 and 4,2 to 4,8 sort to 4,2-4,8, then 4,2-4,20,
  // then 3,0-9,5, and all three are kept. A second copy of a range, or one that only partly
  // overlaps the last one kept, is dropped.
  for (const ControllerRange& range : found) {
    if (!range.Holds(pos)) continue;
    if (result.ranges.empty() || range.StrictlyHolds(result.ranges.back())) result.ranges.push_back(range);
  }
  if (result.ranges.empty()) result.status = {Outcome::Nothing, S_OK, "no object holds the position"};
  return result;
}

RangesResult ModuleHandle::FoldingRanges(const CancelFlag* cancel) {
  RangesResult result;
  if (Unbound(result)) return result;
  const ControllerCall call = Call(cancel);
  ULONG before = 0;
  Status status = EndBatch(call, before);
  if (status.Ok()) status = OutlineAt(call, before);
  std::vector<ControllerRange> found;
  if (status.Ok()) {
    // The module's data declarations, each routine's statements and the
    // count after them in one batch.
    const size_t lists = m_object ? 1 + m_outline.routines.size() : 0;
    CallBatch batch(call);
    std::vector<ListAnswer> answers(lists);
    std::vector<size_t> asked;
    // List 0 is the module's data declarations and list i belongs to routine i - 1, so three
    // routines make four lists. Without m_object there are no lists, and then the routines' own
    // ranges are not added either.
    for (size_t i = 0; i < lists; ++i) {
      const std::optional<size_t> added =
          i == 0 ? AddObjectList(batch, m_url, RobObjectListType_DataDecls, answers[i])
                 : AddObjectList(batch, m_outline.routines[i - 1].url, RobObjectListType_Statements, answers[i]);
      // Leaves the loop rather than the method, so the calls already queued are still finished;
      // the shorter asked then turns into the out of memory status below.
      if (!added) break;
      asked.push_back(*added);
    }
    const size_t counted = AddCount(batch, result.cc);
    batch.Finish();
    if (asked.size() < lists) status = {Outcome::Failed, E_OUTOFMEMORY, "out of memory"};
    // A list that comes back as Nothing doesn't end the loop, it only adds no range. The routine's
    // own range is added before its list is looked at, so the routine can fold even when its
    // statements can't be listed.
    for (size_t i = 0; i < asked.size() && (status.Ok() || status.outcome == Outcome::Nothing); ++i) {
      if (i > 0) found.push_back(m_outline.routines[i - 1].range);
      status = NothingWhereRefused(batch.At(asked[i]));
      if (status.Ok()) found.push_back(FromRobRange(answers[i].all));
    }
    // The status may be left at Nothing by the last list alone, which is no reason to withhold the
    // folds found.
    if (status.outcome == Outcome::Nothing) status = Status();
    if (status.Ok()) status = batch.At(counted);
  }
  if (!status.Ok()) {
    result.status = status;
    return result;
  }
  // A fold spans lines; the same range twice folds once.
  std::sort(found.begin(), found.end(), [](const ControllerRange& a, const ControllerRange& b) {
    // At an equal start the longer range comes first. Equal ranges end up side by side, which is
    // why comparing with the last one kept is enough to drop duplicates.
    return a.first == b.first ? b.last < a.last : a.first < b.first;
  });
  for (const ControllerRange& range : found) {
    if (range.IsNone() || range.last.line <= range.first.line) continue;
    if (!result.ranges.empty() && result.ranges.back() == range) continue;
    result.ranges.push_back(range);
  }
  return result;
}

// Asks for the module's routine declarations only to see whether the controller can read the text;
// the range that comes back is not used.
ReadabilityResult ModuleHandle::Readability(const CancelFlag* cancel) {
  ReadabilityResult result;
  if (Unbound(result)) return result;
  const ControllerCall call = Call(cancel);
  ControllerRange routines;
  Status status = ObjectList(call, m_url, RobObjectListType_RoutineDecls, routines);
  if (status.outcome == Outcome::Failed && status.hr == kDoesNotRead) {
    // Both the code and a place in the message are needed. If no place can be parsed, the status
    // stays as it was and is reported as an ordinary failure.
    const std::optional<ReadingStop> stop = ParseReadingStop(SplitErrorText(status.text).message);
    if (stop) {
      result.reads = false;
      result.where = stop->where;
      result.message = stop->message;
      status = Status();
    }
  }
  status = NothingWhereRefused(status);
  const Status counted = EndBatch(call, result.cc);
  // The count is asked for in either case, but an earlier bad status takes precedence over the
  // count's own.
  result.status = status.Ok() ? counted : status;
  return result;
}

}  // namespace lsp
