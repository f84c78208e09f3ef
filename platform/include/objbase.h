#pragma once
// COM: IUnknown, IClassFactory, apartments, activation, the task allocator, GUID text.
#include <windows.h>
#include <unknwn.h>
#include <robcom/taskmem.h>
#include <robcom/activation.h>
