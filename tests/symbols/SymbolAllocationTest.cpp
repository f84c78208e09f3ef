// Every allocation of the symbol search and information operations failing
// in turn: E_OUTOFMEMORY with the out values at their presets (the caller's
// retrieval record and properties record untouched), nothing leaked (the
// sanitizer and valgrind runs see leaks). Uses the Linux COM layer's hooks.
#include <robcom_testing.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "RobKorvoInternal.h"
#include "tests/symbols/SymbolSearchFixture.h"

namespace {

using symtest::DescribeProps;

// Repeats one operation while its allocations fail in turn and compares the out values after each
// run with a rendered text. EveryFailure is the general sweep; EveryListFailure fixes the out
// values and the expected texts for calls that return an enumerator.
class SymbolAllocationTest : public SymbolTest {
 protected:
  // op returns its HRESULT; show, called once the run is over (it may
  // allocate), renders its out values. answer null: an unpack, which sends
  // nothing.
  void EveryFailure(const char* answer, const std::function<HRESULT()>& op, const std::function<std::string()>& show,
                    const std::string& succeeded, const std::set<std::string>& failedOuts,
                    std::set<std::string>* errors = nullptr) {
    const ULONG runs = RobComForEachAllocationFailure(
        [&] {
          // A run that failed before sending left its answer queued.
          if (answer != nullptr && ctl.UnusedAnswers() == 0) ctl.Answer(W(answer));
          return op();
        },
        [&](HRESULT hr, bool failed) {
          // A run that hit a failed allocation must not report success or another error code:
          // swallowing the failure breaks the test just as a wrong code does.
          EXPECT_EQ(failed ? E_OUTOFMEMORY : S_OK, hr);
          const std::string outs = show();
          if (failed) {
            // A set, because the state left behind can depend on how far the operation got before
            // the allocation failed.
            EXPECT_EQ(1u, failedOuts.count(outs)) << outs;
          } else {
            EXPECT_EQ(succeeded, outs);
          }
          // The message depends on which allocation failed, so the messages are only gathered here
          // and the caller looks for the ones that must occur.
          if (failed && errors != nullptr) errors->insert(Error());
        });
    // Guards against a sweep that passes only because hardly any allocation was made to fail.
    EXPECT_GT(runs, 2u);
  }

  using ListCall = std::function<HRESULT(RobRetrievalParams*, IEnumRobSymbol**, ULONG*)>;
  void EveryListFailure(const char* answer, const ListCall& call, std::set<std::string>* errors = nullptr) {
    // These live outside the lambdas because the operation fills them and the rendering reads them
    // after the run.
    RobRetrievalParams retrieval{};
    IEnumRobSymbol* symbols = nullptr;
    ULONG cc = 0;
    EveryFailure(
        answer,
        [&] {
          // Reset for each run to values the answer does not produce. An untouched retrieval
          // record then shows as 9,9,9, and an enumerator pointer the call forgot to clear stays
          // at 8 instead of null.
          retrieval = RobRetrievalParams{9, {}, 9, 9};
          symbols = reinterpret_cast<IEnumRobSymbol*>(8);
          cc = 0;
          return call(&retrieval, &symbols, &cc);
        },
        [&] {
          ComPtr<IEnumRobSymbol> held;
          // Takes over the reference the call returned, so a successful run's enumerator is
          // released once it has been rendered.
          held.Attach(symbols);
          return Elements(symbols) + " " + Retrieval(retrieval) + " " + (cc == kNoCC ? "none" : std::to_string(cc));
        },
        kListRead, {kListFailed}, errors);
  }
};

TEST_F(SymbolAllocationTest, EverySearchSurfacesOutOfMemory) {
  Bind();
  RobSymbolSearchProperties props = DefaultSearchProps();
  CBstr block = Bstr("/T/M/main");
  props.blockURL = block.Get();
  props.loopVariable = 0;
  CBstr reg = Bstr("^r");
  CBstr type = Bstr("KORVO/num");
  std::set<std::string> errors;
  const ListCall searches[] = {
      [&](auto* r, auto** e, auto* cc) {
        return search->SearchSymbols(nullptr, props, type.Get(), 160, reg.Get(), r, e, cc);
      },
      [&](auto* r, auto** e, auto* cc) { return search->SearchSymbolsBySymbolTypes(nullptr, props, 160, r, e, cc); },
      [&](auto* r, auto** e, auto* cc) {
        return search->SearchSymbolsByRegularExpression(nullptr, props, reg.Get(), r, e, cc);
      },
      [&](auto* r, auto** e, auto* cc) {
        return search->SearchSymbolsByDataType(nullptr, props, type.Get(), r, e, cc);
      },
      [&](auto* r, auto** e, auto* cc) {
        return search->SearchSymbolsByDataTypeAndRegExp(nullptr, props, type.Get(), reg.Get(), r, e, cc);
      },
      [&](auto* r, auto** e, auto* cc) {
        return search->SearchSymbolsByClassificationKey(nullptr, props, 3, r, e, cc);
      },
      [&](auto* r, auto** e, auto* cc) {
        return search->SearchSymbols2(nullptr, props, type.Get(), 160, reg.Get(), 2, r, e, cc);
      },
  };
  for (const ListCall& call : searches) EveryListFailure(kListAnswer, call, &errors);
  // The array's own failure carries its message through the three levels.
  EXPECT_EQ(1u, errors.count("CRobSymbolSearch::UnpackSearchSymbols. Can't allocate enum object data:"
                             "RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; "));
  EXPECT_EQ(1u, errors.count("UnpackSearchSymbols. ParseSymbol failed:RobSymbolSearchImpl[#]; "
                             "RobSymbolSearchImpl[#]; RobSymbolSearchImpl[#]; "));
}

TEST_F(SymbolAllocationTest, TheBlockSearchesAndTheListUnpacksSurfaceOutOfMemory) {
  Bind();
  CBstr url = Bstr("/T/M/r");
  EveryListFailure(kListAnswer, [&](auto* r, auto** e, auto* cc) {
    return info->GetRoutineParameters(nullptr, url.Get(), r, e, cc);
  });
  EveryListFailure(kListAnswer, [&](auto* r, auto** e, auto* cc) {
    return info->GetRecordComponents(nullptr, url.Get(), r, e, cc);
  });
  std::set<std::string> errors;
  using Unpack =
      HRESULT (STDMETHODCALLTYPE IRobKorvoSymbolInfo2::*)(VARIANT*, RobRetrievalParams*, IEnumRobSymbol**, ULONG*);
  CSymbolAnswer answer(kListAnswer);
  for (Unpack unpack :
       {&IRobKorvoSymbolInfo2::UnpackRoutineParameters, &IRobKorvoSymbolInfo2::UnpackRecordComponents}) {
    EveryListFailure(nullptr,
                     [&](auto* r, auto** e, auto* cc) { return (info.Get()->*unpack)(answer.Get(), r, e, cc); });
  }
  EveryListFailure(
      nullptr, [&](auto* r, auto** e, auto* cc) { return search->UnpackSearchSymbols(answer.Get(), r, e, cc); },
      &errors);
  EXPECT_EQ(1u, errors.count("UnpackSearchSymbols. Can't create enum object!:RobSymbolSearchImpl[#]; "));
}

TEST_F(SymbolAllocationTest, ThePropertyRequestsAndUnpacksSurfaceOutOfMemory) {
  Bind();
  const char* const kAnswer = "#2;VAR;1;0;1;/KORVO/num;num;1;0;0;16;5;1;";
  const std::string read =
      "VAR|1|{linked=0 local=1 typurl='/KORVO/num' dattyp='num' ndim=1 dim0=5 dim1=0 dim2=0 ro=0 "
      "storage=0 heap=16 refcount=0";
  CBstr url = Bstr("/T/M/reg1");
  CSymbolAnswer answer(kAnswer);
  ULONG cc = 0;
  auto count = [&] { return std::string(cc == kNoCC ? " none" : " " + std::to_string(cc)); };
  for (bool unpackOnly : {false, true}) {
    SCOPED_TRACE(unpackOnly ? "unpack" : "request");
    CRecord<RobSymbolPropertiesEx> props;
    EveryFailure(
        unpackOnly ? nullptr : kAnswer,
        [&] {
          props.Clear();
          props->type = RobSymbolType_Label;
          cc = 0;
          return unpackOnly ? info->UnpackSymbolProperties(answer.Get(), props.Get(), &cc)
                            : info->GetSymbolProperties(nullptr, url.Get(), props.Get(), &cc);
        },
        [&] { return DescribeProps(*props.Get()) + count(); }, read + "} none", {"LAB|0|- none"});
    CRecord<RobSymbolPropertiesEx2> props2;
    EveryFailure(
        unpackOnly ? nullptr : kAnswer,
        [&] {
          props2.Clear();
          props2->type = RobSymbolType_Label;
          cc = 0;
          return unpackOnly ? info->UnpackSymbolProperties2(answer.Get(), props2.Get(), &cc)
                            : info->GetSymbolProperties2(nullptr, url.Get(), props2.Get(), &cc);
        },
        // A failure after the type code was read keeps the type.
        [&] { return DescribeProps(*props2.Get()) + count(); }, read + " taskvar=1} none",
        {"LAB|0|- none", "VAR|0|- none"});
  }
}

// A list's records are made when RemNext reaches them, and all at once when
// Sort or GetArray needs them: each allocation failing there is E_OUTOFMEMORY
// with nothing delivered, the read position kept and the list whole.
TEST_F(SymbolAllocationTest, RecordsMadeWhenTakenSurfaceOutOfMemoryAndKeepTheList) {
  const std::string read = kListRead;
  const std::string first = read.substr(0, read.find(" / "));
  const std::string second = read.substr(first.size() + 3, read.find(" 3,2,1") - first.size() - 3);
  using Step = std::function<HRESULT(IEnumRobSymbol*, std::string*)>;
  struct StepCase {
    const char* name;
    Step step;
    std::string succeeded;  // what the step shows when nothing failed
    std::string left;       // the records left to read after it
  };
  const StepCase steps[] = {
      {"RemNext of both",
       [](IEnumRobSymbol* e, std::string* shown) {
         RobSymbol two[2];
         std::memset(two, 0xCD, sizeof(two));
         ULONG fetched = 7;
         const HRESULT hr = e->RemNext(2, two, &fetched);
         *shown = std::to_string(fetched);
         for (ULONG i = 0; i < fetched; ++i) FreeRobSymbol(&two[i]);
         return hr;
       },
       "1", ""},
      {"Sort", [](IEnumRobSymbol* e, std::string*) { return e->Sort(0); }, "", second},
      {"GetArray with its first element",
       [](IEnumRobSymbol* e, std::string* shown) {
         ComPtr<IRobEnumInternal> internal;
         e->QueryInterface(IID_IRobEnumInternal, internal.OutVoid());
         ULONG count = 0;
         void* firstElement = reinterpret_cast<void*>(8);
         const HRESULT hr = internal->GetArray(&count, &firstElement);
         *shown = std::to_string(count) + (firstElement == nullptr ? " null" : " array");
         return hr;
       },
       "2 array", second},
  };
  for (const StepCase& c : steps) {
    SCOPED_TRACE(c.name);
    CSymbolAnswer answer(kListAnswer);
    RobRetrievalParams retrieval{};
    ULONG cc = 0;
    ComPtr<IEnumRobSymbol> symbols;
    ASSERT_EQ(S_OK, search->UnpackSearchSymbols(answer.Get(), &retrieval, symbols.Out(), &cc));
    // After the first record, so that a kept position shows.
    ASSERT_EQ(S_OK, symbols->Skip(1));
    std::string shown;
    const ULONG runs = RobComForEachAllocationFailure(
        [&] {
          shown.clear();
          return c.step(symbols.Get(), &shown);
        },
        [&](HRESULT hr, bool failed) {
          if (!failed) {
            EXPECT_EQ(c.succeeded, shown);
            return;
          }
          EXPECT_EQ(E_OUTOFMEMORY, hr);
          if (!shown.empty()) {
            EXPECT_TRUE(shown == "0" || shown == "2 null") << shown;
          }
          // Nothing moved: the next record is still the second.
          ComPtr<IEnumRobSymbol> clone;
          ASSERT_EQ(S_OK, symbols->Clone(clone.Out()));
          EXPECT_EQ(second, Elements(clone.Get()));
        });
    EXPECT_GE(runs, 1u);
    ComPtr<IEnumRobSymbol> clone;
    ASSERT_EQ(S_OK, symbols->Clone(clone.Out()));
    EXPECT_EQ(c.left, Elements(clone.Get()));
    ASSERT_EQ(S_OK, symbols->Reset());
    EXPECT_EQ(first + " / " + second, Elements(symbols.Get()));
  }
}

}  // namespace
