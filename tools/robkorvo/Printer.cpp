#include "tools/robkorvo/Printer.h"

#include <atomic>
#include <cstdlib>
#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif
#include <typeinfo>
#include <exception>
#include <iostream>
#include <new>

#include "tools/robkorvo/Terminal.h"

namespace {

const char kChangedOutOfMemory[] =
    "out of memory after the controller made the change: the module has changed (see info or print)";
// The change was asked for and memory ran out before its answer was read:
// the controller may have made it already.
const char kMaybeChangedOutOfMemory[] =
    "out of memory while the controller made the change: the module may have changed (see info or print)";

std::string HumanKey(std::string key) {
  for (char& c : key) {
    if (c == '_') c = ' ';
  }
  return key;
}

// A value as a person reads it: a position as LINE,COLUMN, an object as its
// fields in a row, null as "none".
std::string HumanValue(const Report& value) {
  if (value.is_null()) return "none";
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number()) {
    return value[0].dump() + "," + value[1].dump();
  }
  if (value.is_object()) {
    std::string text;
    for (auto item = value.begin(); item != value.end(); ++item) {
      if (!text.empty()) text += ", ";
      text += HumanKey(item.key()) + " " + HumanValue(*item);
    }
    return text;
  }
  return value.dump();
}

// Controls are escaped on a terminal. (print writes the module text itself,
// as it comes: TextOutput.h.)
void PrintHuman(const Report& report, std::ostream& out, bool terminal) {
  auto shown = [terminal](const std::string& text) { return terminal ? EscapeControls(text) : text; };
  for (auto item = report.begin(); item != report.end(); ++item) {
    if (item->is_array() && !item->empty() && item->front().is_object()) {
      // A list of records: one line each.
      out << HumanKey(item.key()) << ":\n";
      for (const Report& element : *item) out << "  " << shown(HumanValue(element)) << '\n';
    } else {
      out << HumanKey(item.key()) << ": " << shown(HumanValue(*item)) << '\n';
    }
  }
}

// A JSON string of text, written a character at a time.
void PutJsonString(const char* text, std::FILE* out) noexcept {
  static const char kHex[] = "0123456789abcdef";
  std::fputc('"', out);
  for (const char* p = text; *p != 0; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      std::fputc('\\', out);
      std::fputc(c, out);
    } else if (c < 0x20) {
      std::fputs("\\u00", out);
      std::fputc(kHex[c >> 4], out);
      std::fputc(kHex[c & 0xF], out);
    } else {
      std::fputc(c, out);
    }
  }
  std::fputc('"', out);
}

}  // namespace

void CPrinter::SetCommand(const char* command, const std::string& url, bool async) {
  m_command = command;
  m_url = url;
  m_async = async;
}

Report CPrinter::Envelope(bool ok) const {
  // Made an object first: a null value turned into one by its first key is
  // left broken when that fails.
  Report out = Report::object();
  out["ok"] = ok;
  out["command"] = m_command == nullptr ? Report() : Report(m_command);
  out["url"] = m_url.empty() ? Report() : Report(m_url);
  out["async"] = m_async;
  return out;
}

int CPrinter::Success(const Report& report) const {
  std::ostream& out = m_reportStream == stdout ? std::cout : std::cerr;
  if (m_json) {
    Report whole = Envelope(true);
    whole.update(report);
    out << whole.dump(2) << '\n';
  } else {
    PrintHuman(report, out, IsTerminal(m_reportStream));
  }
  out.flush();
  return Printed(kExitOk);
}

int CPrinter::Failure(const COutcome& outcome) const {
  if (m_json) {
    Report out = Envelope(false);
    out["failed"] = outcome.failed;
    out["hresult"] = outcome.hresult;
    out["error"] = outcome.error.message;
    out["trace"] = outcome.error.trace;
    std::cout << out.dump(2) << '\n';
    std::cout.flush();
    return Printed(kExitFailed);
  }
  const bool terminal = IsTerminal(stderr);
  auto shown = [terminal](const std::string& text) { return terminal ? EscapeControls(text) : text; };
  std::cerr << "robkorvo: " << outcome.failed << " failed";
  if (outcome.hresult.is_string()) std::cerr << ": " << outcome.hresult.get<std::string>();
  std::cerr << '\n';
  if (!outcome.error.message.empty()) std::cerr << "  " << shown(outcome.error.message) << '\n';
  if (!outcome.error.trace.empty()) {
    std::cerr << "  trace:";
    for (const std::string& item : outcome.error.trace) std::cerr << ' ' << item;
    std::cerr << '\n';
  } else if (outcome.fromAnswer) {
    std::cerr << "  trace: none, the controller's answer came to the callback without passing the component\n";
  }
  return Printed(kExitFailed);
}

int CPrinter::Usage(const std::string& why) const {
  if (m_json) {
    Report out = Envelope(false);
    out["failed"] = "usage";
    out["hresult"] = nullptr;
    out["error"] = why;
    out["trace"] = Report::array();
    std::cout << out.dump(2) << '\n';
  } else {
    std::cerr << "robkorvo: " << why << "\nRun robkorvo --help, or robkorvo COMMAND --help, for more information.\n";
  }
  std::cout.flush();
  return Printed(kExitUsage);
}

int CPrinter::Version(const std::string& version) const {
  if (m_json) {
    Report out = Envelope(true);
    out["version"] = version;
    std::cout << out.dump(2) << '\n';
  } else {
    std::cout << version << '\n';
  }
  std::cout.flush();
  return Printed(kExitOk);
}

const char* CPrinter::OutOfMemoryText() const noexcept {
  if (Changed()) return kChangedOutOfMemory;
  return MayHaveChanged() ? kMaybeChangedOutOfMemory : kOutOfMemoryText;
}

namespace {

const CPrinter* g_endingPrinter = nullptr;
// A real shortage passes the new handler before std::bad_alloc is thrown,
// even where the exception is then lost (a library function that may not
// throw).
std::atomic<bool> g_memoryRanOut{false};

void NoteShortage() {
  g_memoryRanOut = true;
  throw std::bad_alloc();
}

// What ends the program: an allocation failure, as far as can be told.
bool EndsForWantOfMemory() noexcept {
  if (const std::exception_ptr thrown = std::current_exception()) {
    try {
      std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
      return true;
    } catch (...) {
      return false;
    }
  }
#ifdef __GLIBCXX__
  // An exception thrown where none may be is not caught: its type is known.
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type != nullptr && *type == typeid(std::bad_alloc);
#else
  return false;
#endif
}

[[noreturn]] void EndThroughPrinter() {
  if (g_endingPrinter != nullptr && (g_memoryRanOut || EndsForWantOfMemory())) {
    std::_Exit(g_endingPrinter->OutOfMemory());
  }
  std::abort();
}

}  // namespace

void CPrinter::EndOnOutOfMemory() {
  g_endingPrinter = this;
  std::set_new_handler(NoteShortage);
  std::set_terminate(EndThroughPrinter);
}

int CPrinter::OutOfMemory() const noexcept {
  if (m_printed >= 0) return m_printed;
  std::cout.clear();
  std::fflush(stdout);
  const char* step = m_command != nullptr ? m_command : "robkorvo";
  if (m_json) {
    std::fputs("{\n  \"ok\": false,\n  \"command\": ", stdout);
    if (m_command != nullptr) {
      PutJsonString(m_command, stdout);
    } else {
      std::fputs("null", stdout);
    }
    std::fputs(",\n  \"url\": ", stdout);
    if (m_url.empty()) {
      std::fputs("null", stdout);
    } else {
      PutJsonString(m_url.c_str(), stdout);
    }
    std::fputs(m_async ? ",\n  \"async\": true" : ",\n  \"async\": false", stdout);
    std::fputs(",\n  \"failed\": ", stdout);
    PutJsonString(step, stdout);
    std::fputs(",\n  \"hresult\": null,\n  \"error\": ", stdout);
    PutJsonString(OutOfMemoryText(), stdout);
    std::fputs(",\n  \"trace\": []\n}\n", stdout);
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "robkorvo: %s failed\n  %s\n", step, OutOfMemoryText());
  }
  return kExitFailed;
}
