#pragma once
// CRobHelperBase: the last error text as the client sees it, through
// IRobHelperBase and the internal IRobBase.
#include <windows.h>

#include "RobKorvoInternal.h"
#include "RobKorvoModule.h"
#include "core/ObjectBase.h"

class CRobHelperBase : public CRobObjectBase, public IRobHelperBase, public IRobBase {
 public:
  // One body for IRobHelperBase, IRobBase and the base's own slot.
  HRESULT STDMETHODCALLTYPE GetLastErrorInfo(BSTR* pErrorText) override;
  HRESULT STDMETHODCALLTYPE SetLastErrorInfo(VARIANT* pData) override;

 protected:
  CRobHelperBase() = default;
  ~CRobHelperBase() = default;
};
