#pragma once
// Reading and replacing a range of the module text.
//
// SetTextRange sends "-InsMode %s -BegPos %d,%d -EndPos %d,%d -QMode %s
// -Text %d " and the text itself, up to text_len characters or its first
// null; the whole request must stay below the connection's largest message.
// GetTextRange sends the range and reads "[-Head ]l,c;l,c;status;[cc;]text".
#include <windows.h>

#include "RobKorvoModule.h"
#include "base/com/Utf16.h"
#include "core/Fault.h"

struct CSetTextRangeArgs {
  LONG repMode;  // as the caller passed them
  RobPosExt range;
  ULONG textLength;
  const unsigned short* text;
  LONG queryMode;
  bool sendBefore;  // the coclass knows "Before"
  ULONG maxMessageSize;
};
// *requestLength: the header and text_len, as the size limit counts them.
CStatus WriteSetTextRangeArgs(const CSetTextRangeArgs& in, Utf16String& args, ULONGLONG* requestLength);

struct CTextRangeAnswer {
  RobPosExt range{};
  LONG status = 0;  // passed on as the controller sent it, also outside the enumeration
  ULONG cc = 0;     // kNoChangeCount without a "-Head"
  Utf16View text;   // within the answer
};
CStatus ReadTextRange(Utf16View answer, CTextRangeAnswer& read);
