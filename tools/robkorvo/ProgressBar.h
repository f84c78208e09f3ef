#pragma once
// A progress bar on standard error, shown only when that is a terminal.
// Notifications can come thousands of times a second and a terminal write is
// slow (very slow on a Windows console), so the bar is drawn only when what
// it shows changes, at most every 100 ms, and always at 100 %.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>

class CProgressBar {
 public:
  using Clock = std::function<std::uint64_t()>;  // milliseconds

  CProgressBar();  // standard error, when it is a terminal
  // The bar fits in columns less one, so that the terminal never wraps it
  // (a wrapped line leaves pieces of the bar behind).
  CProgressBar(std::FILE* out, bool enabled, Clock clock, int columns = 80);
  ~CProgressBar();
  CProgressBar(const CProgressBar&) = delete;
  CProgressBar& operator=(const CProgressBar&) = delete;

  bool Enabled() const { return m_enabled; }
  void Show(ULONG done, ULONG total);
  // Ends the bar's line, so that what is printed next starts on its own.
  void Finish();
  unsigned Draws() const { return m_draws; }

  static constexpr std::uint64_t kIntervalMs = 100;

 private:
  std::FILE* m_out;
  bool m_enabled;
  Clock m_clock;
  int m_width;  // of the bar's inside; 0: the percentage alone
  bool m_shown = false;
  int m_percent = -1;
  std::uint64_t m_drawnAt = 0;
  unsigned m_draws = 0;
};
