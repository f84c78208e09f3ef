// The result enumerators, every behaviour run for all eight instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <type_traits>
#include <array>
#include <string>
#include <vector>

#include "RobKorvoInternal.h"
#include "base/com/ModuleLock.h"
#include "tests/enum/EnumTestElements.h"

namespace {

using namespace enumtest;
using Strings = std::vector<std::string>;

// Builds short lists from integer keys, drives the enumerators through their COM interface and
// compares the text of what comes back with Expected for the same keys. The typed tests go through
// MakeEnum and cover reading, cloning, identity, lifetime and sorting. The plain tests after them
// build a CRobEnumArray and pass it through CRobEnumHandOff, or call Create and InitArray
// themselves, to reach states such as a missing or borrowed array. Raw pointers that come back
// carry a reference, which a ComPtr adopts and releases.
template <class T>
class RobEnumAll : public testing::Test {};

using ElementTypes = testing::Types<RobInitValue, RobArgument, RobArgument2, RobPosExt, RobRulesArg, RobRulesArg2,
                                    RobPreferableDataTypes, RobSymbol>;
// Has to stand before the first TYPED_TEST of the suite. A type added to the list also needs
// TestElement and RobEnumElement to support it, because every typed test is compiled for it.
TYPED_TEST_SUITE(RobEnumAll, ElementTypes);

TYPED_TEST(RobEnumAll, ZeroElementsGiveAnEmptyEnumerator) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({});
  ASSERT_TRUE(e);
  HRESULT hr = S_OK;
  EXPECT_TRUE(Next<T>(e.Get(), 1, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  // S_FALSE means fewer elements than asked for, so a request for zero is met even by an empty
  // list.
  EXPECT_EQ(e->Skip(0), S_OK);
  ComPtr<EnumOf<T>> clone;
  ASSERT_EQ(e->Clone(clone.Out()), S_OK);
  EXPECT_TRUE(Next<T>(clone.Get(), 1, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
}

TYPED_TEST(RobEnumAll, RemNextCountsAndPointerRules) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({1, 2, 3});
  ASSERT_TRUE(e);
  HRESULT hr = S_OK;
  // Asking for 5 of 3 delivers all three and reports the short read as S_FALSE; the read after it
  // starts at the end and delivers none.
  EXPECT_EQ(Next<T>(e.Get(), 5, &hr), Expected<T>({1, 2, 3}));
  EXPECT_EQ(hr, S_FALSE);
  EXPECT_TRUE(Next<T>(e.Get(), 5, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);

  ASSERT_EQ(e->Reset(), S_OK);
  T one = {};
  // The count pointer may be null only when exactly one element is asked for, since S_OK alone
  // then tells the caller what arrived. The same null with two elements is refused below.
  EXPECT_EQ(e->RemNext(1, &one, nullptr), S_OK);
  EXPECT_EQ(TestElement<T>::Describe(one), ExpectedOne<T>(1));
  // This element was read without the Next helper, so the test has to free it.
  RobEnumElement<T>::Free(one);
  T two[2] = {};
  // A start value of 7 shows that the later 0 was really written by RemNext.
  ULONG fetched = 7;
  EXPECT_EQ(e->RemNext(2, two, nullptr), E_POINTER);
  EXPECT_EQ(e->RemNext(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(e->RemNext(0, two, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  // The refused calls did not move the read position.
  EXPECT_EQ(Rest<T>(e.Get()), Expected<T>({2, 3}));
}

TYPED_TEST(RobEnumAll, CloneStartsAtTheSourcePositionAndMovesAlone) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({1, 2, 3, 4});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Skip(2), S_OK);
  ComPtr<EnumOf<T>> clone;
  ASSERT_EQ(e->Clone(clone.Out()), S_OK);
  // The clone begins at index 2 and reads to its end, yet the source still delivers 3 next, so the
  // two positions are independent.
  EXPECT_EQ(Rest<T>(clone.Get()), Expected<T>({3, 4}));
  EXPECT_EQ(Next<T>(e.Get(), 1), Expected<T>({3}));
  // Only one element is left, so skipping five reports S_FALSE but still moves to the end; the
  // read that follows finds nothing.
  EXPECT_EQ(e->Skip(5), S_FALSE);
  HRESULT hr = S_OK;
  EXPECT_TRUE(Next<T>(e.Get(), 1, &hr).empty());
  EXPECT_EQ(hr, S_FALSE);
  // Reset returns the clone to the start of the whole list, not to index 2 where it was cloned, so
  // it must hold all four elements.
  ASSERT_EQ(clone->Reset(), S_OK);
  EXPECT_EQ(Rest<T>(clone.Get()), Expected<T>({1, 2, 3, 4}));
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
}

TYPED_TEST(RobEnumAll, ReturnedCopiesBelongToTheCaller) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({5, 6, 7});
  ASSERT_TRUE(e);
  // Next frees every delivered copy before the re-read.
  const Strings first = Next<T>(e.Get(), 3);
  ASSERT_EQ(e->Reset(), S_OK);
  // Equal text on the second pass shows that freeing the delivered copies left the enumerator's
  // own elements intact.
  EXPECT_EQ(Next<T>(e.Get(), 3), first);
  EXPECT_EQ(first, Expected<T>({5, 6, 7}));
}

TYPED_TEST(RobEnumAll, GetArrayShowsTheWholeOwnArray) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({1, 2, 3});
  ASSERT_TRUE(e);
  // Reading to the end first shows that GetArray ignores the read position: the count is still 3
  // afterwards.
  Rest<T>(e.Get());
  ComPtr<IRobEnumInternal> internal;
  ASSERT_EQ(e->QueryInterface(IID_IRobEnumInternal, internal.OutVoid()), S_OK);
  ULONG count = 0;
  void* first = nullptr;
  ASSERT_EQ(internal->GetArray(&count, &first), S_OK);
  EXPECT_EQ(count, 3u);
  ASSERT_NE(first, nullptr);
  Strings seen;
  // These are the enumerator's own elements, not copies, so they are described but must not be
  // freed here.
  for (ULONG i = 0; i < count; ++i) seen.push_back(TestElement<T>::Describe(static_cast<T*>(first)[i]));
  EXPECT_EQ(seen, Expected<T>({1, 2, 3}));
  void* again = nullptr;
  // Either out pointer may be null, and so may both.
  EXPECT_EQ(internal->GetArray(nullptr, &again), S_OK);
  EXPECT_EQ(again, first);
  EXPECT_EQ(internal->GetArray(nullptr, nullptr), S_OK);

  // A clone has its own copy.
  ComPtr<EnumOf<T>> clone;
  ASSERT_EQ(e->Clone(clone.Out()), S_OK);
  ComPtr<IRobEnumInternal> cloneInternal;
  ASSERT_EQ(clone->QueryInterface(IID_IRobEnumInternal, cloneInternal.OutVoid()), S_OK);
  void* cloneFirst = nullptr;
  ASSERT_EQ(cloneInternal->GetArray(&count, &cloneFirst), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_NE(cloneFirst, first);
}

TYPED_TEST(RobEnumAll, QueryInterfaceAnswersThreeInterfacesWithOneIdentity) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({1});
  ASSERT_TRUE(e);
  ComPtr<IUnknown> unknown, viaInternal;
  ComPtr<IRobEnumInternal> internal;
  ComPtr<EnumOf<T>> self;
  ASSERT_EQ(e->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
  ASSERT_EQ(e->QueryInterface(RobEnumElement<T>::Iid(), self.OutVoid()), S_OK);
  ASSERT_EQ(e->QueryInterface(IID_IRobEnumInternal, internal.OutVoid()), S_OK);
  ASSERT_EQ(internal->QueryInterface(IID_IUnknown, viaInternal.OutVoid()), S_OK);
  // COM identity: asking for IUnknown through any interface of one object must give the same
  // pointer.
  EXPECT_EQ(unknown.Get(), viaInternal.Get());
  // Starts as a non-null dummy, so that the null seen after the refused call proves the out
  // pointer was cleared.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(e->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  // Another instance's interface is not answered.
  const IID& foreign = std::is_same_v<T, RobSymbol> ? IID_IEnumRobPosExt : IID_IEnumRobSymbol;
  // For RobSymbol the foreign interface is that of RobPosExt and for the other types that of
  // RobSymbol, so it is never the instance's own.
  EXPECT_EQ(e->QueryInterface(foreign, &other), E_NOINTERFACE);
}

// Source, clone and clone of the clone, read and released in every order:
// each survivor stays fully readable, and each live enumerator holds one
// module lock.
TYPED_TEST(RobEnumAll, LifetimesInEveryOrder) {
  using T = TypeParam;
  // next_permutation stops after the last order in ascending sequence, so all six orders are
  // visited only when the array starts sorted.
  std::array<int, 3> order = {0, 1, 2};
  do {
    const LONG locksBefore = RobModuleLockCount();
    std::array<ComPtr<EnumOf<T>>, 3> live;
    live[0] = MakeEnum<T>({1, 2, 3, 4});
    ASSERT_TRUE(live[0]);
    ASSERT_EQ(live[0]->Skip(1), S_OK);
    ASSERT_EQ(live[0]->Clone(live[1].Out()), S_OK);
    EXPECT_EQ(Next<T>(live[1].Get(), 1), Expected<T>({2}));
    // The first clone was made at index 1 and has read element 2, so this one starts at index 2.
    // That gives the three different remainders listed in rests.
    ASSERT_EQ(live[1]->Clone(live[2].Out()), S_OK);
    EXPECT_EQ(RobModuleLockCount(), locksBefore + 3);

    const std::array<Strings, 3> rests = {Expected<T>({2, 3, 4}), Expected<T>({3, 4}), Expected<T>({3, 4})};
    for (int released : order) {
      // The survivors are checked after each release, so an enumerator that leaned on an element
      // or array of a released one would show here.
      live[released].Release();
      for (int i = 0; i < 3; ++i) {
        if (!live[i]) continue;
        ComPtr<EnumOf<T>> probe;  // reads through a clone, so the survivor keeps its position
        ASSERT_EQ(live[i]->Clone(probe.Out()), S_OK);
        EXPECT_EQ(Rest<T>(probe.Get()), rests[i]) << "enumerator " << i;
      }
    }
    // The probes have left their scope and all three enumerators are released, so every lock taken
    // in this round must be returned.
    EXPECT_EQ(RobModuleLockCount(), locksBefore);
  } while (std::next_permutation(order.begin(), order.end()));
}

TYPED_TEST(RobEnumAll, SortOrdersInPlaceAndKeepsTheReadIndex) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({3, 0, 2, 1});
  ASSERT_TRUE(e);
  EXPECT_EQ(Next<T>(e.Get(), 1), Expected<T>({3}));
  // The mode makes no difference: each value is accepted and the order stays ascending.
  for (int mode : {0, 1, -7}) EXPECT_EQ(e->Sort(mode), S_OK);
  // The index stays at 1 while the elements move under it. After 3 was read from {3, 0, 2, 1}, the
  // sorted array is {0, 1, 2, 3}, so the rest is 1, 2, 3: element 3 arrives a second time and 0 is
  // passed over until Reset.
  EXPECT_EQ(Rest<T>(e.Get()), Expected<T>({1, 2, 3}));
  ASSERT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(Rest<T>(e.Get()), Expected<T>({0, 1, 2, 3}));
}

TYPED_TEST(RobEnumAll, FilterAndUnFilterChangeNothing) {
  using T = TypeParam;
  ComPtr<EnumOf<T>> e = MakeEnum<T>({2, 1});
  ASSERT_TRUE(e);
  // Moving to index 1 first lets the test see both a changed order and a changed read position.
  EXPECT_EQ(e->Skip(1), S_OK);
  EXPECT_EQ(e->Filter(1), S_OK);
  EXPECT_EQ(e->Filter(0), S_OK);
  EXPECT_EQ(e->UnFilter(), S_OK);
  EXPECT_EQ(Rest<T>(e.Get()), Expected<T>({1}));
  ASSERT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(Rest<T>(e.Get()), Expected<T>({2, 1}));
}

// --- One instance is enough for what follows ----------------------------

TEST(RobEnumSort, IsStable) {
  CRobEnumArray<RobInitValue> elements;
  ASSERT_EQ(elements.Allocate(4), S_OK);
  const int keys[] = {2, 1, 2, 1};
  for (ULONG i = 0; i < 4; ++i) {
    elements[i] = TestElement<RobInitValue>::Make(keys[i]);
    elements[i].size = static_cast<int>(i);  // tells equal keys apart
  }
  IEnumRobInitValue* raw = nullptr;
  ASSERT_EQ(CRobEnumHandOff<RobInitValue>().Give(elements, &raw), S_OK);
  // Give returned a pointer that already carries a reference; Adopt takes it over without adding
  // another.
  auto e = ComPtr<IEnumRobInitValue>::Adopt(raw);
  ASSERT_EQ(e->Sort(0), S_OK);
  std::vector<int> sizes;
  RobInitValue v = {};
  ULONG fetched = 0;
  while (e->RemNext(1, &v, &fetched) == S_OK) {
    sizes.push_back(v.size);
    RobEnumElement<RobInitValue>::Free(v);
  }
  // The keys 2, 1, 2, 1 carry the sizes 0, 1, 2, 3. Sorting by key puts sizes 1 and 3 first, then
  // 0 and 2, and each pair keeps its original order.
  EXPECT_EQ(sizes, (std::vector<int>{1, 3, 0, 2}));
}

TEST(RobEnumWithoutArray, RemNextFailsAndCloneIsAsEmpty) {
  ComPtr<CRobEnumSymbol> e;
  // Create alone gives an enumerator without an array. This differs from an empty one: RemNext
  // fails with E_FAIL instead of reporting S_FALSE, and a clone inherits that state.
  ASSERT_EQ(CRobEnumSymbol::Create(e), S_OK);
  RobSymbol s = {};
  ULONG fetched = 9;
  EXPECT_EQ(e->RemNext(1, &s, &fetched), E_FAIL);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  IEnumRobSymbol* clone = nullptr;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(clone->RemNext(1, &s, &fetched), E_FAIL);
  ComPtr<IUnknown>::Adopt(clone);  // lets go of the reference
  ULONG count = 5;
  // Any non-null pointer serves here; it shows that GetArray overwrites it with null.
  void* first = &count;
  EXPECT_EQ(e->GetArray(&count, &first), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(first, nullptr);
}

// Counts the references an enumerator holds on its owner.
class CountingOwner : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    *ppv = IsEqualIID(riid, IID_IUnknown) ? this : nullptr;
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The count starts at 0, not at 1 for a creator, so refs is exactly the number of references the
  // enumerators hold.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Nothing is deleted at zero, because the owner lives on the test's stack.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  ULONG refs = 0;
};

TEST(RobEnumOwner, HeldForLifeAndPassedToClonesOfABorrowedArray) {
  CountingOwner owner;
  RobPosExt ranges[2] = {Range(1), Range(2)};
  {
    ComPtr<CRobEnumPosExt> e;
    ASSERT_EQ(CRobEnumPosExt::Create(e), S_OK);
    // Flags 0: the array is borrowed and stays with whoever owns it.
    ASSERT_EQ(e->InitArray(ranges, ranges + 2, &owner, 0), S_OK);
    EXPECT_EQ(owner.refs, 1u);
    IEnumRobPosExt* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(owner.refs, 2u);  // the clone holds the source's owner
    e.Release();
    EXPECT_EQ(owner.refs, 1u);
    // The source is already gone, so the clone must be readable without it.
    EXPECT_EQ(Rest<RobPosExt>(clone), Expected<RobPosExt>({1, 2}));

    // A clone of a clone holds the clone it came from, whose array is its own.
    IEnumRobPosExt* second = nullptr;
    clone->AddRef();
    // Release returns the remaining count, so an AddRef and Release pair reads it without changing
    // it.
    const ULONG refsBefore = clone->Release();
    ASSERT_EQ(clone->Clone(&second), S_OK);
    clone->AddRef();
    EXPECT_EQ(clone->Release(), refsBefore + 1);
    ComPtr<IUnknown>::Adopt(clone);   // lets go of the reference
    EXPECT_EQ(owner.refs, 1u);        // the first clone lives on inside the second
    // Releasing the second clone also ends the first, which gives back the last reference on the
    // owner.
    ComPtr<IUnknown>::Adopt(second);  // lets go of the reference
  }
  EXPECT_EQ(owner.refs, 0u);
  // The borrowed elements are still intact after every enumerator is gone, so none of them freed
  // the array.
  EXPECT_EQ(TestElement<RobPosExt>::Describe(ranges[1]), ExpectedOne<RobPosExt>(2));
}

TEST(RobEnumHandOff, TakesTheArrayAndLeavesTheHolderEmpty) {
  CRobEnumArray<RobPreferableDataTypes> elements;
  ASSERT_EQ(elements.Allocate(2), S_OK);
  elements[0] = TestElement<RobPreferableDataTypes>::Make(1);
  elements[1] = TestElement<RobPreferableDataTypes>::Make(2);
  // Remembered before the hand-off, because the holder no longer has the address afterwards.
  RobPreferableDataTypes* first = elements.Data();
  IEnumRobPreferableDataTypes* e = nullptr;
  CRobEnumHandOff<RobPreferableDataTypes> handOff;
  ASSERT_EQ(handOff.Give(elements, &e), S_OK);
  EXPECT_EQ(handOff.FailedStep(), RobEnumStep::None);
  // An emptied holder has nothing left to free, so the array has a single owner after the
  // hand-off.
  EXPECT_TRUE(elements.IsNull());
  ComPtr<IRobEnumInternal> internal;
  ASSERT_EQ(e->QueryInterface(IID_IRobEnumInternal, internal.OutVoid()), S_OK);
  void* own = nullptr;
  ASSERT_EQ(internal->GetArray(nullptr, &own), S_OK);
  EXPECT_EQ(own, first);  // taken over, not copied
  internal.Release();
  ComPtr<IUnknown>::Adopt(e);  // lets go of the reference

  EXPECT_EQ(CRobEnumHandOff<RobPreferableDataTypes>().Give(elements, nullptr), E_POINTER);
}

// The order some unpack operations follow: the enumerator first, then the
// array, then the hand-off; a parse that fails in between leaks nothing.
TEST(RobEnumHandOff, CreateFirstThenGive) {
  CRobEnumHandOff<RobArgument2> handOff;
  ASSERT_EQ(handOff.Create(), S_OK);
  {
    CRobEnumArray<RobArgument2> abandoned;  // a parse that gave up
    ASSERT_EQ(abandoned.Allocate(3), S_OK);
    // Only one of the three elements is filled, so the holder must also cope with untouched ones
    // when the block ends.
    abandoned[0] = TestElement<RobArgument2>::Make(1);
  }
  CRobEnumArray<RobArgument2> elements;
  ASSERT_EQ(elements.Allocate(1), S_OK);
  elements[0] = TestElement<RobArgument2>::Make(4);
  IEnumRobArgument2* e = nullptr;
  ASSERT_EQ(handOff.Give(elements, &e), S_OK);
  EXPECT_EQ(Rest<RobArgument2>(e), Expected<RobArgument2>({4}));
  ComPtr<IUnknown>::Adopt(e);  // lets go of the reference
}

TEST(RobEnumArray, RefusesSizesBeyond32BitBytes) {
  CRobEnumArray<RobSymbol> elements;
  // The byte size of this many elements does not fit in 32 bits. The request must fail before a
  // wrapped, far too small size is allocated, and the holder stays null.
  EXPECT_EQ(elements.Allocate(0xFFFFFFFFu), E_OUTOFMEMORY);
  EXPECT_TRUE(elements.IsNull());
  EXPECT_EQ(elements.Allocate(0), S_OK);  // an empty list still has an array
  EXPECT_FALSE(elements.IsNull());
}

}  // namespace
