// Included before a header of GUIDs, it makes DEFINE_GUID define them here.
#ifndef INITGUID
#define INITGUID
#endif
#include <guiddef.h>
