#pragma once
// The module URL /{controller}/KORVO/{task}/{module}: controller and task of
// 1 to 63 characters, the module cut to 63, anything after it dropped.
#include <windows.h>

#include "base/com/Utf16.h"

struct CModuleUrl {
  Utf16String controller;
  Utf16String task;
  Utf16String module;
  size_t consumed = 0;  // characters of the text up to the module name's end
};

// False when fewer than the three pieces could be read.
bool ParseModuleUrl(const OLECHAR* text, size_t length, CModuleUrl& url);
