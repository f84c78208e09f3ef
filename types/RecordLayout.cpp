// Compile-time pins of the documented record layouts and enumeration values:
// clients of both builds rely on them, so a change here breaks them.
#include <windows.h>

#include <cstddef>

#include "RobConnection.h"
#include "RobKorvoModule.h"

// The answer sits at 8 and userDef right after the VARIANT (24 bytes on Win64).
static_assert(offsetof(RobOutParams, result) == 0, "result at 0");
// VARIANT is 8-byte aligned on Win64, so 8 is the first offset after result where it can start.
// Any gap between the two is padding the compiler adds.
static_assert(offsetof(RobOutParams, answer) == 8, "answer at 8");
// Written as a sum so that it states adjacency: 8 + 24 puts userDef at 32. A field slipped in
// between would fail here.
static_assert(offsetof(RobOutParams, userDef) == offsetof(RobOutParams, answer) + sizeof(VARIANT),
              "userDef right after the VARIANT");
// With userDef at 32 this puts reserved at 36, leaving no gap after a 4-byte userDef.
static_assert(offsetof(RobOutParams, reserved) == offsetof(RobOutParams, userDef) + 4, "reserved after userDef");
// From reserved at 36, 4 bytes remain up to 40. As 40 is a multiple of 8, array elements follow
// each other at a stride of 40.
static_assert(sizeof(RobOutParams) == 40 && alignof(RobOutParams) == 8, "RobOutParams is 40 bytes, 8-aligned");
// A VARIANT is 16 bytes on 32-bit Windows, so this line also stops a 32-bit build.
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on Win64");

// Windows keeps long at 4 bytes even in 64-bit code; a compiler with an 8-byte long would shift
// the record fields.
static_assert(sizeof(ULONG) == 4 && sizeof(LONG) == 4 && sizeof(SHORT) == 2 && sizeof(OLECHAR) == 2, "Windows widths");

// A zero-filled call type therefore means Async, so a caller that wants Sync has to set it.
static_assert(RobCallType_Async == 0 && RobCallType_Sync == 1, "RobCallType");
static_assert(RobReplaceMode_ReplaceText == 0 && RobReplaceMode_InsertBefore == 1 && RobReplaceMode_InsertAfter == 2,
              "RobReplaceMode");
static_assert(RobQueryMode_Try == 0 && RobQueryMode_Force == 1, "RobQueryMode");
// Both BufferFull and EndOfFile are non-zero, so a plain test against 0 cannot tell them apart.
static_assert(RobRetrievalStatus_OK == 0 && RobRetrievalStatus_BufferFull == 1 && RobRetrievalStatus_EndOfFile == 2,
              "RobRetrievalStatus");

// RobObjectType: 46 values numbered from 0 in the documented order.
static_assert(RobObjectType_NoObject == 0 && RobObjectType_PlaceHolder == 1 && RobObjectType_End == 2 &&
                  RobObjectType_Module == 3 && RobObjectType_ConstantDeclaration == 4 &&
                  RobObjectType_VariableDeclaration == 5 && RobObjectType_PersistentDeclaration == 6 &&
                  RobObjectType_FunctionDeclaration == 7 && RobObjectType_ProcedureDeclaration == 8 &&
                  RobObjectType_TrapDeclaration == 9,
              "RobObjectType 0-9");
// Numbers are spelled out one by one, so a new enumerator in the middle that shifts the later ones
// fails the build, as does swapping two names.
static_assert(RobObjectType_RequiredParameter == 10 && RobObjectType_OptionalParameter == 11 &&
                  RobObjectType_AlternativeParameter == 12 && RobObjectType_LabelStatement == 13 &&
                  RobObjectType_ReturnStatement == 14 && RobObjectType_RaiseStatement == 15 &&
                  RobObjectType_RetryStatement == 16 && RobObjectType_TrynextStatement == 17 &&
                  RobObjectType_ConnectStatement == 18 && RobObjectType_ExitStatement == 19,
              "RobObjectType 10-19");
static_assert(RobObjectType_GotoStatement == 20 && RobObjectType_AssignmentStatement == 21 &&
                  RobObjectType_IfStatement == 22 && RobObjectType_CompactIfStatement == 23 &&
                  RobObjectType_WhileStatement == 24 && RobObjectType_ForStatement == 25 &&
                  RobObjectType_TestStatement == 26 && RobObjectType_ProcedureCallStatement == 27 &&
                  RobObjectType_ElseifStatementPart == 28 && RobObjectType_CaseStatementPart == 29,
              "RobObjectType 20-29");
static_assert(RobObjectType_RequiredArgument == 30 && RobObjectType_OptionalArgument == 31 &&
                  RobObjectType_ConstantExpression == 32 && RobObjectType_Expression == 33 &&
                  RobObjectType_LiteralExpression == 34 && RobObjectType_DataObjectReference == 35 &&
                  RobObjectType_ObjectName == 36 && RobObjectType_ObjectNameReference == 37 &&
                  RobObjectType_ValueType == 38 && RobObjectType_DataType == 39,
              "RobObjectType 30-39");
// The last value is 45. A further type numbered 46 would pass these checks, while reusing or
// moving a listed number would not.
static_assert(RobObjectType_ArrayDimmensions == 40 && RobObjectType_Comment == 41 &&
                  RobObjectType_ProcedureEvaluateAndCall == 42 && RobObjectType_AliasTypeDeclaration == 43 &&
                  RobObjectType_RecordDeclaration == 44 && RobObjectType_RecordComponentDeclaration == 45,
              "RobObjectType 40-45");

static_assert(sizeof(RobPos) == 8 && sizeof(RobPosExt) == 16, "RobPos, RobPosExt");
// The cursor has the 16 bytes from 4 to 20, the size pinned for RobPosExt. Starting at 4 also
// means that its alignment cannot exceed 4.
static_assert(offsetof(RobRetrievalParams, mark) == 0 && offsetof(RobRetrievalParams, cursor) == 4 &&
                  offsetof(RobRetrievalParams, noOfElts) == 20 && offsetof(RobRetrievalParams, bLast) == 24,
              "RobRetrievalParams");
