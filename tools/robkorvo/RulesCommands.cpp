// The editing rules (IRobKorvoRules and its successors): instruction and
// data-type templates, data validation and preferable data types.
#include <windows.h>
#include <oleauto.h>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"

namespace {

// Serves both RobRulesArg and RobRulesArg2, since it reads only fields the two share; RunTemplate
// adds the dimensions, which it takes from the second alone.
template <class Arg>
Report RulesArgJson(const Arg& a) {
  // Each inner pair starts with a string, which is what makes the JSON library build an object
  // here and not an array of arrays.
  return {{"argument", a.argno},
          {"required", a.required != 0},
          {"name", NullableText(a.argname)},
          {"symbol", NullableText(a.argsym)},
          {"declare", a.declare != 0},
          {"object_type", NullableText(a.objtype)},
          {"data_type", NullableText(a.dattype)},
          {"value", NullableText(a.datvalue)}};
}

// Keeps the place as typed text in args.at; PrepareTemplate and PrepareTypeTemplate later turn it
// into args.position, which the run functions send.
void AtWhereItWouldGo(CLI::App& sub, CArgs& args) {
  sub.add_option("--at", args.at, "LINE,COLUMN where it would go")->required();
}

}  // namespace

void TemplateOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("instruction", args.name, "instruction name")->required()->check(NonEmpty());
  AtWhereItWouldGo(sub, args);
  // Checked before conversion, so a number out of a short's range is named as such.
  const auto shortRange = CLI::Range(-32768, 32767);
  // Both ends of the range are accepted: 32767 passes, while 32768 is refused as the command line
  // is parsed.
  sub.add_option("--par", args.parNum, "parameter number override (with --alt)")->check(NonEmpty())->check(shortRange);
  sub.add_option("--alt", args.altNum, "alternative number override (with --par)")
      ->check(NonEmpty())
      ->check(shortRange);
}

void TypeTemplateOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("datatype", args.name, "data type name")->required()->check(NonEmpty());
  AtWhereItWouldGo(sub, args);
}

// Both are positional, so the order of these two calls is the order on the command line: the data
// type first, then the value.
void ValidateOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("datatype", args.name, "data type name")->required()->check(NonEmpty());
  sub.add_option("value", args.value, "the value as the module would hold it")->required()->check(NonEmpty());
}

void PrefTypesOptions(CLI::App& sub, CArgs& args) {
  sub.add_option("instruction", args.name, "instruction name")->required()->check(NonEmpty());
  sub.add_option("parameter", args.param, "parameter name")->required()->check(NonEmpty());
}

// The request is recorded as typed before the position is parsed, so the report holds it even when
// PositionOption refuses the text and fills why.
bool PrepareTemplate(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"instruction", args.name}, {"at", args.at}, {"par", args.parNum}, {"alt", args.altNum}};
  return PositionOption(args.at, "--at", args.position, why);
}

bool PrepareTypeTemplate(const CLI::App&, CArgs& args, Report& report, std::string& why) {
  report["asked"] = {{"data_type", args.name}, {"at", args.at}};
  return PositionOption(args.at, "--at", args.position, why);
}

// Nothing here needs converting, so this cannot refuse: the value goes on as text, and judging it
// is left to the ValidateData call.
bool PrepareValidate(const CLI::App&, CArgs& args, Report& report, std::string&) {
  report["asked"] = {{"data_type", args.name}, {"value", args.value}};
  return true;
}

bool PreparePrefTypes(const CLI::App&, CArgs& args, Report& report, std::string&) {
  report["asked"] = {{"instruction", args.name}, {"parameter", args.param}};
  return true;
}

bool RunTemplate(CRun& run) {
  auto* rules = FaceOf<IRobKorvoRules2>(run);
  const CArgs& a = run.args;
  // Declared outside the lambdas, which capture by reference, so that the string lives until the
  // call is over.
  CBstr name;
  if (!ToBstr(a.name, name)) return OutOfMemory(run.report);
  RobRetrievalParams params{};
  params.noOfElts = -1;  // the template comes in one answer
  ComPtr<IEnumRobRulesArg2> list;
  int select = 0;
  ULONG cc = kNoChangeCount;
  // The first lambda makes the request and the second unpacks an answer handed over as a VARIANT.
  // Both fill the same params, list, select and cc, so the code after the call reads the result
  // the same way whichever of them filled it.
  if (!run.session.Call(
          "GenerateInstructionTemplate2",
          [&](RobInParams* rip) {
            return rules->GenerateInstructionTemplate2(rip, name.Get(), a.parNum, a.altNum, a.position, &params,
                                                       list.Out(), &select, &cc);
          },
          [&](VARIANT* answer) {
            return rules->UnpackInstructionTemplate2(answer, &params, list.Out(), &select, &cc);
          })) {
    return false;
  }
  // Collected apart from the report: if reading the elements fails halfway, the function returns
  // before any of them is put there, and no partial template is shown.
  Report args = Report::array();
  if (!ReadElements<IEnumRobRulesArg2, RobRulesArg2>(
          list.Get(),
          [&](RobRulesArg2& arg) {
            Report item = RulesArgJson(arg);
            item["dimensions"] = arg.ndim;
            args.push_back(std::move(item));
          },
          run.report)) {
    return false;
  }
  run.report["selected_parameter"] = select;
  run.report["arguments"] = args;
  return true;
}

// Works as RunTemplate does, but through the first rules interface: its method takes no parameter
// or alternative number and gives back no selected parameter, and its records carry no dimensions
// to report.
bool RunTypeTemplate(CRun& run) {
  auto* rules = FaceOf<IRobKorvoRules>(run);
  CBstr name;
  if (!ToBstr(run.args.name, name)) return OutOfMemory(run.report);
  const RobPos pos = run.args.position;
  RobRetrievalParams params{};
  // Asks for the whole template in one answer, as RunTemplate does, which is why there is no page
  // loop here.
  params.noOfElts = -1;
  ComPtr<IEnumRobRulesArg> list;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GenerateDataTypeTemplate",
          [&](RobInParams* rip) {
            return rules->GenerateDataTypeTemplate(rip, name.Get(), pos, &params, list.Out(), &cc);
          },
          [&](VARIANT* answer) { return rules->UnpackDataTypeTemplate(answer, &params, list.Out(), &cc); })) {
    return false;
  }
  Report args = Report::array();
  if (!ReadElements<IEnumRobRulesArg, RobRulesArg>(
          list.Get(), [&](RobRulesArg& arg) { args.push_back(RulesArgJson(arg)); }, run.report)) {
    return false;
  }
  run.report["arguments"] = args;
  return true;
}

// The verdict is the outcome of the call itself: a call that does not succeed ends the command
// with false, and only a successful one gets as far as the report.
bool RunValidate(CRun& run) {
  auto* rules = FaceOf<IRobKorvoRules2>(run);
  // component is an output, filled by the request or by the unpacking; name and value must be
  // converted before either runs.
  CBstr name, value, component;
  if (!ToBstr(run.args.name, name) || !ToBstr(run.args.value, value)) return OutOfMemory(run.report);
  if (!run.session.Call(
          "ValidateData",
          [&](RobInParams* rip) { return rules->ValidateData(rip, name.Get(), value.Get(), component.Out()); },
          [&](VARIANT* answer) { return rules->UnpackValidateData(answer, component.Out()); })) {
    return false;
  }
  // This is therefore only ever true: no path here writes false, and a reader of the report has to
  // look at the command's failure instead.
  run.report["valid"] = true;
  run.report["answer"] = NullableText(component.Get());
  return true;
}

// Unlike the templates, this list comes in pages: ReadList is given the page function below, and
// the params it passes in carry the paging state, so the function must hand them on to both the
// request and the unpacking.
bool RunPrefTypes(CRun& run) {
  auto* rules = FaceOf<IRobKorvoRules3>(run);
  CBstr name, param;
  if (!ToBstr(run.args.name, name) || !ToBstr(run.args.param, param)) return OutOfMemory(run.report);
  // Lives outside the page function so that the elements of successive pages gather in one array,
  // in the order they arrive.
  Report types = Report::array();
  const auto page = [&](RobRetrievalParams& params) {
    // A new pointer for each page: the enumerator of the page before has been released by then,
    // and Out() starts from an empty one.
    ComPtr<IEnumRobPreferableDataTypes> list;
    if (!run.session.Call(
            "GetPreferableDataTypes",
            [&](RobInParams* rip) {
              return rules->GetPreferableDataTypes(rip, name.Get(), param.Get(), &params, list.Out());
            },
            [&](VARIANT* answer) { return rules->UnpackPreferableDataTypes(answer, &params, list.Out()); })) {
      return false;
    }
    return ReadElements<IEnumRobPreferableDataTypes, RobPreferableDataTypes>(
        list.Get(),
        [&](RobPreferableDataTypes& t) {
          // types is already an array, so the two pairs in braces are appended as one object with
          // two keys.
          types.push_back({{"name", NullableText(t.name)}, {"data_type", NullableText(t.type)}});
        },
        run.report);
  };
  // The types reach the report only after the list was read to its end; a failure on a later page
  // drops those already gathered.
  if (!ReadList("GetPreferableDataTypes", page, run.report)) return false;
  run.report["types"] = types;
  return true;
}
