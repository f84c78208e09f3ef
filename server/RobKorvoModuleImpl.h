#pragma once
// CRobKorvoModuleImpl: the helper object behind all eight coclasses, the
// operation families composed into one object with one identity; the
// coclass (Coclasses.h) adds the one reference count of the object base. It stands for one module of one task on one
// controller; the coclass decides classVersion and which interfaces QueryInterface answers.
#include <windows.h>

#include "core/Binding.h"
#include "core/ErrorService.h"
#include "base/com/ModuleLock.h"
#include "modpos/ModPosService.h"
#include "rules/RulesService.h"
#include "structure/ObjectService.h"
#include "symbols/SymbolService.h"
#include "text/TextService.h"

// Built before the families, which keep a reference to it.
struct CRobBindingHolder {
  explicit CRobBindingHolder(LONG classVersion) : binding(classVersion) {}
  CRobBinding binding;
};

class CRobKorvoModuleImpl : private CRobBindingHolder,
                            public CRobErrorService,
                            public CRobTextService,
                            public CRobObjectService,
                            public CRobSymbolService,
                            public CRobRulesService,
                            public CRobModPosService {
 public:
  explicit CRobKorvoModuleImpl(LONG version)
      : CRobBindingHolder(version),
        CRobErrorService(binding),
        CRobTextService(binding),
        CRobObjectService(binding),
        CRobSymbolService(binding),
        CRobRulesService(binding),
        CRobModPosService(binding) {}

  // QueryInterface, one body for every interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override { return QueryInterfaceObject(riid, ppv); }

  // The coclass's interface table.
  HRESULT QueryInterfaceObject(REFIID riid, void** ppv);
  LONG ClassVersion() const { return binding.ClassVersion(); }

 protected:
  ~CRobKorvoModuleImpl() = default;

 private:
  CRobModuleLockHold m_moduleLock;
};
