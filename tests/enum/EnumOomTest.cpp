// The enumerators with the layer's allocator failing at each allocation in
// turn: RemNext, Clone, InitArray's copy and the hand-off fail with
// E_OUTOFMEMORY, deliver nothing and leak nothing (the sanitizer and
// valgrind runs see leaks). Linux only: uses the COM layer's hooks.
#include <gtest/gtest.h>

#include <robcom_testing.h>

#include <cstring>
#include <vector>

#include "tests/enum/EnumTestElements.h"

namespace {

using namespace enumtest;

// Runs each enumerator operation under RobComForEachAllocationFailure, which takes the operation
// and a check that is told the result and whether an allocation failed. The typed tests repeat
// this for each element type. The operation runs again and again on the same objects, so it resets
// its out values first, and a failed run must leave the objects fit for the next one.
template <class T>
class RobEnumOom : public testing::Test {};

using ElementTypes = testing::Types<RobInitValue, RobArgument, RobArgument2, RobPosExt, RobRulesArg, RobRulesArg2,
                                    RobPreferableDataTypes, RobSymbol>;
TYPED_TEST_SUITE(RobEnumOom, ElementTypes);

TYPED_TEST(RobEnumOom, RemNextDeliversNothingAndKeepsThePosition) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({1, 2, 3, 4});
  ASSERT_TRUE(e);
  // Starts at the second element, so that a failed run that moved the position would spoil the 2,
  // 3, 4 expected at the end.
  ASSERT_EQ(e->Skip(1), S_OK);
  T out[3];
  ULONG fetched = 0;
  RobComForEachAllocationFailure(
      [&] {
        std::memset(out, 0, sizeof(out));
        // A value that RemNext would not deliver, so the 0 checked after a failure must have been
        // written by the call.
        fetched = 77;
        return e->RemNext(3, out, &fetched);
      },
      [&](HRESULT hr, bool failed) {
        if (failed) {
          EXPECT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(fetched, 0u);
          // Freed and nulled: the caller has nothing to release.
          for (const T& element : out) {
            // Free changes no byte of an element that owns nothing. If the copy differs from the
            // original afterwards, the failed call left something to release.
            T copy = element;
            RobEnumElement<T>::Free(copy);
            EXPECT_TRUE(std::memcmp(&copy, &element, sizeof(T)) == 0);
          }
          return;
        }
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(fetched, 3u);
        std::vector<std::string> got;
        for (T& element : out) {
          got.push_back(TestElement<T>::Describe(element));
          RobEnumElement<T>::Free(element);
        }
        EXPECT_EQ(got, Expected<T>({2, 3, 4}));
      });
}

TYPED_TEST(RobEnumOom, CloneReturnsNullAndTheSourceIsUnchanged) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({1, 2, 3});
  ASSERT_TRUE(e);
  ASSERT_EQ(e->Skip(1), S_OK);
  EnumOf<T>* clone = nullptr;
  const ULONG runs = RobComForEachAllocationFailure(
      [&] {
        // A dummy that is not null, so a null pointer after a failure proves that Clone wrote it.
        // It is never dereferenced.
        clone = reinterpret_cast<EnumOf<T>*>(1);
        return e->Clone(&clone);
      },
      [&](HRESULT hr, bool failed) {
        if (failed) {
          EXPECT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(clone, nullptr);
          return;
        }
        ASSERT_EQ(hr, S_OK);
        // The clone takes over the read position as well: the source stands after element 1, so 2
        // and 3 are left.
        EXPECT_EQ(Rest<T>(clone), Expected<T>({2, 3}));
        ComPtr<IUnknown>::Adopt(clone);  // lets go of the reference
      });
  EXPECT_GE(runs, 2u);  // the object and its array at least
  // Neither the failed runs nor reading the clone to its end may have moved the source.
  EXPECT_EQ(Rest<T>(e.Get()), Expected<T>({2, 3}));
}

TYPED_TEST(RobEnumOom, InitArrayCopyFailureLeavesNoArray) {
  using T = TypeParam;
  std::vector<T> source;
  for (int k : {1, 2, 3}) source.push_back(TestElement<T>::Make(k));
  ComPtr<RobEnum<T>> e;
  ASSERT_EQ(RobEnum<T>::Create(e), S_OK);
  // The same enumerator is initialized on every run, so a failed InitArray must leave it empty and
  // ready for another try.
  RobComForEachAllocationFailure(
      [&] { return e->InitArray(source.data(), source.data() + source.size(), nullptr, RobEnumCopy); },
      [&](HRESULT hr, bool failed) {
        ULONG count = 9;
        void* first = nullptr;
        e->GetArray(&count, &first);
        if (failed) {
          EXPECT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(count, 0u);
          EXPECT_EQ(first, nullptr);
        } else {
          EXPECT_EQ(hr, S_OK);
          EXPECT_EQ(count, 3u);
          // RobEnumCopy gives the enumerator its own array. The source therefore stays with the
          // test, which frees its elements below.
          EXPECT_NE(first, static_cast<void*>(source.data()));
        }
      });
  for (T& element : source) RobEnumElement<T>::Free(element);
}

TYPED_TEST(RobEnumOom, HandOffFailureLeavesTheArrayWithItsHolder) {
  using T = TypeParam;
  CRobEnumArray<T> elements;
  // Allocated before the failures begin, so the array survives each failed Give and can be offered
  // again on the next run.
  ASSERT_EQ(elements.Allocate(2), S_OK);
  elements[0] = TestElement<T>::Make(1);
  elements[1] = TestElement<T>::Make(2);
  EnumOf<T>* e = nullptr;
  RobEnumStep step = RobEnumStep::None;
  RobComForEachAllocationFailure(
      [&] {
        e = reinterpret_cast<EnumOf<T>*>(1);
        // A new hand-off for each run, so FailedStep tells about this run alone.
        CRobEnumHandOff<T> handOff;
        const HRESULT hr = handOff.Give(elements, &e);
        step = handOff.FailedStep();
        return hr;
      },
      [&](HRESULT hr, bool failed) {
        if (failed) {
          EXPECT_EQ(hr, E_OUTOFMEMORY);
          EXPECT_EQ(e, nullptr);
          EXPECT_EQ(step, RobEnumStep::Create);
          EXPECT_FALSE(elements.IsNull());  // still ours to free
          return;
        }
        ASSERT_EQ(hr, S_OK);
        // After success the elements belong to the enumerator, and the holder must be empty or
        // they would be freed twice.
        EXPECT_TRUE(elements.IsNull());
        EXPECT_EQ(Rest<T>(e), Expected<T>({1, 2}));
        ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
      });
}

TEST(RobEnumOomArray, AllocateReportsTheFailure) {
  CRobEnumArray<RobSymbol> elements;
  RobComFailAllocationAt(1);
  EXPECT_EQ(elements.Allocate(3), E_OUTOFMEMORY);
  // Switched off before the checks, so that later allocations are not affected.
  RobComStopFailingAllocations();
  EXPECT_TRUE(elements.IsNull());
  EXPECT_EQ(elements.Count(), 0u);
}

}  // namespace
