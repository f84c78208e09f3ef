// Initial values of a data symbol (IRobKorvoText) and the editing rules:
// instruction and data-type templates, data validation and preferable data
// types (IRobKorvoRules and its successors).
#include "tools/robkorvo/FamilyCommands.h"

#include <oleauto.h>

#include <memory>

#include "base/com/Bstr.h"
#include "base/com/ComPtr.h"
#include "connection/common/Utf8.h"

namespace {

// How many elements one page asks for.
constexpr LONG kPageSize = 10;
// Far more pages than any list has: a controller that never says "last"
// cannot keep the client asking.
constexpr int kMostPages = 10000;

// Puts the error in the report rather than in the session's failure, and returns false so that a
// run step can end with it in one return statement.
bool OutOfMemory(Report& report) {
  report["error"] = "out of memory";
  return false;
}

bool ListUnreadable(Report& report) {
  report["error"] = "the list could not be read from its enumerator";
  return false;
}

// One object shared by all the commands of AddRulesCommands: the option parser writes the texts
// and numbers, and the prepare steps derive hasIndex and pos from them. name holds an instruction
// for template and preftypes, and a data type for typetemplate and validate.
struct CRulesOptions {
  std::string symbol, index, value;
  bool hasIndex = false;
  std::string name, param;
  std::string at;
  short parNum = 0, altNum = 0;
  RobPos pos{};
};

Report InitValueJson(const RobInitValue& v) {
  return {{"index", NullableText(v.index)},
          {"value", NullableText(v.value)},
          {"range", RangeJson(v.range)},
          {"sequence", v.seq_no},
          {"size", v.size}};
}

// SysFreeString accepts null, so this also fits a structure that was zeroed and never filled. The
// pointers are not reset, so call it once for each filled structure.
void FreeInitValue(RobInitValue& v) {
  SysFreeString(v.value);
  SysFreeString(v.index);
}

// A template because RobRulesArg and RobRulesArg2 are both put through it; it may name just the
// members that both have. The flags required and declare become true for whatever is not 0.
template <class Arg>
Report RulesArgJson(const Arg& a) {
  Report out = {{"argument", a.argno},
                {"required", a.required != 0},
                {"name", NullableText(a.argname)},
                {"symbol", NullableText(a.argsym)},
                {"declare", a.declare != 0},
                {"object_type", NullableText(a.objtype)},
                {"data_type", NullableText(a.dattype)},
                {"value", NullableText(a.datvalue)}};
  return out;
}

template <class Arg>
void FreeRulesArg(Arg& a) {
  SysFreeString(a.argname);
  SysFreeString(a.argsym);
  SysFreeString(a.objtype);
  SysFreeString(a.dattype);
  SysFreeString(a.datvalue);
}

// Symbol URL and index, with a null index when none was given.
bool SymbolArgs(CSession& session, const CRulesOptions& o, CBstr& url, CBstr& index) {
  // o.hasIndex has to be set by now, which symbolPrepare does. Without an index the second
  // conversion is skipped and counts as success, so false means that a conversion failed.
  return ToBstr(SymbolUrl(session, o.symbol), url) && (!o.hasIndex || ToBstr(o.index, index));
}

}  // namespace

// Registers seven commands, each as a parser entry, a prepare step that records what was asked,
// and a run step that talks to the component. The prepare step must come first, as some run steps
// use the hasIndex or pos that it sets.
void AddRulesCommands(const AddSubcommand& add, std::vector<CFamilyCommand>& commands) {
  // The options are bound to fields of this object and the stored lambdas hold copies of the
  // pointer, so it lives on after this function returns, when the command line is parsed and a
  // command runs.
  auto o = std::make_shared<CRulesOptions>();
  // Captures add by reference, which holds because this lambda is called within the function and
  // not stored.
  auto symbolCommand = [o, &add](const char* name, const char* what) {
    CLI::App* sub = add(name, what);
    sub->add_option("symbol", o->symbol, "data symbol URL, or a name in the bound module")->required();
    sub->add_option("--index", o->index, "the element, as the controller writes it: {2} or {1,3}");
    return sub;
  };
  auto symbolPrepare = [o](Report& report, std::string&) {
    // An --index given as empty text counts as not given: the component then gets a null index,
    // and the report shows an empty Report instead of a text.
    o->hasIndex = !o->index.empty();
    report["asked"] = {{"symbol", o->symbol}, {"index", o->hasIndex ? Report(o->index) : Report()}};
    return true;
  };

  commands.push_back(
      {symbolCommand("initvalues", "every initial value of a data symbol (IRobKorvoText)"), symbolPrepare,
       [o](CSession& session, Report& report) {
         IRobKorvoText* text = session.Text();
         CBstr url, index;
         if (!SymbolArgs(session, *o, url, index)) return OutOfMemory(report);
         // Kept across the pages, so that what an answer writes into it goes along with the next
         // request.
         RobRetrievalParams params{};
         // A call that leaves the count alone thus hands CountJson 0xFFFFFFFF and not a believable
         // 0.
         ULONG cc = 0xFFFFFFFF;
         Report values = Report::array();
         // With answers of 10, 10 and 3 values, before is 0, 10 and 20; the third ends the loop if
         // it sets bLast. If it does not, a fourth that brings nothing leaves the size at 23,
         // equal to before, and ends it too.
         for (int page = 0; page < kMostPages; ++page) {
           params.noOfElts = kPageSize;  // the answer wrote back how many it held
           // A fresh pointer for each page, so that one page's enumerator is released before the
           // next one is asked for.
           ComPtr<IEnumRobInitValue> list;
           const size_t before = values.size();
           // Both lambdas fill the same list, params and cc: the first directly when the session
           // is synchronous, the second out of the answer when it is asynchronous. The code after
           // the call need not know which way it went.
           if (!session.Call(
                   "GetInitialValues",
                   [&](RobInParams* rip) {
                     return text->GetInitialValues(rip, url.Get(), index.Get(), &params, list.Out(), &cc);
                   },
                   [&](VARIANT* answer) { return text->UnpackInitialValues(answer, &params, list.Out(), &cc); })) {
             return false;
           }
           // FAILED is a macro: without the extra parentheses the comma between the template
           // arguments would split the call into two macro arguments.
           if (FAILED((ReadAll<IEnumRobInitValue, RobInitValue>(
                   list.Get(), [&](RobInitValue& v) { values.push_back(InitValueJson(v)); }, FreeInitValue)))) {
             return ListUnreadable(report);
           }
           if (params.bLast != 0 || values.size() == before) break;
         }
         report["values"] = values;
         report["change_count"] = CountJson(cc);
         return true;
       }});

  commands.push_back({symbolCommand("initvalue", "one initial value of a data symbol (IRobKorvoText)"), symbolPrepare,
                      [o](CSession& session, Report& report) {
                        IRobKorvoText* text = session.Text();
                        CBstr url, index;
                        if (!SymbolArgs(session, *o, url, index)) return OutOfMemory(report);
                        // Zeroed so that freeing its strings below does nothing when the call
                        // fails before anything is written.
                        RobInitValue value{};
                        ULONG cc = 0xFFFFFFFF;
                        const bool ok = session.Call(
                            "GetInitialValue",
                            [&](RobInParams* rip) {
                              return text->GetInitialValue(rip, url.Get(), index.Get(), &value, &cc);
                            },
                            [&](VARIANT* answer) { return text->UnpackInitialValue(answer, &value, &cc); });
                        // No early return on failure here: the strings must be freed on both
                        // paths, and after InitValueJson has read them.
                        if (ok) {
                          report["initial_value"] = InitValueJson(value);
                          report["change_count"] = CountJson(cc);
                        }
                        FreeInitValue(value);
                        return ok;
                      }});

  // symbolCommand has added the symbol by the time it returns, so value becomes the second
  // positional argument.
  CLI::App* setValue = symbolCommand("setinitvalue", "set an initial value of a data symbol (IRobKorvoText)");
  setValue->add_option("value", o->value, "the new value as the module writes it")->required();
  commands.push_back({setValue,
                      [o, symbolPrepare](Report& report, std::string& why) {
                        // Must run before value is added, as it assigns the whole of asked and
                        // would drop it. Its result needs no test, since it returns true on all
                        // input.
                        symbolPrepare(report, why);
                        report["asked"]["value"] = o->value;
                        return true;
                      },
                      [o](CSession& session, Report& report) {
                        IRobKorvoText* text = session.Text();
                        CBstr url, index, value;
                        if (!SymbolArgs(session, *o, url, index) || !ToBstr(o->value, value)) {
                          return OutOfMemory(report);
                        }
                        ULONG cc = 0xFFFFFFFF;
                        if (!session.Call(
                                "SetInitialValue",
                                [&](RobInParams* rip) {
                                  return text->SetInitialValue(rip, url.Get(), index.Get(), value.Get(), &cc);
                                },
                                [&](VARIANT* answer) { return text->UnpackSetInitialValue(answer, &cc); })) {
                          return false;
                        }
                        report["change_count"] = CountJson(cc);
                        return true;
                      }});

  CLI::App* instr = add("template", "the template of an instruction at a position (IRobKorvoRules2)");
  instr->add_option("instruction", o->name, "instruction name")->required();
  instr->add_option("--at", o->at, "LINE,COLUMN where it would go")->required();
  instr->add_option("--par", o->parNum, "parameter number override (with --alt)");
  instr->add_option("--alt", o->altNum, "alternative number override (with --par)");
  commands.push_back(
      {instr,
       [o](Report& report, std::string& why) {
         // Recorded before the position is parsed, so the report holds the text as typed even when
         // PositionOption refuses it.
         report["asked"] = {{"instruction", o->name}, {"at", o->at}, {"par", o->parNum}, {"alt", o->altNum}};
         return PositionOption(o->at, "--at", o->pos, why);
       },
       [o](CSession& session, Report& report) {
         // Asked for here and not in the session's Open, so a coclass without this interface fails
         // this command and leaves those that need just IRobKorvoText working.
         ComPtr<IRobKorvoRules2> rules;
         if (!session.Query(IID_IRobKorvoRules2, "IRobKorvoRules2", rules.OutVoid())) return false;
         CBstr name;
         if (!ToBstr(o->name, name)) return OutOfMemory(report);
         RobRetrievalParams params{};
         // One request with no page loop, unlike initvalues: what its enumerator holds is taken as
         // the result.
         params.noOfElts = -1;
         ComPtr<IEnumRobRulesArg2> list;
         int select = 0;
         ULONG cc = 0xFFFFFFFF;
         if (!session.Call(
                 "GenerateInstructionTemplate2",
                 [&](RobInParams* rip) {
                   return rules->GenerateInstructionTemplate2(rip, name.Get(), o->parNum, o->altNum, o->pos, &params,
                                                              list.Out(), &select, &cc);
                 },
                 [&](VARIANT* answer) {
                   return rules->UnpackInstructionTemplate2(answer, &params, list.Out(), &select, &cc);
                 })) {
           return false;
         }
         Report args = Report::array();
         if (FAILED((ReadAll<IEnumRobRulesArg2, RobRulesArg2>(
                 list.Get(),
                 [&](RobRulesArg2& a) {
                   Report item = RulesArgJson(a);
                   item["dimensions"] = a.ndim;
                   args.push_back(item);
                 },
                 FreeRulesArg<RobRulesArg2>)))) {
           return ListUnreadable(report);
         }
         report["selected_parameter"] = select;
         report["arguments"] = args;
         return true;
       }});

  CLI::App* type = add("typetemplate", "the template of a data type's value at a position (IRobKorvoRules)");
  type->add_option("datatype", o->name, "data type name")->required();
  type->add_option("--at", o->at, "LINE,COLUMN where it would go")->required();
  commands.push_back(
      {type,
       [o](Report& report, std::string& why) {
         report["asked"] = {{"data_type", o->name}, {"at", o->at}};
         // Sets the o->pos that the run step below sends; without this step the request would go
         // out with the zeroed position.
         return PositionOption(o->at, "--at", o->pos, why);
       },
       [o](CSession& session, Report& report) {
         ComPtr<IRobKorvoRules> rules;
         if (!session.Query(IID_IRobKorvoRules, "IRobKorvoRules", rules.OutVoid())) return false;
         CBstr name;
         if (!ToBstr(o->name, name)) return OutOfMemory(report);
         RobRetrievalParams params{};
         params.noOfElts = -1;
         ComPtr<IEnumRobRulesArg> list;
         ULONG cc = 0xFFFFFFFF;
         if (!session.Call(
                 "GenerateDataTypeTemplate",
                 [&](RobInParams* rip) {
                   return rules->GenerateDataTypeTemplate(rip, name.Get(), o->pos, &params, list.Out(), &cc);
                 },
                 [&](VARIANT* answer) { return rules->UnpackDataTypeTemplate(answer, &params, list.Out(), &cc); })) {
           return false;
         }
         Report args = Report::array();
         if (FAILED((ReadAll<IEnumRobRulesArg, RobRulesArg>(
                 list.Get(), [&](RobRulesArg& a) { args.push_back(RulesArgJson(a)); }, FreeRulesArg<RobRulesArg>)))) {
           return ListUnreadable(report);
         }
         report["arguments"] = args;
         return true;
       }});

  CLI::App* validate = add("validate", "whether a value fits a data type (IRobKorvoRules2)");
  validate->add_option("datatype", o->name, "data type name")->required();
  validate->add_option("value", o->value, "the value as the module would hold it")->required();
  commands.push_back({validate,
                      [o](Report& report, std::string&) {
                        report["asked"] = {{"data_type", o->name}, {"value", o->value}};
                        return true;
                      },
                      [o](CSession& session, Report& report) {
                        ComPtr<IRobKorvoRules2> rules;
                        if (!session.Query(IID_IRobKorvoRules2, "IRobKorvoRules2", rules.OutVoid())) return false;
                        CBstr name, value, component;
                        if (!ToBstr(o->name, name) || !ToBstr(o->value, value)) return OutOfMemory(report);
                        // The verdict is the HRESULT: a failure from the component or the
                        // controller makes Call return false, with the reason in the session's
                        // failure, and valid is then not written at all. The string in component
                        // is an addition to a success.
                        if (!session.Call(
                                "ValidateData",
                                [&](RobInParams* rip) {
                                  return rules->ValidateData(rip, name.Get(), value.Get(), component.Out());
                                },
                                [&](VARIANT* answer) { return rules->UnpackValidateData(answer, component.Out()); })) {
                          return false;
                        }
                        report["valid"] = true;
                        report["answer"] = NullableText(component.Get());
                        return true;
                      }});

  CLI::App* pref = add("preftypes", "the preferable data types of an instruction's parameter (IRobKorvoRules3)");
  pref->add_option("instruction", o->name, "instruction name")->required();
  pref->add_option("parameter", o->param, "parameter name")->required();
  commands.push_back(
      {pref,
       [o](Report& report, std::string&) {
         report["asked"] = {{"instruction", o->name}, {"parameter", o->param}};
         return true;
       },
       [o](CSession& session, Report& report) {
         ComPtr<IRobKorvoRules3> rules;
         if (!session.Query(IID_IRobKorvoRules3, "IRobKorvoRules3", rules.OutVoid())) return false;
         CBstr name, param;
         if (!ToBstr(o->name, name) || !ToBstr(o->param, param)) return OutOfMemory(report);
         RobRetrievalParams params{};
         Report types = Report::array();
         // The same paging as in initvalues, though without a change count: an answer with 10
         // types and no bLast leads to another request, and an answer that adds none ends the
         // loop.
         for (int page = 0; page < kMostPages; ++page) {
           params.noOfElts = kPageSize;  // the answer wrote back how many it held
           ComPtr<IEnumRobPreferableDataTypes> list;
           const size_t before = types.size();
           if (!session.Call(
                   "GetPreferableDataTypes",
                   [&](RobInParams* rip) {
                     return rules->GetPreferableDataTypes(rip, name.Get(), param.Get(), &params, list.Out());
                   },
                   [&](VARIANT* answer) { return rules->UnpackPreferableDataTypes(answer, &params, list.Out()); })) {
             return false;
           }
           if (FAILED((ReadAll<IEnumRobPreferableDataTypes, RobPreferableDataTypes>(
                   list.Get(),
                   [&](RobPreferableDataTypes& t) {
                     types.push_back({{"name", NullableText(t.name)}, {"data_type", NullableText(t.type)}});
                   },
                   [](RobPreferableDataTypes& t) {
                     SysFreeString(t.name);
                     SysFreeString(t.type);
                   })))) {
             return ListUnreadable(report);
           }
           if (params.bLast != 0 || types.size() == before) break;
         }
         // Not reached when a page fails, so types gathered before the failure are left out of the
         // report.
         report["types"] = types;
         return true;
       }});
}
