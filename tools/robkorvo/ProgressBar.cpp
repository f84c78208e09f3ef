#include "tools/robkorvo/ProgressBar.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define ROB_ISATTY _isatty
#define ROB_STDERR 2
#else
#include <unistd.h>
#define ROB_ISATTY isatty
#define ROB_STDERR STDERR_FILENO
#endif

CProgressBar::CProgressBar() : m_enabled(ROB_ISATTY(ROB_STDERR) != 0) {}

CProgressBar::~CProgressBar() {
  if (m_shown) std::fputs("\n", stderr);
}

void CProgressBar::Show(ULONG done, ULONG total) {
  if (!m_enabled) return;
  constexpr int kWidth = 40;
  const double part = total == 0 ? 1.0 : static_cast<double>(done > total ? total : done) / total;
  const int filled = static_cast<int>(part * kWidth);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), ' ');
  std::fprintf(stderr, "\r[%s] %3d%%", bar.c_str(), static_cast<int>(part * 100));
  std::fflush(stderr);
  m_shown = true;
}
