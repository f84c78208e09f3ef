// Every allocation of the program-structure operations failing in turn, once
// and from there on persistently, operator new as well as (in the Linux
// build) the COM allocators: E_OUTOFMEMORY with the out values at their
// presets (records as the caller left them, no enumerator), or, where the
// failed allocation was not needed, exactly as without a failure. Nothing
// leaks (the sanitizer and valgrind runs see leaks) and no exception leaves
// an interface method (one that did would end this program).

#include <functional>
#include <string>

#include "base/records/RecordOwners.h"
#include "core/wire/SymbolRecord.h"
#include "tests/support/FailingAllocations.h"
#include "tests/structure/StructureFixture.h"

namespace {

class StructureAllocationTest : public StructureTest {
 protected:
  // op returns its HRESULT and shows its out values in *outs.
  void EveryFailure(const char* answer, const std::function<HRESULT(std::string*)>& op, const std::string& succeeded,
                    const std::string& failedOuts) {
    SCOPED_TRACE(answer);
    namespace fa = failing_allocations;
    std::string outs;
    HRESULT hr = S_OK;
    const ULONG runs = fa::ForEachFailure(
        [&] {
          fa::Pause bookkeeping;
          // A run that failed before sending left its answer queued.
          if (ctl.UnusedAnswers() == 0) ctl.Answer(W(answer));
        },
        [&] { hr = op(&outs); },
        [&](fa::Mode mode, ULONG nth, bool failed) {
          SCOPED_TRACE(std::string(fa::ModeName(mode)) + " from allocation " + std::to_string(nth));
          if (failed && hr == E_OUTOFMEMORY) {
            EXPECT_EQ(failedOuts, outs);
          } else {
            EXPECT_EQ(S_OK, hr);
            EXPECT_EQ(succeeded, outs);
          }
        });
    EXPECT_GT(runs, 0u);
  }
};

TEST_F(StructureAllocationTest, EveryOperationSurfacesOutOfMemory) {
  Bind();
  for (int version = 1; version <= 3; ++version) {
    EveryFailure(
        "4 1 4 18 33 2 5 num 7",
        [&](std::string* outs) {
          RobObject o{};
          RobObject3 o3{};
          ULONG cc = 0;
          const HRESULT hr =
              version == 1   ? object->GetObject(nullptr, RobPos{1, 1}, RobObjectDestination_Inner, &o, &cc)
              : version == 2 ? object->GetObject2(nullptr, RobPos{1, 1}, RobObjectDestination2_Inner, &o, &cc)
                             : object->GetObject3(nullptr, RobPos{1, 1}, RobObjectDestination2_Inner, &o3, &cc);
          *outs = Narrow(version == 3 ? o3.dattyp : o.dattyp) + " " + std::to_string(o.lstlen + o3.lstlen) + " " +
                  ShowCC(cc);
          CRecordTraits<RobObject>::Free(o);
          CRecordTraits<RobObject3>::Free(o3);
          return hr;
        },
        "num 5 none", "<null> 0 none");
  }

  for (const bool routine : {false, true}) {
    EveryFailure(
        "#2;Path3;/ctrl1/KORVO/T_ROB1/MainModule/Path3;PRC;1;1;3;0;2;",
        [&](std::string* outs) {
          RobSymbol s{};
          ULONG cc = 0;
          const HRESULT hr = routine ? object->GetRoutine(nullptr, RobPos{1, 1}, &s, &cc)
                                     : object->GetSymbol(nullptr, RobPos{1, 1}, &s, &cc);
          *outs = Narrow(s.name) + " " + (s.props.pProps != nullptr ? "props" : "none");
          FreeRobSymbol(&s);
          return hr;
        },
        "Path3 props", "<null> none");
  }

  CBstr url = Bstr("/ctrl1/KORVO/T_ROB1/MainModule/reg1");
  EveryFailure(
      "3 4 3 30 3 21 3 29",
      [&](std::string* outs) {
        RobPosExt decl{}, val{};
        ULONG cc = 0;
        const HRESULT hr = object->GetSymbolDeclaration(nullptr, url.Get(), &decl, &val, &cc);
        *outs = Show(decl) + " " + ShowCC(cc);
        return hr;
      },
      "{3,4-3,30} none", "{0,0-0,0} none");

  for (const bool second : {false, true}) {
    EveryFailure(
        "[2] {{5,0},{12,7}} {{6,2},{6,20}} {{11,2},{11,30}}",
        [&](std::string* outs) {
          RobPosExt range{}, first{}, last{};
          ULONG cc = 0;
          const HRESULT hr =
              second ? object->GetObjectListExt2(nullptr, url.Get(), RobObjectListType_Statements, &range, &first,
                                                 &last, &cc)
                     : object->GetObjectListExt(nullptr, url.Get(), RobObjectListType_Statements, &range, &cc);
          *outs = Show(range) + " " + ShowCC(cc);
          return hr;
        },
        "{5,0-12,7} none", "{0,0-0,0} none");
  }

  EveryFailure(
      "[1] 21 {3,4,3,5} {3,8,3,12}",
      [&](std::string* outs) {
        RobObjectChildrenEx c{};
        ULONG cc = 0;
        const HRESULT hr = object->GetObjectChildren(nullptr, RobPosExt{{3, 0}, {3, 12}}, &c, &cc);
        *outs = std::to_string(Raw(c.type)) + " " + ShowCC(cc);
        return hr;
      },
      "21 none", "0 none");

  const char* const kArguments =
      "-noelts,all,mark,cc 2,1,1,57 [2] 1 0 {20,12,20,16} 35 num 0 0 2 0 {20,18,20,25} 34 string 0 0";
  EveryFailure(
      kArguments,
      [&](std::string* outs) {
        RobRetrievalParams r{};
        IEnumRobArgument* e = nullptr;
        ULONG cc = 0;
        const HRESULT hr = object->GetRoutineArguments(nullptr, RobPos{20, 6}, &r, &e, &cc);
        *outs = std::string(e != nullptr ? "enum" : "none");
        ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
        return hr;
      },
      "enum", "none");
  EveryFailure(
      kArguments,
      [&](std::string* outs) {
        RobRetrievalParams r{};
        IEnumRobArgument2* e = nullptr;
        ULONG cc = 0;
        HRESULT hr = object->GetRoutineArguments2(nullptr, RobPos{20, 6}, &r, &e, &cc);
        *outs = "none";
        if (e != nullptr) {
          // Reading copies the data type strings: that may fail too, and
          // then delivers nothing.
          RobArgument2 a[2]{};
          ULONG fetched = 0;
          hr = e->RemNext(2, a, &fetched);
          for (ULONG i = 0; i < fetched; ++i) {
            *outs = (i == 0 ? "" : *outs + " ") + Narrow(a[i].dattyp);
            CRecordTraits<RobArgument2>::Free(a[i]);
          }
          ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
        }
        return hr;
      },
      "num string", "none");
}

}  // namespace
