#pragma once
// The parts of one program object: GetObjectChildren and UnpackObjectChildren.
//
// Sends "{%d,%d,%d,%d}" (the object's range). Reads the tag "[1]", the object
// type "%d" (0 to 45) and one range "{%d,%d,%d,%d}" per part of that type, in
// the order of its record's fields. Which type has which parts is one table
// (kObjectChildren in ObjectChildren.cpp), made from the records themselves.
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

Utf16String WriteObjectChildrenArgs(const RobPosExt& ext);

// Ranges of the largest record.
constexpr unsigned kMostObjectParts = 9;

// The parts of an object of this type (0 to 45), in the answer's order; 0
// for a type without parts and for a value outside the table.
unsigned ObjectPartCount(LONG type);

struct CObjectChildren {
  bool typeRead = false;  // the type stands in `type`, also when the answer is refused
  LONG type = 0;
  RobPosExt parts[kMostObjectParts] = {};
  unsigned partsRead = 0;  // read, also when the answer is refused
};
CStatus ReadObjectChildren(Utf16View answer, CObjectChildren& read);
// What was read goes into the record: the type when it was read, the parts
// read into the first fields of the type's member. The rest stays.
void ApplyObjectChildren(const CObjectChildren& read, RobObjectChildrenEx* pChildren);
