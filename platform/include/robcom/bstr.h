#pragma once
// BSTR: UTF-16 text that follows a 4-byte byte-length prefix and ends in a
// 16-bit NUL that the length does not count. Embedded NULs are allowed, and a
// null BSTR stands for the empty string.
#include <robcom/base.h>

ROBCOM_API_BEGIN

typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;

EXTERN_C BSTR SysAllocString(const OLECHAR* psz);
// psz null: ui characters, not initialised, terminated.
EXTERN_C BSTR SysAllocStringLen(const OLECHAR* psz, UINT ui);
// len bytes copied as they are; the string is terminated after them.
EXTERN_C BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
// psz may point into *pbstr. FALSE, with *pbstr untouched, when memory runs out.
EXTERN_C INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
EXTERN_C INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
EXTERN_C void SysFreeString(BSTR bstrString);
EXTERN_C UINT SysStringLen(BSTR pbstr);
EXTERN_C UINT SysStringByteLen(BSTR bstr);

// Results of VarBstrCmp and the other comparisons.
#define VARCMP_LT 0
#define VARCMP_EQ 1
#define VARCMP_GT 2
#define VARCMP_NULL 3

// A null operand counts as the empty string.
EXTERN_C HRESULT VarBstrCat(BSTR bstrLeft, BSTR bstrRight, LPBSTR pbstrResult);
// Null and empty compare equal. The order is by letter first, then by case
// (lower before upper); NORM_IGNORECASE leaves out the second step.
EXTERN_C HRESULT VarBstrCmp(BSTR bstrLeft, BSTR bstrRight, LCID lcid, ULONG dwFlags);

ROBCOM_API_END
