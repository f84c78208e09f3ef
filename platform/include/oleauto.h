#pragma once
// BSTR and VARIANT functions.
#include <oaidl.h>
