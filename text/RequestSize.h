#pragma once
// The failure of a request text that would not fit its size limit. Such a
// request is refused before anything is sent.
#include <windows.h>

constexpr HRESULT kRequestTooLarge = static_cast<HRESULT>(0xC0048417);
