#pragma once
// QueryInterface over a table of the interfaces an object offers.
#include <windows.h>
#include <objbase.h>

#include <initializer_list>

struct InterfaceEntry {
  const IID& iid;
  IUnknown* object;  // the object as that interface; null: not offered
};

// The first entry also answers IID_IUnknown, so that identity holds across
// the interfaces of one object.
HRESULT QueryFrom(REFIID riid, void** ppv, std::initializer_list<InterfaceEntry> entries);
