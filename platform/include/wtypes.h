#pragma once
// The automation data types.
#include <windows.h>
#include <robcom/bstr.h>
#include <robcom/variant.h>
