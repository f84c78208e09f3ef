// Program structure at a position the user gives: the object, the symbol,
// the routine, a symbol's declaration and object list, an object's children
// and a routine call's arguments (IRobKorvoObject and its successors).
#include "tools/robkorvo/FamilyCommands.h"

#include <oleauto.h>

#include <memory>

#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "connection/common/Utf8.h"
#include "tools/robkorvo/SymbolRecords.h"

namespace {

// Registers the structure subcommands, each as a subcommand object, a prepare step and a run step.
// Prepare stores what was asked in the report and, where positions are typed, turns them into the
// shared options; run depends on those parsed values, so it must come second. Run queries the
// family interface, then hands CSession::Call two functions that fill the same local variables,
// one by making the request and one by unpacking the callback's answer. The code after the call
// can therefore read its results in the same way in both modes.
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

// The order matters: the index is cast directly to RobObjectDestination2, so "inner" is 0 and
// "statement" is 5.
const char* const kDestinations[] = {"inner", "outer", "outer2", "before", "after", "statement", "inner-statement"};
// The order matters here too, but the list types count from 1, so the objlist command adds one to
// the index.
const char* const kListTypes[] = {"statements", "backward-statements", "error-statements", "undo-statements",
                                  "type-decls",  "data-decls",          "parameter-decls",  "routine-decls",
                                  "attributes"};

// Reads the record without freeing anything in it, so the caller keeps ownership. The "parameters"
// entry is present only for a procedure or function whose properties came with the answer; for
// other symbols the key is missing, not null.
Report SymbolJson(RobSymbol& symbol) {
  Report out;
  out["name"] = NullableText(symbol.name);
  out["symbol_url"] = NullableText(symbol.symbolURL);
  out["symbol_type"] = SymbolTypeJson(symbol.props.type);
  out["named"] = symbol.props.named != 0;
  out["data_type"] = NullableText(DataTypeOf(symbol.props));
  // The type tells which member of the properties may be read, and the pointer may be null, so
  // both are tested before npar is touched.
  if (symbol.props.type == RobSymbolType_Procedure && symbol.props.pProps != nullptr) {
    out["parameters"] = symbol.props.pProps->Procedure.npar;
  } else if (symbol.props.type == RobSymbolType_Function && symbol.props.pProps != nullptr) {
    out["parameters"] = symbol.props.pProps->Function.npar;
  }
  return out;
}

// One instance serves all the structure subcommands: the texts are bound to their options, and
// prepare fills pos and range from them. The defaults of dest and list must be names in the tables
// above, because they are looked up there when the user gives no option.
struct CStructureOptions {
  std::string at = "";
  std::string from, to;
  std::string dest = "inner";
  std::string list = "statements";
  std::string symbol;
  RobPos pos{};
  RobPosExt range{};
};

// Gives the position of a name in a table, or -1. The membership checks on --dest and --list
// accept the same tables, so a name that passed them is found here.
int IndexOf(const char* const* names, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// The options live in a shared pointer that the stored functions copy. The parser writes into them
// and the commands read them after this function has returned, so a plain local variable would be
// gone by then.
void AddStructureCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands) {
  auto o = std::make_shared<CStructureOptions>();
  // Returns the subcommand it was given so that a call can be nested straight into the command's
  // registration.
  auto at = [o](CLI::App* sub) {
    sub->add_option("--at", o->at, "LINE,COLUMN")->required();
    return sub;
  };
  // Records the text before parsing it, so a refused position still shows up in the report. It
  // replaces the whole "asked" entry, so a command with more to record must add it afterwards.
  auto atPrepare = [o](Report& report, std::string& why) {
    report["asked"] = {{"at", o->at}};
    return PositionOption(o->at, "--at", o->pos, why);
  };

  CLI::App* object = at(add("object", "the program object at a position (IRobKorvoObject3)"));
  object->add_option("--dest", o->dest, "which object: inner, outer, outer2, before, after, statement, inner-statement")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kDestinations), std::end(kDestinations))));
  commands.push_back({object,
                      [o, atPrepare](Report& report, std::string& why) {
                        if (!atPrepare(report, why)) return false;
                        // Added after atPrepare, whose assignment to "asked" would otherwise wipe
                        // it out.
                        report["asked"]["dest"] = o->dest;
                        return true;
                      },
                      [o](CSession& session, Report& report) {
                        ComPtr<IRobKorvoObject3> obj;
                        if (!session.Query(IID_IRobKorvoObject3, "IRobKorvoObject3", obj.OutVoid())) return false;
                        const auto dest = static_cast<RobObjectDestination2>(
                            IndexOf(kDestinations, std::size(kDestinations), o->dest));
                        // Zeroed, so the data type string is null until an answer sets it and can
                        // be freed below whatever the call did.
                        RobObject3 found{};
                        // Starts at all ones rather than 0, so a count that was never written
                        // cannot pass for a real count of zero.
                        ULONG cc = 0xFFFFFFFF;
                        const bool ok = session.Call(
                            "GetObject3",
                            [&](RobInParams* rip) { return obj->GetObject3(rip, o->pos, dest, &found, &cc); },
                            [&](VARIANT* answer) { return obj->UnpackObject3(answer, &found, &cc); });
                        if (ok) {
                          report["range"] = RangeJson(found.range);
                          report["object_type"] = TypeJson(found.type);
                          report["data_type"] = NullableText(found.dattyp);
                          report["list_number"] = found.lstnum;
                          report["list_length"] = found.lstlen;
                          report["expression_kind"] = static_cast<LONG>(found.expType);
                          report["change_count"] = CountJson(cc);
                        }
                        // The string belongs to this function and is freed on success and failure
                        // alike, after the report has read it. SysFreeString accepts null, which
                        // covers a call that wrote nothing.
                        SysFreeString(found.dattyp);
                        return ok;
                      }});

  // Builds the run step for both symbol and routine, which differ only in the method pair and the
  // report key. The request and the unpack step test the same flag, because an answer has to be
  // unpacked by the method that matches its request. The name is kept as a bare pointer, so
  // callers must pass text that lives on, such as a literal.
  auto symbolAt = [o](const char* what, bool routine) {
    return [o, what, routine](CSession& session, Report& report) {
      ComPtr<IRobKorvoObject> obj;
      if (!session.Query(IID_IRobKorvoObject, "IRobKorvoObject", obj.OutVoid())) return false;
      CRecord<RobSymbol> record;
      ULONG cc = 0xFFFFFFFF;
      const bool ok = session.Call(
          what,
          [&](RobInParams* rip) {
            return routine ? obj->GetRoutine(rip, o->pos, record.Get(), &cc)
                           : obj->GetSymbol(rip, o->pos, record.Get(), &cc);
          },
          [&](VARIANT* answer) {
            return routine ? obj->UnpackRoutine(answer, record.Get(), &cc)
                           : obj->UnpackSymbol(answer, record.Get(), &cc);
          });
      if (!ok) return false;
      report[routine ? "routine" : "symbol"] = SymbolJson(*record.Get());
      report["change_count"] = CountJson(cc);
      return true;
    };
  };
  commands.push_back({at(add("symbol", "the symbol at a position (IRobKorvoObject)")), atPrepare,
                      symbolAt("GetSymbol", false)});
  commands.push_back({at(add("routine", "the routine called at a position (IRobKorvoObject)")), atPrepare,
                      symbolAt("GetRoutine", true)});

  CLI::App* decl = add("decl", "where a symbol is declared and its value (IRobKorvoObject)");
  decl->add_option("symbol", o->symbol, "symbol URL, or a name in the bound module")->required();
  auto symbolPrepare = [o](Report& report, std::string&) {
    report["asked"] = {{"symbol", o->symbol}};
    return true;
  };
  commands.push_back({decl, symbolPrepare, [o](CSession& session, Report& report) {
                        ComPtr<IRobKorvoObject> obj;
                        if (!session.Query(IID_IRobKorvoObject, "IRobKorvoObject", obj.OutVoid())) return false;
                        // Declared outside the request so that the string stays alive until Call
                        // has returned.
                        CBstr url;
                        if (!ToBstr(SymbolUrl(session, o->symbol), url)) {
                          report["error"] = "out of memory";
                          return false;
                        }
                        // Both ranges come from one answer: where the symbol is declared, and
                        // where its value stands.
                        RobPosExt declRange{}, valRange{};
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "GetSymbolDeclaration",
                                [&](RobInParams* rip) {
                                  return obj->GetSymbolDeclaration(rip, url.Get(), &declRange, &valRange, &cc);
                                },
                                [&](VARIANT* answer) {
                                  return obj->UnpackSymbolDeclaration(answer, &declRange, &valRange, &cc);
                                })) {
                          return false;
                        }
                        report["declaration"] = RangeJson(declRange);
                        report["value"] = RangeJson(valRange);
                        report["change_count"] = CountJson(cc);
                        return true;
                      }});

  CLI::App* objlist = add("objlist", "where a list of a routine or module lies (IRobKorvoObject2)");
  objlist->add_option("symbol", o->symbol, "symbol URL, or a name in the bound module")->required();
  objlist->add_option("--type", o->list, "the list")
      ->check(CLI::IsMember(std::vector<std::string>(std::begin(kListTypes), std::end(kListTypes))));
  commands.push_back({objlist,
                      [o](Report& report, std::string&) {
                        report["asked"] = {{"symbol", o->symbol}, {"type", o->list}};
                        return true;
                      },
                      [o](CSession& session, Report& report) {
                        ComPtr<IRobKorvoObject2> obj;
                        if (!session.Query(IID_IRobKorvoObject2, "IRobKorvoObject2", obj.OutVoid())) return false;
                        CBstr url;
                        ToBstr(SymbolUrl(session, o->symbol), url);
                        // The list types start at 1 while the table starts at 0: "statements" is
                        // index 0 and becomes 1, "data-decls" is index 5 and becomes 6, and
                        // "attributes" is index 8 and becomes 9.
                        const auto type =
                            static_cast<RobObjectListType>(IndexOf(kListTypes, std::size(kListTypes), o->list) + 1);
                        RobPosExt range{}, first{}, last{};
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "GetObjectListExt2",
                                [&](RobInParams* rip) {
                                  return obj->GetObjectListExt2(rip, url.Get(), type, &range, &first, &last, &cc);
                                },
                                [&](VARIANT* answer) {
                                  return obj->UnpackObjectListExt2(answer, &range, &first, &last, &cc);
                                })) {
                          return false;
                        }
                        report["list"] = RangeJson(range);
                        report["first_object"] = RangeJson(first);
                        report["last_object"] = RangeJson(last);
                        report["change_count"] = CountJson(cc);
                        return true;
                      }});

  CLI::App* children = add("children", "the parts of the object in a range (IRobKorvoObject2)");
  children->add_option("--from", o->from, "the object's first LINE,COLUMN")->required();
  children->add_option("--to", o->to, "its last LINE,COLUMN")->required();
  commands.push_back({children,
                      [o](Report& report, std::string& why) {
                        report["asked"] = {{"from", o->from}, {"to", o->to}};
                        // Both ends are parsed here, so a badly typed one stops the command with a
                        // reason before anything is sent.
                        return RangeOption(o->from, o->to, o->range, why);
                      },
                      [o](CSession& session, Report& report) {
                        ComPtr<IRobKorvoObject2> obj;
                        if (!session.Query(IID_IRobKorvoObject2, "IRobKorvoObject2", obj.OutVoid())) return false;
                        RobObjectChildrenEx found{};
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "GetObjectChildren",
                                [&](RobInParams* rip) { return obj->GetObjectChildren(rip, o->range, &found, &cc); },
                                [&](VARIANT* answer) { return obj->UnpackObjectChildren(answer, &found, &cc); })) {
                          return false;
                        }
                        const LONG type = found.type;
                        report["object_type"] = TypeJson(type);
                        Report parts = Report::array();
                        // The code comes from the answer, so it is checked before it indexes the
                        // table. An unknown type still gets its code reported, with an empty list
                        // of parts.
                        if (type >= 0 && type < kObjectTypeCount) {
                          // The union is read as a plain array of ranges, which works because a
                          // member that has ranges consists of nothing else. The table's part
                          // count keeps the loop inside the member that this type uses; a member
                          // mixing ranges with other fields would break both.
                          const auto* ranges = reinterpret_cast<const RobPosExt*>(&found.children);
                          for (size_t i = 0; i < kObjectTypes[type].parts; ++i) parts.push_back(RangeJson(ranges[i]));
                        }
                        report["parts"] = parts;
                        report["change_count"] = CountJson(cc);
                        return true;
                      }});

  commands.push_back(
      {at(add("args", "the arguments of the routine call at a position (IRobKorvoObject2)")), atPrepare,
       [o](CSession& session, Report& report) {
         ComPtr<IRobKorvoObject2> obj;
         if (!session.Query(IID_IRobKorvoObject2, "IRobKorvoObject2", obj.OutVoid())) return false;
         Report list = Report::array();
         // Lives outside the loop because the same retrieval record goes back with each request
         // and carries the state from one page to the next; only the page size is set again.
         RobRetrievalParams params{};
         ULONG cc = 0xFFFFFFFF;
         // Page by page until the controller says the last one came.
         for (int page = 0; page < 10000; ++page) {
           params.noOfElts = 10;  // the answer wrote back how many it held
           // A fresh pointer for each page, so the enumerator of the page before is released
           // before the next one is written.
           ComPtr<IEnumRobArgument2> args;
           const size_t before = list.size();
           if (!session.Call(
                   "GetRoutineArguments2",
                   [&](RobInParams* rip) { return obj->GetRoutineArguments2(rip, o->pos, &params, args.Out(), &cc); },
                   [&](VARIANT* answer) { return obj->UnpackRoutineArguments2(answer, &params, args.Out(), &cc); })) {
             return false;
           }
           const HRESULT hr = ReadAll<IEnumRobArgument2, RobArgument2>(
               args.Get(),
               [&](RobArgument2& a) {
                 list.push_back({{"parameter", a.parNo},
                                 {"alternative", a.altNo},
                                 {"range", RangeJson(a.range)},
                                 {"object_type", TypeJson(a.type)},
                                 {"data_type", NullableText(a.dattyp)}});
               },
               [](RobArgument2& a) { SysFreeString(a.dattyp); });
           // The call itself succeeded here, so the session holds no failure for this; the reason
           // goes into the report. The arguments read so far are dropped, since the list is stored
           // only after the loop.
           if (FAILED(hr)) {
             report["error"] = "the argument list could not be read";
             return false;
           }
           // A page that added nothing also ends the loop, so a controller that never marks its
           // last page cannot hold it here. With 23 arguments the pages bring 10, 10 and 3, and
           // the third one stops it through bLast.
           if (params.bLast != 0 || list.size() == before) break;
         }
         report["arguments"] = list;
         report["change_count"] = CountJson(cc);
         return true;
       }});
}
