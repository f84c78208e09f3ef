#pragma once
// Test helpers for symbol records: a readable rendering of a RobSymbol (every
// field in declaration order) so that expectations are one string, and a
// reader that parses one record from narrow text.
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "RobKorvoModule.h"
#include "core/wire/SymbolRecord.h"
#include "tests/support/TestText.h"

namespace symtest {

// "~" for a null text, the text in quotes otherwise.
inline std::string Text(BSTR text) { return text == nullptr ? "~" : "'" + Narrow(text) + "'"; }

// Builds "name=value" pairs parted by single blanks. Each adder returns the object itself, so
// calls chain in output order: I("size", 4).S("typurl", nullptr) gives "size=4 typurl=~".
class Fields {
 public:
  // Integers are widened to long long first, so an unsigned 32-bit 0xFFFFFFFF prints as
  // 4294967295, while an enumeration field with the same bits prints as -1 through the overload
  // below.
  Fields& I(const char* name, long long value) { return Add(name, std::to_string(value)); }
  // Enumeration fields hold 32-bit values as sent, also values outside the
  // enumeration, so they are read as bytes, never loaded as the enum type.
  template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
  Fields& I(const char* name, const E& value) {
    // The copy below takes exactly four bytes from value. A narrower enumeration would be read
    // past its end and a wider one cut, so both are stopped at compile time.
    static_assert(sizeof(E) == sizeof(std::int32_t), "enumeration fields are 32 bits");
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    // The cast selects the long long overload; passing the enumeration itself would match this
    // template again and recurse.
    return I(name, static_cast<long long>(bits));
  }
  Fields& S(const char* name, BSTR value) { return Add(name, Text(value)); }
  // The reference points into this object and ends with it; Members copies the text before its
  // local builder goes away.
  const std::string& Str() const { return m_out; }

 private:
  Fields& Add(const char* name, const std::string& value) {
    // The blank goes in front of every pair but the first, so the text neither starts nor ends
    // with one.
    if (!m_out.empty()) m_out += ' ';
    m_out += name;
    m_out += '=';
    m_out += value;
    return *this;
  }
  std::string m_out;
};

inline const char* TypeCode(RobSymbolType type) {
  switch (type) {
    case RobSymbolType_NoSymbol:
      return "NONE";
    case RobSymbolType_Atomic:
      return "ATM";
    case RobSymbolType_Record:
      return "REC";
    case RobSymbolType_Alias:
      return "ALI";
    case RobSymbolType_RecordComponent:
      return "RCP";
    case RobSymbolType_Constant:
      return "CON";
    case RobSymbolType_Variable:
      return "VAR";
    case RobSymbolType_Persistent:
      return "PER";
    case RobSymbolType_Parameter:
      return "PAR";
    case RobSymbolType_Label:
      return "LAB";
    case RobSymbolType_For:
      return "FOR";
    case RobSymbolType_Function:
      return "FUN";
    case RobSymbolType_Procedure:
      return "PRC";
    case RobSymbolType_Trap:
      return "TRP";
    case RobSymbolType_Module:
      return "MOD";
    case RobSymbolType_Task:
      return "TSK";
    default:
      return "?";
  }
}

// A template because the Variable member does not have the same type in every properties block.
// The builder is returned, not its text, so that Members can append a further field.
template <class Variable>
Fields VariableFields(const Variable& v) {
  Fields f;
  f.I("linked", v.linked).I("local", v.local).S("typurl", v.typurl).S("dattyp", v.dattyp).I("ndim", v.ndim);
  // The three dimensions are printed whatever ndim says, so an expectation must also state the
  // values of unused ones.
  f.I("dim0", v.dim[0]).I("dim1", v.dim[1]).I("dim2", v.dim[2]).I("ro", v.ro).I("storage", v.storage);
  f.I("heap", v.heap).I("refcount", v.refcount);
  return f;
}

// The member named by type, in declaration order.
template <class Props>
std::string Members(RobSymbolType type, const Props& p) {
  // Stays empty for types without fields and for unknown tags, which then give "{}".
  Fields f;
  switch (type) {
    case RobSymbolType_Atomic: {
      const RobAtomic& a = p.Atomic;
      f.I("size", a.size).I("valtyp", a.valtyp).S("typurl", a.typurl).S("dattyp", a.dattyp);
      f.I("storage", a.storage).I("arltyp", a.arltyp).I("key", a.key).I("refcount", a.refcount);
      break;
    }
    case RobSymbolType_Record: {
      const RobRecord& r = p.Record;
      f.I("local", r.local).I("size", r.size).I("valtyp", r.valtyp).I("ncom", r.ncom).I("storage", r.storage);
      f.I("arltyp", r.arltyp).I("key", r.key).I("refcount", r.refcount);
      break;
    }
    case RobSymbolType_Alias: {
      const RobAlias& a = p.Alias;
      f.I("linked", a.linked).I("local", a.local).S("typurl", a.typurl).S("dattyp", a.dattyp);
      f.I("storage", a.storage).I("arltyp", a.arltyp).I("key", a.key).I("refcount", a.refcount);
      break;
    }
    case RobSymbolType_RecordComponent: {
      const RobRecordComponent& c = p.RecordComponent;
      f.I("linked", c.linked).S("typurl", c.typurl).S("dattyp", c.dattyp).I("comnum", c.comnum);
      f.I("offset", c.offset).I("refcount", c.refcount);
      break;
    }
    case RobSymbolType_Constant: {
      const RobConstant& c = p.Constant;
      f.I("linked", c.linked).I("local", c.local).S("typurl", c.typurl).S("dattyp", c.dattyp).I("ndim", c.ndim);
      f.I("dim0", c.dim[0]).I("dim1", c.dim[1]).I("dim2", c.dim[2]).I("storage", c.storage).I("heap", c.heap);
      f.I("refcount", c.refcount);
      break;
    }
    case RobSymbolType_Variable:
      // The assignment replaces the whole builder, so anything added to f before it would be lost.
      f = VariableFields(p.Variable);
      // The test has to be made at compile time: the branch is dropped for other block types,
      // which then need no taskvar member to compile. The field lands after refcount.
      if constexpr (std::is_same_v<Props, RobSymbolProperties2>) f.I("taskvar", p.Variable.taskvar);
      break;
    case RobSymbolType_Persistent: {
      const RobPersistent& v = p.Persistent;
      f.I("linked", v.linked).I("local", v.local).I("taskpers", v.taskpers).S("typurl", v.typurl);
      f.S("dattyp", v.dattyp).I("ndim", v.ndim).I("dim0", v.dim[0]).I("dim1", v.dim[1]).I("dim2", v.dim[2]);
      f.I("ro", v.ro).I("storage", v.storage).I("heap", v.heap).I("refcount", v.refcount);
      break;
    }
    case RobSymbolType_Parameter: {
      const RobParameter& a = p.Parameter;
      f.I("linked", a.linked).S("typurl", a.typurl).S("dattyp", a.dattyp).I("required", a.required);
      f.I("mode", a.mode).I("ndim", a.ndim).I("parnum", a.parnum).I("altnum", a.altnum).I("heap", a.heap);
      f.I("refcount", a.refcount);
      break;
    }
    case RobSymbolType_Function: {
      const RobFunction& a = p.Function;
      f.I("linked", a.linked).I("local", a.local).S("typurl", a.typurl).S("dattyp", a.dattyp).I("npar", a.npar);
      f.I("key", a.key).I("storage", a.storage).I("refcount", a.refcount);
      break;
    }
    case RobSymbolType_Procedure: {
      const RobProcedure& a = p.Procedure;
      f.I("local", a.local).I("npar", a.npar).I("key", a.key).I("storage", a.storage).I("refcount", a.refcount);
      break;
    }
    case RobSymbolType_Trap: {
      const RobTrap& a = p.Trap;
      f.I("local", a.local).I("key", a.key).I("storage", a.storage).I("refcount", a.refcount);
      break;
    }
    case RobSymbolType_Module: {
      const RobModule& m = p.Module;
      f.I("sysmod", m.sysmod).I("encode", m.encode).I("noview", m.noview).I("nostepin", m.nostepin);
      f.I("viewonly", m.viewonly).I("readonly", m.readonly).S("filnam", m.filnam).I("m_time", m.m_time);
      f.I("changed", m.changed).I("change_count", m.change_count);
      break;
    }
    case RobSymbolType_Task:
      f.I("change_count", p.Task.change_count);
      break;
    default:  // Label, For: nothing defined
      break;
  }
  return "{" + f.Str() + "}";
}

// "name|url|TYPE|named|{members}"; "-" for a record without properties block.
template <class Ex>
std::string DescribeProps(const Ex& props) {
  std::string out = std::string(TypeCode(props.type)) + "|" + std::to_string(props.named) + "|";
  return out + (props.pProps == nullptr ? std::string("-") : Members(props.type, *props.pProps));
}
inline std::string Describe(const RobSymbol& s) {
  return Text(s.name) + "|" + Text(s.symbolURL) + "|" + DescribeProps(s.props);
}

}  // namespace symtest
