#pragma once
// Report sites pass their own line; each source file names its reporting
// source once as kReportSource.
#define ROB_REPORT_ERROR(hr, ...) ReportError((hr), kReportSource, __LINE__, __VA_ARGS__)
#define ROB_DEBUG_TRACE(message) CRobObjectBase::DebugTrace(__FILE__, (message))
