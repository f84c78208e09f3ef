#pragma once
// Object map of the server: the coclasses in registration order.
#include <windows.h>
#include <unknwn.h>

#include "server/ClassFactory.h"

struct RobObjectMapEntry {
  const CLSID* clsid;
  RobInstanceCreator create;
  const OLECHAR* name;  // "RobKorvoModule", "RobKorvoModule2", ...
};

const RobObjectMapEntry* RobObjectMapBegin();
const RobObjectMapEntry* RobObjectMapEnd();

// The class factory of an entry, made on first request and kept until the module ends.
HRESULT RobGetClassFactory(REFCLSID clsid, REFIID riid, void** ppv);
