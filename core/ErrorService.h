#pragma once
// CRobErrorService: the last error text as the client sees it, through
// IRobHelperBase and the internal IRobBase (one body for both).
#include <windows.h>

#include "RobKorvoInternal.h"
#include "RobKorvoModule.h"
#include "core/Binding.h"

class CRobErrorService : public IRobHelperBase, public IRobBase {
 public:
  HRESULT STDMETHODCALLTYPE GetLastErrorInfo(BSTR* pErrorText) override;
  HRESULT STDMETHODCALLTYPE SetLastErrorInfo(VARIANT* pData) override;

 protected:
  explicit CRobErrorService(CRobBinding& binding) : m_binding(binding) {}
  ~CRobErrorService() = default;

 private:
  CRobBinding& m_binding;
};
