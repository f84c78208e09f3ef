#include "tools/robkorvo/SymbolReport.h"

#include <type_traits>

#include "connection/common/Utf8.h"

namespace {

Report Text(BSTR text) { return text == nullptr ? Report() : Report(ToUtf8(text)); }

// An enumeration field by its name; a value without one as its number.
template <size_t N>
Report Named(LONG value, const char* const (&names)[N], LONG first = 0) {
  const LONG index = value - first;
  return index >= 0 && index < static_cast<LONG>(N) && names[index] != nullptr ? Report(names[index]) : Report(value);
}

const char* const kValueTypes[] = {"unknown", "value", "semi-value", "non-value", "none"};
const char* const kStorages[] = {"loaded", "installed", "builtin"};
const char* const kBuiltinTypes[] = {"any",    "num",  "bool",   "string", "switch", "pos",
                                     "orient", "pose", "errnum", "intnum", "taskid"};

Report Storage(RobSymbolStorage storage) { return Named(static_cast<LONG>(storage), kStorages); }
Report ValueType(RobSymbolValueType type) { return Named(static_cast<LONG>(type), kValueTypes); }
Report BuiltinType(RobSymbolBuiltinType type) { return Named(static_cast<LONG>(type), kBuiltinTypes, 1); }

Report Mode(RobSymbolTransferMode mode) {
  switch (mode) {
    case RobSymbolTransferMode_In:
      return "in";
    case RobSymbolTransferMode_Var:
      return "var";
    case RobSymbolTransferMode_Pers:
      return "pers";
    case RobSymbolTransferMode_InOut:
      return "inout";
    case RobSymbolTransferMode_Ref:
      return "ref";
    default:
      return static_cast<LONG>(mode);
  }
}

// The first ndim sizes; an ndim beyond the three dim holds shows three.
Report Dimensions(SHORT ndim, const LONG (&dim)[3]) {
  Report sizes = Report::array();
  for (SHORT d = 0; d < ndim && d < 3; ++d) sizes.push_back(dim[d]);
  return sizes;
}

template <class Data>
Report DataObject(const Data& d) {
  return {{"linked", d.linked}, {"local", d.local}, {"type_url", Text(d.typurl)}, {"data_type", Text(d.dattyp)}};
}

// The union members share their names in both unions; only Variable differs.
template <class U>
Report PropertiesOf(RobSymbolType type, const U& p) {
  switch (type) {
    case RobSymbolType_Atomic:
      return {{"size", p.Atomic.size},
              {"value_type", ValueType(p.Atomic.valtyp)},
              {"type_url", Text(p.Atomic.typurl)},
              {"data_type", Text(p.Atomic.dattyp)},
              {"storage", Storage(p.Atomic.storage)},
              {"builtin_type", BuiltinType(p.Atomic.arltyp)},
              {"key", p.Atomic.key}};
    case RobSymbolType_Record:
      return {{"local", p.Record.local},
              {"size", p.Record.size},
              {"value_type", ValueType(p.Record.valtyp)},
              {"components", p.Record.ncom},
              {"storage", Storage(p.Record.storage)},
              {"builtin_type", BuiltinType(p.Record.arltyp)},
              {"key", p.Record.key}};
    case RobSymbolType_Alias: {
      Report out = DataObject(p.Alias);
      out["storage"] = Storage(p.Alias.storage);
      out["builtin_type"] = BuiltinType(p.Alias.arltyp);
      out["key"] = p.Alias.key;
      return out;
    }
    case RobSymbolType_RecordComponent:
      return {{"linked", p.RecordComponent.linked},
              {"type_url", Text(p.RecordComponent.typurl)},
              {"data_type", Text(p.RecordComponent.dattyp)},
              {"component", p.RecordComponent.comnum},
              {"offset", p.RecordComponent.offset}};
    case RobSymbolType_Constant: {
      Report out = DataObject(p.Constant);
      out["dimensions"] = Dimensions(p.Constant.ndim, p.Constant.dim);
      out["storage"] = Storage(p.Constant.storage);
      out["heap"] = p.Constant.heap;
      return out;
    }
    case RobSymbolType_Variable: {
      Report out = DataObject(p.Variable);
      out["dimensions"] = Dimensions(p.Variable.ndim, p.Variable.dim);
      out["read_only"] = p.Variable.ro;
      out["storage"] = Storage(p.Variable.storage);
      out["heap"] = p.Variable.heap;
      if constexpr (std::is_same_v<U, RobSymbolProperties2>) {
        out["task_var"] = p.Variable.taskvar;
      } else {
        out["task_var"] = nullptr;  // the older record has no such field
      }
      return out;
    }
    case RobSymbolType_Persistent: {
      Report out = DataObject(p.Persistent);
      out["task_pers"] = p.Persistent.taskpers;
      out["dimensions"] = Dimensions(p.Persistent.ndim, p.Persistent.dim);
      out["read_only"] = p.Persistent.ro;
      out["storage"] = Storage(p.Persistent.storage);
      out["heap"] = p.Persistent.heap;
      return out;
    }
    case RobSymbolType_Parameter:
      return {{"linked", p.Parameter.linked},
              {"type_url", Text(p.Parameter.typurl)},
              {"data_type", Text(p.Parameter.dattyp)},
              {"required", p.Parameter.required != 0},
              {"mode", Mode(p.Parameter.mode)},
              {"dimension_count", p.Parameter.ndim},
              {"parameter", p.Parameter.parnum},
              {"alternative", p.Parameter.altnum},
              {"heap", p.Parameter.heap}};
    case RobSymbolType_Function: {
      Report out = DataObject(p.Function);
      out["parameters"] = p.Function.npar;
      out["key"] = p.Function.key;
      out["storage"] = Storage(p.Function.storage);
      return out;
    }
    case RobSymbolType_Procedure:
      return {{"local", p.Procedure.local},
              {"parameters", p.Procedure.npar},
              {"key", p.Procedure.key},
              {"storage", Storage(p.Procedure.storage)}};
    case RobSymbolType_Trap:
      return {{"local", p.Trap.local}, {"key", p.Trap.key}, {"storage", Storage(p.Trap.storage)}};
    case RobSymbolType_Module:
      return {{"system_module", p.Module.sysmod},   {"encoded", p.Module.encode},
              {"no_view", p.Module.noview},         {"no_step_in", p.Module.nostepin},
              {"view_only", p.Module.viewonly},     {"read_only", p.Module.readonly},
              {"file_name", Text(p.Module.filnam)}, {"modified_time", p.Module.m_time},
              {"changed", p.Module.changed},        {"change_count", p.Module.change_count}};
    case RobSymbolType_Task:
      return {{"change_count", p.Task.change_count}};
    default:
      return Report::object();  // labels and loop variables carry nothing
  }
}

}  // namespace

const char* SymbolTypeName(RobSymbolType type) {
  switch (type) {
    case RobSymbolType_Atomic:
      return "atomic";
    case RobSymbolType_Record:
      return "record";
    case RobSymbolType_Alias:
      return "alias";
    case RobSymbolType_RecordComponent:
      return "record component";
    case RobSymbolType_Constant:
      return "constant";
    case RobSymbolType_Variable:
      return "variable";
    case RobSymbolType_Persistent:
      return "persistent";
    case RobSymbolType_Parameter:
      return "parameter";
    case RobSymbolType_Label:
      return "label";
    case RobSymbolType_For:
      return "for";
    case RobSymbolType_Function:
      return "function";
    case RobSymbolType_Procedure:
      return "procedure";
    case RobSymbolType_Trap:
      return "trap";
    case RobSymbolType_Module:
      return "module";
    case RobSymbolType_Task:
      return "task";
    default:
      return nullptr;
  }
}

Report SymbolTypeJson(RobSymbolType type) {
  const char* name = SymbolTypeName(type);
  return name != nullptr ? Report(name) : Report(static_cast<LONG>(type));
}

BSTR DataTypeOf(const RobSymbolPropertiesEx& props) {
  const RobSymbolProperties* p = props.pProps;
  if (p == nullptr) return nullptr;
  switch (props.type) {
    case RobSymbolType_Atomic:
      return p->Atomic.dattyp;
    case RobSymbolType_Alias:
      return p->Alias.dattyp;
    case RobSymbolType_RecordComponent:
      return p->RecordComponent.dattyp;
    case RobSymbolType_Constant:
      return p->Constant.dattyp;
    case RobSymbolType_Variable:
      return p->Variable.dattyp;
    case RobSymbolType_Persistent:
      return p->Persistent.dattyp;
    case RobSymbolType_Parameter:
      return p->Parameter.dattyp;
    case RobSymbolType_Function:
      return p->Function.dattyp;
    default:
      return nullptr;
  }
}

Report PropertiesJson(RobSymbolType type, const RobSymbolProperties* block) {
  return block == nullptr ? Report() : PropertiesOf(type, *block);
}

Report PropertiesJson(RobSymbolType type, const RobSymbolProperties2* block) {
  return block == nullptr ? Report() : PropertiesOf(type, *block);
}

Report SymbolRecordJson(const RobSymbol& symbol) {
  const bool hasType = symbol.props.type != RobSymbolType_NoSymbol;
  const bool hasProps = symbol.props.pProps != nullptr;
  return {{"name", Text(symbol.name)},
          {"symbol_url", Text(symbol.symbolURL)},
          {"symbol_type", hasType ? SymbolTypeJson(symbol.props.type) : Report()},
          {"named", hasProps ? Report(symbol.props.named != 0) : Report()},
          {"properties", PropertiesJson(symbol.props.type, symbol.props.pProps)}};
}
