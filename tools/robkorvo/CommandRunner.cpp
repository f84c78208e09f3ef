#include "tools/robkorvo/CommandRunner.h"

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <new>

#include "base/com/ComPtr.h"
#include "tools/robkorvo/CommandCommon.h"
#include "tools/client/Connection.h"
#include "tools/client/LocalFile.h"
#include "tools/robkorvo/ProgressBar.h"
#include "tools/client/Session.h"

namespace {

const char kStandardStream[] = "-";

// COM for this thread, as long as the run lasts.
class CComScope {
 public:
  CComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~CComScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  HRESULT Result() const { return m_hr; }

 private:
  HRESULT m_hr;
};

COutcome SessionOutcome(const CSession& session, bool external) {
  const CFailure& failure = session.Failure();
  COutcome outcome{failure.what, HexCode(failure.hr), failure.error, failure.fromAnswer};
  if (failure.what == "Init") outcome.error.message = InitFailureText(external, failure.hr, outcome.error.message);
  return outcome;
}

// The command on the bound session; the report is filled, or false.
bool RunBound(const CCommand& command, const CArgs& args, CSession& session, Report& report) {
  ComPtr<IUnknown> face;
  if (command.iid != nullptr && !session.Query(*command.iid, command.interfaceName, face.OutVoid())) return false;
  CRun run{session, args, face.Get(), report};
  return command.run(run);
}

}  // namespace

int RunCommand(CCommandLine& line, CPrinter& printer) {
  const CCommand& command = line.Command();
  const CGlobalOptions& options = line.Globals();
  CArgs& args = line.Args();
  // A report that failed while it was filled is never touched again (a JSON
  // value allocates to be freed): it is left as it is, and its memory to the
  // end of the process.
  auto report = std::make_unique<Report>(Report::object());
  std::string why;
  args.json = options.json;
  if (!command.prepare(line.Sub(), args, *report, why)) return printer.Usage(why);
  const bool changes = (command.traits & kChanges) != 0;
  if ((command.traits & kDashIsOutput) != 0 && args.file == kStandardStream) printer.ReportToStandardError();
  if ((command.traits & kTextIsOutput) != 0 && !options.json) printer.ReportToStandardError();
  BinaryStandardStreams();
  WritesFailInsteadOfSignals();

  const CComScope com;
  if (FAILED(com.Result())) return printer.Failure({"CoInitializeEx", HexCode(com.Result()), {}});
  CRunFolder temporary;
  if (!temporary.Start(why)) return printer.Failure({"making the temporary folder", Report(), {why, {}}});
  CConnection connection;
  CConnectionFailure failed;
  if (!connection.Start({options.controller, options.seed, options.external, options.component, options.classVersion},
                        failed)) {
    const Report code = FAILED(failed.hr) ? Report(HexCode(failed.hr)) : Report();
    return printer.Failure({failed.step, code, {failed.why, {}}});
  }
  CSession session(connection.Library(), options.async);
  // Once a call of a changing command succeeded, its change is made.
  struct CWatch {
    CPrinter& printer;
    ~CWatch() { printer.StopWatching(); }
  } watch{printer};
  if (changes) printer.WatchChanges(session.SucceededCallsCounter(), session.SentCallsCounter());
  CProgressBar bar;
  if (bar.Enabled() && !options.json) session.SetProgress([&bar](ULONG done, ULONG total) { bar.Show(done, total); });
  bool ok = false;
  // A text or file too large for this machine's memory fails the command,
  // as any other failure does, instead of ending the program.
  try {
    ok = session.Open(options.classVersion, options.url) && RunBound(command, args, session, *report);
  } catch (const std::bad_alloc&) {
    bar.Finish();
    // Nothing that allocates: memory may still fail.
    report.release();
    return printer.OutOfMemory();
  }
  bar.Finish();
  if (ok) return printer.Success(*report);
  if (report->contains("error"))
    return printer.Failure({command.name, Report(), {(*report)["error"].get<std::string>(), {}}});
  return printer.Failure(SessionOutcome(session, options.external));
}
