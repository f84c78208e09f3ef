#pragma once
// The server's log: stderr or a file, never stdout (stdout carries only
// frames). The rpc level adds one line per message: method, id, size and
// time, never a module's text.
#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

namespace lsp {

enum class LogLevel { Error, Warn, Info, Debug, Rpc };

// "error", "warn", "info", "debug" or "rpc"; false for anything else.
bool ParseLogLevel(const std::string& name, LogLevel& level);

class Log {
 public:
  Log() = default;
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Lines go to file from now on, instead of stderr.
  void ToFile(std::unique_ptr<std::ostream> file);
  void SetLevel(LogLevel level) { m_level.store(static_cast<int>(level)); }
  bool Enabled(LogLevel level) const { return static_cast<int>(level) <= m_level.load(); }
  // Writes one line with the time and the level; never throws.
  void Write(LogLevel level, const std::string& text) noexcept;

 private:
  std::atomic<int> m_level{static_cast<int>(LogLevel::Warn)};
  std::mutex m_mutex;
  std::unique_ptr<std::ostream> m_file;
};

}  // namespace lsp
