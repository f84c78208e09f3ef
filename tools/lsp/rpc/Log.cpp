/*
 * Turns level names into LogLevel values and writes lines stamped in UTC to stderr, or to a stream
 * once ToFile has supplied one. Write drops a disabled level before it reads the clock, then holds
 * the mutex that ToFile also takes, so the destination cannot change in the middle of a line.
 */
#include "tools/lsp/rpc/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace lsp {

namespace {

// Indexed by LogLevel's numeric value, so the order must match the enum: "debug" at index 3 is
// LogLevel::Debug.
constexpr const char* kLevelNames[] = {"error", "warn", "info", "debug", "rpc"};

}  // namespace

bool ParseLogLevel(const std::string& name, LogLevel& level) {
  for (int i = 0; i <= static_cast<int>(LogLevel::Rpc); ++i) {
    if (name == kLevelNames[i]) {
      level = static_cast<LogLevel>(i);
      return true;
    }
  }
  return false;
}

void Log::ToFile(std::unique_ptr<std::ostream> file) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_file = std::move(file);
}

void Log::Write(LogLevel level, const std::string& text) noexcept {
  if (!Enabled(level)) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const int millis =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::tm* utc = std::gmtime(&seconds);  // its buffer is shared: used under the lock
  // Stays empty when gmtime fails; the line is then written without a time.
  char stamp[64] = "";
  if (utc != nullptr) {
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc->tm_year + 1900, utc->tm_mon + 1,
                  utc->tm_mday, utc->tm_hour, utc->tm_min, utc->tm_sec, millis);
  }
  const char* name = kLevelNames[static_cast<int>(level)];
  if (m_file) {
    try {
      *m_file << stamp << ' ' << name << ' ' << text << '\n' << std::flush;
    } catch (...) {  // a log that cannot be written loses the line, nothing else
    }
  } else {
    std::fprintf(stderr, "%s %s %s\n", stamp, name, text.c_str());
  }
}

}  // namespace lsp
