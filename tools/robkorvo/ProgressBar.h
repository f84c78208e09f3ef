#pragma once
// A progress bar on standard error, shown only when that is a terminal.
#include <windows.h>

class CProgressBar {
 public:
  CProgressBar();
  ~CProgressBar();
  bool Enabled() const { return m_enabled; }
  void Show(ULONG done, ULONG total);

 private:
  bool m_enabled;
  bool m_shown = false;
};
