// Program structure at a position the user gives: the object, the symbol,
// the routine, a symbol's declaration and object list, an object's children
// and a routine call's arguments (IRobKorvoObject and its successors).
#include <windows.h>
#include <oleauto.h>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/robkorvo/CommandOptions.h"
#include "tools/robkorvo/Commands.h"
#include "tools/robkorvo/SymbolReport.h"

namespace {

// One table in the type numbers' order, several to a line.
// clang-format off
#define ROB_OBJECT_TYPES(X)                                                                                         \
  X(NoObject) X(PlaceHolder) X(End) X(Module) X(ConstantDeclaration) X(VariableDeclaration) X(PersistentDeclaration) \
  X(FunctionDeclaration) X(ProcedureDeclaration) X(TrapDeclaration) X(RequiredParameter) X(OptionalParameter)      \
  X(AlternativeParameter) X(LabelStatement) X(ReturnStatement) X(RaiseStatement) X(RetryStatement)                 \
  X(TrynextStatement) X(ConnectStatement) X(ExitStatement) X(GotoStatement) X(AssignmentStatement) X(IfStatement)  \
  X(CompactIfStatement) X(WhileStatement) X(ForStatement) X(TestStatement) X(ProcedureCallStatement)               \
  X(ElseifStatementPart) X(CaseStatementPart) X(RequiredArgument) X(OptionalArgument) X(ConstantExpression)        \
  X(Expression) X(LiteralExpression) X(DataObjectReference) X(ObjectName) X(ObjectNameReference) X(ValueType)      \
  X(DataType) X(ArrayDimmensions) X(Comment) X(ProcedureEvaluateAndCall) X(AliasTypeDeclaration)                   \
  X(RecordDeclaration) X(RecordComponentDeclaration)
// clang-format on

struct CObjectTypeInfo {
  const char* name;
  // Found by dividing the size of the children record by the size of one range. A record of three
  // ranges gives 3, and a record that holds one long is smaller than a range, so the integer
  // division gives 0.
  size_t parts;  // ranges in the type's children record
};

// The children record of each type is the union member of the same name; its
// ranges are its parts (a record without ranges holds one long).
#define ROB_TYPE_INFO(name) {#name, sizeof(RobObjectChildren::name) / sizeof(RobPosExt)},
// The position in the list is the type code, so NoObject is 0, Module is 3 and
// RecordComponentDeclaration is 45. A name inserted or moved in the middle would shift the names
// and part counts of those after it.
const CObjectTypeInfo kObjectTypes[] = {ROB_OBJECT_TYPES(ROB_TYPE_INFO)};
#undef ROB_TYPE_INFO
// Kept as a signed LONG so that it compares with the signed type codes without a conversion; a
// negative code then needs its own test before it may index the table.
constexpr LONG kObjectTypeCount = static_cast<LONG>(sizeof kObjectTypes / sizeof kObjectTypes[0]);

// The code is reported even when the table does not know it. Code 3 gives the name "Module", while
// 46 or -1 lies outside the table and gives a null name instead of a read past its ends.
Report TypeJson(LONG type) {
  const bool known = type >= 0 && type < kObjectTypeCount;
  return {{"code", type}, {"name", known ? Report(kObjectTypes[type].name) : Report()}};
}

const char* const kDestinations[] = {"inner", "outer", "outer2", "before", "after", "statement", "inner-statement"};
const char* const kListTypes[] = {"statements",      "backward-statements", "error-statements",
                                  "undo-statements", "type-decls",          "data-decls",
                                  "parameter-decls", "routine-decls",       "attributes"};

Report SymbolJson(RobSymbol& symbol) {
  Report out = Report::object();
  out["name"] = NullableText(symbol.name);
  out["symbol_url"] = NullableText(symbol.symbolURL);
  out["symbol_type"] = SymbolTypeJson(symbol.props.type);
  out["named"] = symbol.props.named != 0;
  out["data_type"] = NullableText(DataTypeOf(symbol.props));
  if (symbol.props.type == RobSymbolType_Procedure && symbol.props.pProps != nullptr) {
    out["parameters"] = symbol.props.pProps->Procedure.npar;
  } else if (symbol.props.type == RobSymbolType_Function && symbol.props.pProps != nullptr) {
    out["parameters"] = symbol.props.pProps->Function.npar;
  }
  return out;
}

bool SymbolOrRoutineAt(CRun& run, bool routine) {
  auto* obj = FaceOf<IRobKorvoObject>(run);
  const RobPos pos = run.args.position;
  CRecord<RobSymbol> record;
  ULONG cc = kNoChangeCount;
  const bool ok = run.session.Call(
      routine ? "GetRoutine" : "GetSymbol",
      [&](RobInParams* rip) {
        return routine ? obj->GetRoutine(rip, pos, record.Get(), &cc) : obj->GetSymbol(rip, pos, record.Get(), &cc);
      },
      [&](VARIANT* answer) {
        return routine ? obj->UnpackRoutine(answer, record.Get(), &cc) : obj->UnpackSymbol(answer, record.Get(), &cc);
      });
  if (!ok) return false;
  run.report[routine ? "routine" : "symbol"] = SymbolJson(*record.Get());
  run.report["change_count"] = CountJson(cc);
  return true;
}

}  // namespace

void ObjectOptions(CLI::App& sub, CArgs& args) {
  AtOption(sub, args);
  sub.add_option("--dest", args.dest, "which object: inner, outer, outer2, before, after, statement, inner-statement")
      ->check(OneOf(kDestinations));
}

void ObjListOptions(CLI::App& sub, CArgs& args) {
  SymbolArgument(sub, args);
  sub.add_option("--type", args.list, "the list")->check(OneOf(kListTypes));
}

bool PrepareObject(const CLI::App& sub, CArgs& args, Report& report, std::string& why) {
  if (!PrepareAt(sub, args, report, why)) return false;
  report["asked"]["dest"] = args.dest;
  return true;
}

bool PrepareObjList(const CLI::App&, CArgs& args, Report& report, std::string&) {
  report["asked"] = {{"symbol", args.symbol}, {"type", args.list}};
  return true;
}

bool RunObject(CRun& run) {
  auto* obj = FaceOf<IRobKorvoObject3>(run);
  const auto dest = static_cast<RobObjectDestination2>(IndexOf(kDestinations, std::size(kDestinations), run.args.dest));
  const RobPos pos = run.args.position;
  CRecord<RobObject3> found;
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetObject3", [&](RobInParams* rip) { return obj->GetObject3(rip, pos, dest, found.Get(), &cc); },
          [&](VARIANT* answer) { return obj->UnpackObject3(answer, found.Get(), &cc); })) {
    return false;
  }
  Report& report = run.report;
  report["range"] = RangeJson(found->range);
  report["object_type"] = TypeJson(found->type);
  report["data_type"] = NullableText(found->dattyp);
  report["list_number"] = found->lstnum;
  report["list_length"] = found->lstlen;
  report["expression_kind"] = static_cast<LONG>(found->expType);
  report["change_count"] = CountJson(cc);
  return true;
}

bool RunSymbolAt(CRun& run) { return SymbolOrRoutineAt(run, false); }

bool RunRoutineAt(CRun& run) { return SymbolOrRoutineAt(run, true); }

bool RunDeclaration(CRun& run) {
  auto* obj = FaceOf<IRobKorvoObject>(run);
  CBstr url;
  if (!ToBstr(SymbolUrl(run.session, run.args.symbol), url)) return OutOfMemory(run.report);
  RobPosExt declRange{}, valRange{};
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetSymbolDeclaration",
          [&](RobInParams* rip) { return obj->GetSymbolDeclaration(rip, url.Get(), &declRange, &valRange, &cc); },
          [&](VARIANT* answer) { return obj->UnpackSymbolDeclaration(answer, &declRange, &valRange, &cc); })) {
    return false;
  }
  run.report["declaration"] = RangeJson(declRange);
  run.report["value"] = RangeJson(valRange);
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunObjList(CRun& run) {
  auto* obj = FaceOf<IRobKorvoObject2>(run);
  CBstr url;
  if (!ToBstr(SymbolUrl(run.session, run.args.symbol), url)) return OutOfMemory(run.report);
  const auto type = static_cast<RobObjectListType>(IndexOf(kListTypes, std::size(kListTypes), run.args.list) + 1);
  RobPosExt range{}, first{}, last{};
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetObjectListExt2",
          [&](RobInParams* rip) { return obj->GetObjectListExt2(rip, url.Get(), type, &range, &first, &last, &cc); },
          [&](VARIANT* answer) { return obj->UnpackObjectListExt2(answer, &range, &first, &last, &cc); })) {
    return false;
  }
  run.report["list"] = RangeJson(range);
  run.report["first_object"] = RangeJson(first);
  run.report["last_object"] = RangeJson(last);
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunChildren(CRun& run) {
  auto* obj = FaceOf<IRobKorvoObject2>(run);
  const RobPosExt span = run.args.span;
  RobObjectChildrenEx found{};
  ULONG cc = kNoChangeCount;
  if (!run.session.Call(
          "GetObjectChildren", [&](RobInParams* rip) { return obj->GetObjectChildren(rip, span, &found, &cc); },
          [&](VARIANT* answer) { return obj->UnpackObjectChildren(answer, &found, &cc); })) {
    return false;
  }
  const LONG type = found.type;
  run.report["object_type"] = TypeJson(type);
  Report parts = Report::array();
  if (type >= 0 && type < kObjectTypeCount) {
    const auto* ranges = reinterpret_cast<const RobPosExt*>(&found.children);
    for (size_t i = 0; i < kObjectTypes[type].parts; ++i) parts.push_back(RangeJson(ranges[i]));
  }
  run.report["parts"] = parts;
  run.report["change_count"] = CountJson(cc);
  return true;
}

bool RunArguments(CRun& run) {
  auto* obj = FaceOf<IRobKorvoObject2>(run);
  const RobPos pos = run.args.position;
  Report list = Report::array();
  ULONG cc = kNoChangeCount;
  const auto page = [&](RobRetrievalParams& params) {
    ComPtr<IEnumRobArgument2> args;
    if (!run.session.Call(
            "GetRoutineArguments2",
            [&](RobInParams* rip) { return obj->GetRoutineArguments2(rip, pos, &params, args.Out(), &cc); },
            [&](VARIANT* answer) { return obj->UnpackRoutineArguments2(answer, &params, args.Out(), &cc); })) {
      return false;
    }
    return ReadElements<IEnumRobArgument2, RobArgument2>(
        args.Get(),
        [&](RobArgument2& a) {
          list.push_back({{"parameter", a.parNo},
                          {"alternative", a.altNo},
                          {"range", RangeJson(a.range)},
                          {"object_type", TypeJson(a.type)},
                          {"data_type", NullableText(a.dattyp)}});
        },
        run.report);
  };
  if (!ReadList("GetRoutineArguments2", page, run.report)) return false;
  run.report["arguments"] = list;
  run.report["change_count"] = CountJson(cc);
  return true;
}
