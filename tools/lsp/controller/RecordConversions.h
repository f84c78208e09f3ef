#pragma once
// Positions and ranges between the component's records and controller terms.
// A column of -1 travels as the 32-bit word the controller reads back as -1.
#include <windows.h>

#include "RobKorvoModule.h"
#include "tools/lsp/controller/ControllerTerms.h"

namespace lsp {

inline RobPos ToRobPos(ControllerPosition p) { return {static_cast<ULONG>(p.line), static_cast<ULONG>(p.column)}; }
inline RobPosExt ToRobRange(const ControllerRange& r) { return {ToRobPos(r.first), ToRobPos(r.last)}; }
inline ControllerPosition FromRobPos(const RobPos& p) { return {static_cast<LONG>(p.line), static_cast<LONG>(p.col)}; }
inline ControllerRange FromRobRange(const RobPosExt& r) { return {FromRobPos(r.startPos), FromRobPos(r.endPos)}; }

}  // namespace lsp
