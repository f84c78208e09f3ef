/*
 * Draws a text bar over itself with a carriage return. Show works out the percentage and drops
 * calls that would repeat it or come too soon; Finish ends the line and resets the state, and the
 * destructor calls it.
 */
#include "tools/robkorvo/ProgressBar.h"

#include <chrono>
#include <string>

#include "tools/robkorvo/Terminal.h"

namespace {

std::uint64_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

CProgressBar::CProgressBar() : CProgressBar(stderr, IsTerminal(stderr), &SteadyMs) {}

CProgressBar::CProgressBar(std::FILE* out, bool enabled, Clock clock)
    : m_out(out), m_enabled(enabled), m_clock(std::move(clock)) {}

CProgressBar::~CProgressBar() { Finish(); }

void CProgressBar::Show(ULONG done, ULONG total) {
  if (!m_enabled) return;
  constexpr int kWidth = 40;
  const std::uint64_t shown = done > total ? total : done;
  // shown is 64 bits wide, so the products cannot overflow. 150 of 400 gives 37 % and 15 marks; a
  // total of 0 counts as complete.
  const int percent = total == 0 ? 100 : static_cast<int>(shown * 100 / total);
  if (percent == m_percent) return;
  const std::uint64_t now = m_clock();
  if (m_shown && percent < 100 && now - m_drawnAt < kIntervalMs) return;
  const int filled = total == 0 ? kWidth : static_cast<int>(shown * kWidth / total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), ' ');
  std::fprintf(m_out, "\r[%s] %3d%%", bar.c_str(), percent);
  std::fflush(m_out);
  m_shown = true;
  m_percent = percent;
  m_drawnAt = now;
  ++m_draws;
}

void CProgressBar::Finish() {
  if (!m_shown) return;
  std::fputs("\n", m_out);
  std::fflush(m_out);
  m_shown = false;
  // Lets a later Show draw the same percentage again.
  m_percent = -1;
}
