#pragma once
// BSTR and VARIANT functions.
#include <oaidl.h>
#include <robcom/typelib.h>
