#pragma once
// The Win32 subset of the Linux COM layer: types, error codes, GUIDs,
// synchronisation, debug output, code pages, the registry and process services.
#include <robcom/base.h>
#include <robcom/hresult.h>
#include <guiddef.h>
#include <robcom/sync.h>
#include <robcom/debug.h>
#include <robcom/codepage.h>
#include <robcom/registry.h>
#include <robcom/system.h>
