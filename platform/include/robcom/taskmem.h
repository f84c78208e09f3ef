#pragma once
// The task allocator: memory that crosses an interface and that the receiver
// frees with CoTaskMemFree.
#include <robcom/base.h>

ROBCOM_API_BEGIN

EXTERN_C LPVOID CoTaskMemAlloc(SIZE_T cb);
// pv null allocates; cb 0 frees and returns null. Null, with pv untouched,
// when memory runs out.
EXTERN_C LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
EXTERN_C void CoTaskMemFree(LPVOID pv);

ROBCOM_API_END
