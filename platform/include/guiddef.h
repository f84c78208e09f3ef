// GUID record and DEFINE_GUID. DEFINE_GUID declares the GUID, or defines it
// when INITGUID is set; this part is read again on every inclusion so that
// <initguid.h> can switch it on.
#include <robcom/guid.h>

#undef DEFINE_GUID
#ifdef INITGUID
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  EXTERN_C const GUID DECLSPEC_SELECTANY name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
#else
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) EXTERN_C const GUID name
#endif
