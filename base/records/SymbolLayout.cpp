/*
 * Describes, for each symbol type, which fields its properties block has, at what offset, in what
 * form and for which versions. Small constexpr helpers build one field array per type, kTypes
 * joins each array to its three-letter code and type value, and the two FindLayout overloads
 * search that table by either key. The same entries serve to free and copy blocks, so a change to
 * a table also changes which strings are released.
 */
#include "base/records/SymbolLayout.h"

namespace symbol_layout {
namespace {

// Both unions are read and freed through one layout table, so the members
// they share must sit at the same place, and the block has one size.
static_assert(sizeof(RobSymbolProperties) == sizeof(RobSymbolProperties2), "one block size serves both unions");
// kVariable takes its shared offsets from RobVariable even when the block is a RobVariable2. If
// one of these fields moved, a text entry would make the freeing code pass some other bytes to
// SysFreeString.
static_assert(offsetof(RobVariable, linked) == offsetof(RobVariable2, linked) &&
                  offsetof(RobVariable, local) == offsetof(RobVariable2, local) &&
                  offsetof(RobVariable, typurl) == offsetof(RobVariable2, typurl) &&
                  offsetof(RobVariable, dattyp) == offsetof(RobVariable2, dattyp) &&
                  offsetof(RobVariable, ndim) == offsetof(RobVariable2, ndim) &&
                  offsetof(RobVariable, dim) == offsetof(RobVariable2, dim) &&
                  offsetof(RobVariable, ro) == offsetof(RobVariable2, ro) &&
                  offsetof(RobVariable, storage) == offsetof(RobVariable2, storage) &&
                  offsetof(RobVariable, heap) == offsetof(RobVariable2, heap),
              "RobVariable2 begins with the fields of RobVariable");
// Integer and enumeration fields are stored as 32 bits, 16-bit fields as SHORT.
static_assert(sizeof(LONG) == 4 && sizeof(ULONG) == 4 && sizeof(SHORT) == 2, "Windows widths");
// These fields are listed with the same Int32 kind as plain integers, so a narrower enumeration
// would let a 32-bit store run into the field after it.
static_assert(sizeof(RobSymbolValueType) == 4 && sizeof(RobSymbolStorage) == 4 && sizeof(RobSymbolBuiltinType) == 4 &&
                  sizeof(RobSymbolTransferMode) == 4,
              "enumeration fields are 32 bits");
// sizeof does not evaluate its operand, so no RobConstant is made here; only the widths of the
// members are taken.
static_assert(sizeof(RobConstant{}.dim[0]) == sizeof(LONG) && sizeof(RobConstant{}.ndim) == sizeof(SHORT),
              "dim holds 32-bit values, ndim is 16 bits");

// Offsets are kept in one byte and the cast hides any loss, so a field must start below 256: an
// offset of 260 would be stored as 4. Without explicit versions an entry covers 0 up to
// kNewestVersion.
constexpr FieldSpec Field(FieldKind kind, size_t offset, int fromVersion = 0, int toVersion = kNewestVersion) {
  return FieldSpec{kind, static_cast<unsigned char>(offset), 0, static_cast<signed char>(fromVersion),
                   static_cast<signed char>(toVersion)};
}
constexpr FieldSpec I(size_t offset) { return Field(FieldKind::Int32, offset); }
constexpr FieldSpec H(size_t offset) { return Field(FieldKind::Int16, offset); }
// Each BSTR field has to be listed with this kind. The copy and free loops look at Text entries
// alone, so a string listed as anything else would leak when freed and be shared between a block
// and its copy.
constexpr FieldSpec T(size_t offset) { return Field(FieldKind::Text, offset); }
// Carries two offsets, because the number of dimensions in use is held in a separate field, ndim.
// In the tables that use it the ndim entry comes earlier, so the count is already known when the
// entries are worked through in order.
constexpr FieldSpec Dims(size_t dimOffset, size_t ndimOffset) {
  return FieldSpec{FieldKind::Dims, static_cast<unsigned char>(dimOffset), static_cast<unsigned char>(ndimOffset), 0,
                   kNewestVersion};
}

#define ROB_AT(record, field) offsetof(record, field)

// The fields after `named`, in the order sent.
constexpr FieldSpec kAtomic[] = {
    I(ROB_AT(RobAtomic, size)),   I(ROB_AT(RobAtomic, valtyp)),  T(ROB_AT(RobAtomic, typurl)),
    T(ROB_AT(RobAtomic, dattyp)), I(ROB_AT(RobAtomic, storage)), I(ROB_AT(RobAtomic, arltyp)),
    I(ROB_AT(RobAtomic, key)),
};
// Has no text entry, so freeing such a block releases the block alone.
constexpr FieldSpec kRecord[] = {
    I(ROB_AT(RobRecord, local)), I(ROB_AT(RobRecord, size)),    I(ROB_AT(RobRecord, valtyp)),
    H(ROB_AT(RobRecord, ncom)),  I(ROB_AT(RobRecord, storage)), I(ROB_AT(RobRecord, arltyp)),
    I(ROB_AT(RobRecord, key)),
};
constexpr FieldSpec kAlias[] = {
    I(ROB_AT(RobAlias, linked)),  I(ROB_AT(RobAlias, local)),  T(ROB_AT(RobAlias, typurl)), T(ROB_AT(RobAlias, dattyp)),
    I(ROB_AT(RobAlias, storage)), I(ROB_AT(RobAlias, arltyp)), I(ROB_AT(RobAlias, key)),
};
constexpr FieldSpec kRecordComponent[] = {
    I(ROB_AT(RobRecordComponent, linked)), T(ROB_AT(RobRecordComponent, typurl)), T(ROB_AT(RobRecordComponent, dattyp)),
    H(ROB_AT(RobRecordComponent, comnum)), I(ROB_AT(RobRecordComponent, offset)),
};
// ndim has its own kind here rather than Int16, as it governs the Dims entry that ends the table.
constexpr FieldSpec kConstant[] = {
    I(ROB_AT(RobConstant, linked)),
    I(ROB_AT(RobConstant, local)),
    T(ROB_AT(RobConstant, typurl)),
    T(ROB_AT(RobConstant, dattyp)),
    Field(FieldKind::NDim, ROB_AT(RobConstant, ndim)),
    I(ROB_AT(RobConstant, storage)),
    I(ROB_AT(RobConstant, heap)),
    Dims(ROB_AT(RobConstant, dim), ROB_AT(RobConstant, ndim)),
};
// The last entry is the only one taken from RobVariable2, and it applies from version 2 on. The
// offsets before it hold for both records thanks to the assertion above.
constexpr FieldSpec kVariable[] = {
    I(ROB_AT(RobVariable, linked)),
    I(ROB_AT(RobVariable, local)),
    T(ROB_AT(RobVariable, typurl)),
    T(ROB_AT(RobVariable, dattyp)),
    Field(FieldKind::NDim, ROB_AT(RobVariable, ndim)),
    I(ROB_AT(RobVariable, ro)),
    I(ROB_AT(RobVariable, storage)),
    I(ROB_AT(RobVariable, heap)),
    Dims(ROB_AT(RobVariable, dim), ROB_AT(RobVariable, ndim)),
    Field(FieldKind::Int32Second, ROB_AT(RobVariable2, taskvar), 2),
};
// taskpers sits in the middle of the order and applies from version 1. In version 0 typurl
// therefore follows local directly, and moving the entry would shift every field after it.
constexpr FieldSpec kPersistent[] = {
    I(ROB_AT(RobPersistent, linked)),
    I(ROB_AT(RobPersistent, local)),
    Field(FieldKind::Int32, ROB_AT(RobPersistent, taskpers), 1),
    T(ROB_AT(RobPersistent, typurl)),
    T(ROB_AT(RobPersistent, dattyp)),
    Field(FieldKind::NDim, ROB_AT(RobPersistent, ndim)),
    I(ROB_AT(RobPersistent, ro)),
    I(ROB_AT(RobPersistent, storage)),
    I(ROB_AT(RobPersistent, heap)),
    Dims(ROB_AT(RobPersistent, dim), ROB_AT(RobPersistent, ndim)),
};
// ndim is a plain 16-bit field here, since a parameter has no Dims entry that depends on it.
constexpr FieldSpec kParameter[] = {
    I(ROB_AT(RobParameter, linked)),   T(ROB_AT(RobParameter, typurl)), T(ROB_AT(RobParameter, dattyp)),
    I(ROB_AT(RobParameter, required)), I(ROB_AT(RobParameter, mode)),   H(ROB_AT(RobParameter, ndim)),
    H(ROB_AT(RobParameter, parnum)),   H(ROB_AT(RobParameter, altnum)), I(ROB_AT(RobParameter, heap)),
};
constexpr FieldSpec kFunction[] = {
    I(ROB_AT(RobFunction, linked)),  I(ROB_AT(RobFunction, local)), T(ROB_AT(RobFunction, typurl)),
    T(ROB_AT(RobFunction, dattyp)),  H(ROB_AT(RobFunction, npar)),  I(ROB_AT(RobFunction, key)),
    I(ROB_AT(RobFunction, storage)),
};
constexpr FieldSpec kProcedure[] = {
    I(ROB_AT(RobProcedure, local)),
    H(ROB_AT(RobProcedure, npar)),
    I(ROB_AT(RobProcedure, key)),
    I(ROB_AT(RobProcedure, storage)),
};
constexpr FieldSpec kTrap[] = {
    I(ROB_AT(RobTrap, local)),
    I(ROB_AT(RobTrap, key)),
    I(ROB_AT(RobTrap, storage)),
};
// filnam is the one string a module block owns. The Skip entry names no field: its offset of 0 is
// a filler, and its range of 0 to 0 limits it to version 0, where it holds a place between changed
// and change_count.
constexpr FieldSpec kModule[] = {
    I(ROB_AT(RobModule, sysmod)),
    I(ROB_AT(RobModule, encode)),
    I(ROB_AT(RobModule, noview)),
    I(ROB_AT(RobModule, nostepin)),
    I(ROB_AT(RobModule, viewonly)),
    I(ROB_AT(RobModule, readonly)),
    T(ROB_AT(RobModule, filnam)),
    I(ROB_AT(RobModule, m_time)),
    I(ROB_AT(RobModule, changed)),
    Field(FieldKind::Skip, 0, 0, 0),
    Field(FieldKind::UInt32, ROB_AT(RobModule, change_count)),
};
// Three places limited to version 0 come before change_count, the only field of the block that is
// listed.
constexpr FieldSpec kTask[] = {
    Field(FieldKind::Skip, 0, 0, 0),
    Field(FieldKind::Skip, 0, 0, 0),
    Field(FieldKind::Skip, 0, 0, 0),
    Field(FieldKind::UInt32, ROB_AT(RobTask, change_count)),
};

#undef ROB_AT

// N is deduced from the array, so the count follows when a field is added. An array cannot have
// zero length, which is why the LAB and FOR rows, having no fields, are written out with a null
// pointer and 0.
template <size_t N>
constexpr TypeLayout Layout(Utf16View code, RobSymbolType type, const FieldSpec (&fields)[N]) {
  return TypeLayout{code, type, fields, N};
}

// Every type a record can carry. Fields not sent (refcount, taskpers before
// version 1, taskvar before version 2, dim beyond ndim, dummy) stay 0 from
// the zeroed block.
const TypeLayout kTypes[] = {
    Layout(OLESTR("ATM"), RobSymbolType_Atomic, kAtomic),
    Layout(OLESTR("REC"), RobSymbolType_Record, kRecord),
    Layout(OLESTR("ALI"), RobSymbolType_Alias, kAlias),
    Layout(OLESTR("RCP"), RobSymbolType_RecordComponent, kRecordComponent),
    Layout(OLESTR("CON"), RobSymbolType_Constant, kConstant),
    Layout(OLESTR("VAR"), RobSymbolType_Variable, kVariable),
    Layout(OLESTR("PER"), RobSymbolType_Persistent, kPersistent),
    Layout(OLESTR("PAR"), RobSymbolType_Parameter, kParameter),
    TypeLayout{OLESTR("LAB"), RobSymbolType_Label, nullptr, 0},
    TypeLayout{OLESTR("FOR"), RobSymbolType_For, nullptr, 0},
    Layout(OLESTR("FUN"), RobSymbolType_Function, kFunction),
    Layout(OLESTR("PRC"), RobSymbolType_Procedure, kProcedure),
    Layout(OLESTR("TRP"), RobSymbolType_Trap, kTrap),
    Layout(OLESTR("MOD"), RobSymbolType_Module, kModule),
    Layout(OLESTR("TSK"), RobSymbolType_Task, kTask),
};

}  // namespace

// Returns a pointer into the static table, valid for the life of the module and not to be freed.
// Null means an unlisted type; a type without fields still gets a layout, with count 0, so loops
// over it simply do nothing.
const TypeLayout* FindLayout(RobSymbolType type) {
  for (const TypeLayout& layout : kTypes) {
    if (layout.type == type) return &layout;
  }
  return nullptr;
}

// The whole code must match, in length and case: "VAR" is found, while "var" or "VA" gives null.
const TypeLayout* FindLayout(Utf16View code) {
  for (const TypeLayout& layout : kTypes) {
    if (layout.code == code) return &layout;
  }
  return nullptr;
}

}  // namespace symbol_layout
