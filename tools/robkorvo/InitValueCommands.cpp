// The initial values of a data symbol (IRobKorvoText): every one, one, and
// setting one.
#include <windows.h>
#include <oleauto.h>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"

namespace {

// Turns parsed symbol, index and value options into calls on the text interface and writes the
// answers into the report. The cast is unchecked, so run.face must already hold an IRobKorvoText
// when a run step starts. Each run first makes its BSTRs, so a failed conversion ends the command
// before any call. Session.Call gets two lambdas, the call itself and the unpacking of an answer,
// and both fill the same locals, which are read only after Call succeeds.
IRobKorvoText* TextOf(const CRun& run) { return static_cast<IRobKorvoText*>(run.face); }

// A null index or value stays null in the report, so it can be told apart from an empty string.
Report InitValueJson(const RobInitValue& v) {
  return {{"index", NullableText(v.index)},
          {"value", NullableText(v.value)},
          {"range", RangeJson(v.range)},
          {"sequence", v.seq_no},
          {"size", v.size}};
}

// Symbol URL and index, with a null index when none was given.
bool SymbolArgs(CRun& run, CBstr& url, CBstr& index) {
  return ToBstr(SymbolUrl(run.session, run.args.symbol), url) && (!run.args.hasIndex || ToBstr(run.args.index, index));
}

}  // namespace

void SetInitValueOptions(CLI::App& sub, CArgs& args) {
  SymbolIndexArguments(sub, args);
  sub.add_option("value", args.value, "the new value as the module writes it")->required()->check(NonEmpty());
}

bool PrepareSetInitValue(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  // Runs first so that a bad symbol or index is refused before the new value is added to
  // report["asked"].
  if (!PrepareSymbolIndex(sub, args, report, why)) return false;
  report["asked"]["value"] = args.value;
  return true;
}

bool RunInitValues(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  CBstr url, index;
  if (!SymbolArgs(run, url, index)) return OutOfMemory(run.report);
  ULONG cc = kNoChangeCount;
  // Declared outside page, as is cc: elements from repeated calls gather in one array, while cc
  // keeps what the latest call wrote.
  Report values = Report::array();
  const auto page = [&](RobRetrievalParams& params) {
    // A new pointer for every call of page, so one page's enumerator is not carried into the next.
    ComPtr<IEnumRobInitValue> list;
    if (!run.session.Call(
            "GetInitialValues",
            [&](RobInParams* rip) {
              return text->GetInitialValues(rip, url.Get(), index.Get(), &params, list.Out(), &cc);
            },
            [&](VARIANT* answer) { return text->UnpackInitialValues(answer, &params, list.Out(), &cc); })) {
      return false;
    }
    return ReadElements<IEnumRobInitValue, RobInitValue>(
        list.Get(), [&](RobInitValue& v) { values.push_back(InitValueJson(v)); }, run.report);
  };
  if (!ReadList("GetInitialValues", page, run.report)) return false;
  run.report["values"] = values;
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunInitValue(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  CBstr url, index;
  if (!SymbolArgs(run, url, index)) return OutOfMemory(run.report);
  CRecord<RobInitValue> value;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetInitialValue",
          [&](RobInParams* rip) { return text->GetInitialValue(rip, url.Get(), index.Get(), value.Get(), &cc); },
          [&](VARIANT* answer) { return text->UnpackInitialValue(answer, value.Get(), &cc); })) {
    return false;
  }
  run.report["initial_value"] = InitValueJson(*value.Get());
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunSetInitValue(CRun& run) {
  IRobKorvoText* text = TextOf(run);
  CBstr url, index, value;
  // All three strings must convert before the call; a failure in any of them leaves the symbol's
  // value untouched.
  if (!SymbolArgs(run, url, index) || !ToBstr(run.args.value, value)) return OutOfMemory(run.report);
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "SetInitialValue",
          [&](RobInParams* rip) { return text->SetInitialValue(rip, url.Get(), index.Get(), value.Get(), &cc); },
          [&](VARIANT* answer) { return text->UnpackSetInitialValue(answer, &cc); })) {
    return false;
  }
  run.report["change_count"] = CountJson(cc);
  return true;
}
