// Binding the helper to a module.
#include "text/TextService.h"

HRESULT STDMETHODCALLTYPE CRobTextService::Init(BSTR URL) { return Binding().Init(URL); }
