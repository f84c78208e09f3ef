#pragma once
// The whole text of the module, moved through files because it can be larger
// than any request. SetText writes it into a local temporary file, uploads
// that to a controller temporary file and names it in its request
// ("-FilePath \"<controller path>\""); GetText takes the text from the answer
// or downloads, reads and deletes the file that the controller names. Both
// run synchronously only.
//
// The GetText answer: an optional "-CC %lu", then "-Text;<text>" or
// "-FilePath \"<controller path>\"".
#include <windows.h>

#include "base/com/Utf16.h"
#include "core/Fault.h"

struct CTextAnswer {
  ULONG cc = 0;              // read first, kept even when the rest fails
  bool inAnswer = false;     // the text is in the answer itself
  Utf16View text;            // when inAnswer
  Utf16View controllerPath;  // otherwise: the file to download (may be empty)
};
CStatus ReadTextAnswer(Utf16View answer, CTextAnswer& read);
