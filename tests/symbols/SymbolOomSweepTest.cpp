// Every operation of the symbol search and information family with the 1st,
// 2nd, 3rd ... allocation failing, once and from there on persistently,
// operator new as well as (in the Linux build) the COM allocators: each run
// ends in E_OUTOFMEMORY with the out values at their presets, or, where the
// failed allocation was not needed, exactly as without a failure. An
// exception that escapes an interface method ends this program, which is the
// check; leaks show in the sanitizer and valgrind runs.
//
// Synchronous calls pass a callback, so that delivering a failure runs under
// the sweep; asynchronous ones wait for the answer and unpack it.
#include <windows.h>

#include <string>

#include "tests/support/FailingAllocations.h"
#include "tests/support/OperationSweep.h"
#include "tests/support/SweepCallback.h"
#include "tests/symbols/SymbolSearchFixture.h"

namespace {

namespace fa = failing_allocations;
using symtest::DescribeProps;

// The out values of any operation here.
struct Outs {
  // The nines are marks: Retrieval prints "9,9,9" for a struct nothing has written to, while the
  // scripted list answer prints "3,2,1".
  RobRetrievalParams retrieval{9, {}, 9, 9};
  ComPtr<IEnumRobSymbol> symbols;
  // Zero is not kNoCC. A failed run that prints "none" therefore shows that the operation itself
  // set the value, and a printed "0" shows that it did not.
  ULONG cc = 0;
  CRecord<RobSymbolPropertiesEx> props;
  CRecord<RobSymbolPropertiesEx2> props2;

  // Puts the presets back and lets go of what the run before left. The label type is set only
  // here, not by the member initialisers, so the expected "LAB|0|-" needs a Reset before the run.
  // Label differs from the VAR of the scripted answer, which makes visible whether the type was
  // written.
  void Reset() {
    retrieval = RobRetrievalParams{9, {}, 9, 9};
    symbols.Release();
    cc = 0;
    props.Clear();
    props->type = RobSymbolType_Label;
    props2.Clear();
    props2->type = RobSymbolType_Label;
  }
};

std::string Count(ULONG cc) { return cc == kNoCC ? "none" : std::to_string(cc); }
// Elements reads the enumerator to its end, so the text can be taken once per result.
std::string ShowList(Outs& o) { return Elements(o.symbols.Get()) + " " + Retrieval(o.retrieval) + " " + Count(o.cc); }
std::string ShowProps(Outs& o) { return DescribeProps(*o.props.Get()) + " " + Count(o.cc); }
std::string ShowProps2(Outs& o) { return DescribeProps(*o.props2.Get()) + " " + Count(o.cc); }

// Borrowed pointers only: the fixture's ComPtr and CBstr members own the objects and strings and
// have to outlive every use of this struct.
struct Ops {
  IRobKorvoSymbolSearch2* search;
  IRobKorvoSymbolInfo2* info;
  RobSymbolSearchProperties props;
  BSTR regExp;
  BSTR dataType;
  BSTR url;
};

using Request = HRESULT (*)(const Ops&, RobInParams*, Outs&);
using Unpack = HRESULT (*)(const Ops&, VARIANT*, Outs&);
using Show = std::string (*)(Outs&);

// Read as version 2: type VAR, named 1, linked 0, local 1, both type texts, ndim 1, ro 0, storage
// 0, heap 16, then the single dim 5 and taskvar 1.
const char* const kPropsAnswer = "#2;VAR;1;0;1;/KORVO/num;num;1;0;0;16;5;1;";
// The closing brace is left off on purpose: one row appends "}", the other " taskvar=1}".
const char* const kVarRead =
    "VAR|1|{linked=0 local=1 typurl='/KORVO/num' dattyp='num' ndim=1 dim0=5 dim1=0 dim2=0 "
    "ro=0 storage=0 heap=16 refcount=0";

// Shared by the seven searches that get an answer, since they all return the same list format. The
// two list operations of the info interface have unpack methods of their own.
HRESULT UnpackList(const Ops& o, VARIANT* v, Outs& out) {
  return o.search->UnpackSearchSymbols(v, &out.retrieval, out.symbols.Out(), &out.cc);
}

// One row of the sweep. The lambdas capture nothing, so they convert to plain function pointers;
// whatever they need has to arrive through Ops and Outs. A null unpack keeps the row out of the
// asynchronous test.
struct OpCase {
  const char* name;
  Request request;
  Unpack unpack;
  const char* answer;
  Show show;
  std::string succeeded;
  // After a failure; alternatives separated by '|'.
  std::string failed;
};

const OpCase kCases[] = {
    {"SearchSymbols",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbols(rip, o.props, o.dataType, 160, o.regExp, &out.retrieval, out.symbols.Out(),
                                      &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbolsBySymbolTypes",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbolsBySymbolTypes(rip, o.props, 160, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbolsByRegularExpression",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbolsByRegularExpression(rip, o.props, o.regExp, &out.retrieval, out.symbols.Out(),
                                                         &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbolsByDataType",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbolsByDataType(rip, o.props, o.dataType, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbolsByDataTypeAndRegExp",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbolsByDataTypeAndRegExp(rip, o.props, o.dataType, o.regExp, &out.retrieval,
                                                         out.symbols.Out(), &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbolsByClassificationKey",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbolsByClassificationKey(rip, o.props, -2, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbols2",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.search->SearchSymbols2(rip, o.props, o.dataType, 160, o.regExp, 3, &out.retrieval, out.symbols.Out(),
                                       &out.cc);
     },
     UnpackList, kListAnswer, ShowList, kListRead, kListFailed},
    {"SearchSymbols with a refused type mask",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       // Both expected texts are the untouched presets. The count stays "0" here, not "none" as in
       // the other list rows, because the refusal comes before cc is written.
       const HRESULT hr = o.search->SearchSymbols(rip, o.props, o.dataType, 32768, o.regExp, &out.retrieval,
                                                  out.symbols.Out(), &out.cc);
       // The refusal is the expected outcome; only its allocations may fail.
       return hr == E_INVALIDARG ? S_OK : hr;
     },
     nullptr, nullptr, ShowList, "<none> 9,9,9 0", "<none> 9,9,9 0"},
    {"GetRoutineParameters",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.info->GetRoutineParameters(rip, o.url, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) {
       return o.info->UnpackRoutineParameters(v, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     kListAnswer, ShowList, kListRead, kListFailed},
    {"GetRecordComponents",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.info->GetRecordComponents(rip, o.url, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) {
       return o.info->UnpackRecordComponents(v, &out.retrieval, out.symbols.Out(), &out.cc);
     },
     kListAnswer, ShowList, kListRead, kListFailed},
    {"GetSymbolProperties",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       // Reads the same version 2 answer as GetSymbolProperties2 but has no place for taskvar. A
       // failure here leaves the preset type, so "LAB" is the one accepted outcome.
       return o.info->GetSymbolProperties(rip, o.url, out.props.Get(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.info->UnpackSymbolProperties(v, out.props.Get(), &out.cc); },
     kPropsAnswer, ShowProps, std::string(kVarRead) + "} none", "LAB|0|- none"},
    {"GetSymbolProperties2",
     [](const Ops& o, RobInParams* rip, Outs& out) {
       return o.info->GetSymbolProperties2(rip, o.url, out.props2.Get(), &out.cc);
     },
     [](const Ops& o, VARIANT* v, Outs& out) { return o.info->UnpackSymbolProperties2(v, out.props2.Get(), &out.cc); },
     // A failure after the type code was read keeps the type.
     kPropsAnswer, ShowProps2, std::string(kVarRead) + " taskvar=1} none", "LAB|0|- none|VAR|0|- none"},
};

class SymbolOomSweepTest : public SymbolTest {
 protected:
  // The order matters: the base SetUp fetches search and info, and only then can ops copy their
  // raw pointers.
  void SetUp() override {
    SymbolTest::SetUp();
    Bind();
    ctl.SetAsync(true);
    ops = Ops{search.Get(), info.Get(), DefaultSearchProps(), regExp.Get(), dataType.Get(), url.Get()};
    // The default search properties send no items. A block URL and a cleared flag give the request
    // something to carry, so building those items runs under the sweep as well.
    ops.props.blockURL = block.Get();
    ops.props.loopVariable = 0;
  }

  // Each row gets its own Outs. It is declared before the call because the row made from it works
  // on it by reference through all runs of the sweep.
  void Sweep(const OpCase& c, bool async) {
    Outs outs;
    SweepOperation(ctl, sweepCallback, SweptRow(c, ops, outs), async);
  }

  // These strings exist from construction on, so SetUp can hand out their pointers; they stay
  // unchanged for the whole test.
  CBstr regExp = Bstr("^r");
  CBstr dataType = Bstr("KORVO/num");
  CBstr url = Bstr("/T/M/r");
  CBstr block = Bstr("/T/M/main");
  Ops ops{};
  SweepCallback sweepCallback;
};

TEST_F(SymbolOomSweepTest, SynchronousOperationsEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : kCases) {
    // All rows share one test, so the trace is what names the failing operation.
    SCOPED_TRACE(c.name);
    Sweep(c, false);
  }
}

TEST_F(SymbolOomSweepTest, AsynchronousOperationsAndTheirUnpacksEndInOutOfMemoryOrSucceed) {
  for (const OpCase& c : kCases) {
    // The refused type mask yields no answer, so there is nothing to wait for or unpack.
    if (c.unpack == nullptr) continue;
    SCOPED_TRACE(c.name);
    Sweep(c, true);
  }
}

}  // namespace
