#pragma once
// How an outcome reaches the user: text for a person (the failure on
// standard error) or one JSON object on standard output, led by ok,
// command, url and async for every outcome alike.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

#include "tools/client/ErrorText.h"

using Report = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// What went wrong, for either output.
struct COutcome {
  std::string failed;  // the step, or "usage"
  Report hresult;      // hex text, or null when no HRESULT was involved
  CErrorText error;
  bool fromAnswer = false;
};

class CPrinter {
 public:
  explicit CPrinter(bool json) : m_json(json) {}
  // command is a name of the command table (it outlives the printer).
  void SetCommand(const char* command, const std::string& url, bool async);
  // The report of a success goes to standard error, standard output being
  // the module's (download -, print).
  void ReportToStandardError() { m_reportStream = stderr; }
  // The controller has made a change by now: a later failure says so.
  void SetChanged() { m_changed = true; }
  // While set, a call counted here means the change is made (a command that
  // changes the module, whose calls the session counts).
  // A call sent that did not succeed may have made it.
  void WatchChanges(const unsigned* succeededCalls, const unsigned* sentCalls) {
    m_succeededCalls = succeededCalls;
    m_sentCalls = sentCalls;
  }
  void StopWatching() {
    m_changed = Changed();
    m_mayHaveChanged = MayHaveChanged();
    m_succeededCalls = nullptr;
    m_sentCalls = nullptr;
  }

  int Success(const Report& report) const;
  int Failure(const COutcome& outcome) const;
  int Usage(const std::string& why) const;
  int Version(const std::string& version) const;
  // Allocates nothing: for when memory ran out, even while printing. Once
  // an outcome is printed, memory that runs out as the program ends changes
  // nothing of it: no second outcome, the same status.
  int OutOfMemory() const noexcept;

  // The message of an allocation failure, saying whether a change was made.
  const char* OutOfMemoryText() const noexcept;

  // From now on an allocation failure that ends the program (one thrown
  // where nothing may throw, as a JSON value freed while memory fails) ends
  // it through this printer: exit 1 and "out of memory".
  void EndOnOutOfMemory();

 private:
  bool Changed() const noexcept { return m_changed || (m_succeededCalls != nullptr && *m_succeededCalls > 0); }
  bool MayHaveChanged() const noexcept {
    return m_mayHaveChanged ||
           (m_sentCalls != nullptr && m_succeededCalls != nullptr && *m_sentCalls > *m_succeededCalls);
  }

  Report Envelope(bool ok) const;
  int Printed(int status) const noexcept {
    m_printed = status;
    return status;
  }

  bool m_json;
  const char* m_command = nullptr;
  std::string m_url;
  bool m_async = false;
  bool m_changed = false;
  bool m_mayHaveChanged = false;
  const unsigned* m_succeededCalls = nullptr;
  const unsigned* m_sentCalls = nullptr;
  std::FILE* m_reportStream = stdout;
  mutable int m_printed = -1;  // the status of the outcome printed
};
