/*
 * Draws a one-line progress bar by returning to the line's start and writing over it. Show works
 * out the percentage and skips the draw when nothing visible changed or the last draw is too
 * recent; Finish ends the line and resets that state, and the destructor calls it too.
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

// "[", the bar, "] ", " 42%".
constexpr int kBesideTheBar = 7;
constexpr int kWidest = 40;
constexpr int kNarrowest = 5;

CProgressBar::CProgressBar()
    : CProgressBar(stderr, IsTerminal(stderr), &SteadyMs, IsTerminal(stderr) ? TerminalColumns(stderr) : 80) {}

CProgressBar::CProgressBar(std::FILE* out, bool enabled, Clock clock, int columns)
    : m_out(out), m_enabled(enabled), m_clock(std::move(clock)) {
  // 80 columns leave 72, cut to 40; 12 columns leave 4, too few, so the width is 0.
  const int room = columns - 1 - kBesideTheBar;
  m_width = room >= kNarrowest ? (room < kWidest ? room : kWidest) : 0;
}

CProgressBar::~CProgressBar() { Finish(); }

void CProgressBar::Show(ULONG done, ULONG total) {
  if (!m_enabled) return;
  const std::uint64_t shown = done > total ? total : done;
  const int percent = total == 0 ? 100 : static_cast<int>(shown * 100 / total);
  if (percent == m_percent) return;
  const std::uint64_t now = m_clock();
  // A skipped draw leaves m_percent alone, so a later call with the same percentage can still draw
  // it.
  if (m_shown && percent < 100 && now - m_drawnAt < kIntervalMs) return;
  if (m_width == 0) {
    std::fprintf(m_out, "\r%3d%%", percent);
  } else {
    // Rounds down: 42 of 100 on a width of 40 fills 16.
    const int filled = total == 0 ? m_width : static_cast<int>(shown * static_cast<unsigned>(m_width) / total);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(m_width - filled), ' ');
    std::fprintf(m_out, "\r[%s] %3d%%", bar.c_str(), percent);
  }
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
  m_percent = -1;
}
