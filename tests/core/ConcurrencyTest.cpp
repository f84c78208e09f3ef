// Several client threads on one helper object while the connection's worker
// delivers asynchronous answers, which are unpacked on that worker through the
// same helper. Meant to be run under ThreadSanitizer as well.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/HelperFixture.h"
#include "base/com/InParams.h"

namespace {

// Unpacks each answer on the thread that delivers it.
class UnpackingCallback : public _IRobCallback {
 public:
  explicit UnpackingCallback(IRobKorvoText* text) : m_text(text) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID__IRobCallback)) {
      *ppv = static_cast<_IRobCallback*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Outlives every delivery: the test waits for the worker to go idle.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE OnAnswer(RobOutParams* pRop) override {
    ULONG cc = 0;
    if (pRop->result == S_OK && m_text->UnpackChangeCount(&pRop->answer, &cc) == S_OK && cc == 7) {
      ++unpacked;
    } else if (pRop->result == E_POINTER) {
      ++refused;
    } else {
      ++other;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnNotify(ULONG, ULONG, ULONG) override { return S_OK; }

  RobInParams InParams(ULONG userDef) { return ::InParams().Callback(this).Async().TimeOut(5000).UserDef(userDef); }

  std::atomic<int> unpacked{0}, refused{0}, other{0};

 private:
  IRobKorvoText* m_text;
};

TEST_F(HelperTest, ConcurrentCallsOnOneHelperWhileAnswersArriveOnTheWorker) {
  Bind();
  ctl.SetAsync(true);
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  // Every request gets the same answer, whichever thread sends it.
  for (int i = 0; i < kThreads * kRounds * 2; ++i) ctl.Answer(OLESTR("-CC 7"));
  ComPtr<IRobKorvoText> text = As<IRobKorvoText>(module.Get(), IID_IRobKorvoText);
  ComPtr<IRobHelperBase> base = As<IRobHelperBase>(module.Get(), IID_IRobHelperBase);
  UnpackingCallback callback(text.Get());

  std::atomic<int> syncOk{0}, asyncSent{0}, refusedHere{0}, errorRead{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        ULONG cc = 0;
        if (text->GetChangeCount(nullptr, &cc) == S_OK && cc == 7) ++syncOk;
        RobInParams rip = callback.InParams(static_cast<ULONG>(t * 1000 + r));
        if (text->GetChangeCount(&rip, &cc) == S_OK) ++asyncSent;
        // A refusal writes the error text and hands a copy to the callback.
        if (text->GetChangeCount(&rip, nullptr) == E_POINTER) ++refusedHere;
        CBstr error;
        if (base->GetLastErrorInfo(error.Out()) == S_OK) ++errorRead;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(ctl.WaitIdle());

  constexpr int kEach = kThreads * kRounds;
  EXPECT_EQ(kEach, syncOk.load());
  EXPECT_EQ(kEach, asyncSent.load());
  EXPECT_EQ(kEach, refusedHere.load());
  EXPECT_EQ(kEach, errorRead.load());
  EXPECT_EQ(kEach, callback.unpacked.load());
  EXPECT_EQ(kEach, callback.refused.load());
  EXPECT_EQ(0, callback.other.load());
  EXPECT_EQ(0u, ctl.UnusedAnswers());
  EXPECT_EQ(static_cast<size_t>(2 * kEach), ctl.Requests().size());
}

TEST_F(HelperTest, RebindingWhileOtherThreadsSendKeepsEveryRequestOnAWholeUrl) {
  Bind();
  constexpr int kSenders = 3;
  constexpr int kRounds = 40;
  for (int i = 0; i < kSenders * kRounds; ++i) ctl.Answer(OLESTR("-CC 7"));
  ComPtr<IRobKorvoText> text = As<IRobKorvoText>(module.Get(), IID_IRobKorvoText);

  std::atomic<bool> sending{true};
  std::thread rebinder([&] {
    // Alternates the module while requests go out; each switch replaces the URL.
    for (int i = 0; sending.load(); ++i) {
      CBstr url(SysAllocString(i % 2 == 0 ? OLESTR("KORVO/T_ROB1/Other") : OLESTR("KORVO/T_ROB1/MainModule")));
      EXPECT_EQ(S_OK, module->Init(url.Get()));
    }
  });
  std::vector<std::thread> senders;
  std::atomic<int> answered{0};
  for (int t = 0; t < kSenders; ++t) {
    senders.emplace_back([&] {
      for (int r = 0; r < kRounds; ++r) {
        ULONG cc = 0;
        if (text->GetChangeCount(nullptr, &cc) == S_OK && cc == 7) ++answered;
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  sending = false;
  rebinder.join();

  EXPECT_EQ(kSenders * kRounds, answered.load());
  for (const auto& request : ctl.Requests()) {
    const std::string url = Narrow(request.url.data(), request.url.size());
    EXPECT_TRUE(url == "/ctrl1/KORVO/T_ROB1/Other" || url == "/ctrl1/KORVO/T_ROB1/MainModule") << url;
  }
}

}  // namespace
