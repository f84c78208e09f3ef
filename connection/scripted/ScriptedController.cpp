#include "connection/scripted/ScriptedController.h"

#include "base/com/Barrier.h"
#include "base/com/ComPtr.h"
#include "connection/common/Utf8.h"

#include "connection/scripted/ScriptedState.h"

namespace scripted_detail {

// The new thread needs the same lock first, so it cannot run its loop before workerRunning is set.
// If the thread cannot be started, the flag stays false and StopWorker has nothing to join.
void State::StartWorker() {
  std::lock_guard<std::mutex> hold(lock);
  worker = std::thread(&State::WorkerLoop, this);
  workerRunning = true;
}

void State::StopWorker() {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!workerRunning) return;
    stopping = true;
  }
  wake.notify_all();
  // Joined without the lock, because the worker has to take it to drain the queue and finish;
  // holding it here would deadlock.
  worker.join();
  std::lock_guard<std::mutex> hold(lock);
  workerRunning = false;
}

bool State::Queue(Delivery& delivery) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!workerRunning || stopping) return false;
    const bool queued = OutOfMemoryBarrier(
        [&] {
          pending.push_back(std::move(delivery));
          return true;
        },
        [] { return false; });
    if (!queued) return false;
  }
  wake.notify_one();
  return true;
}

bool State::WaitIdle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(lock);
  // An empty queue is not enough: the last delivery is taken out before its callback runs, and
  // delivering covers that gap.
  return idle.wait_for(hold, limit, [this] { return pending.empty() && !delivering; });
}

void State::WorkerLoop() {
  std::unique_lock<std::mutex> hold(lock);
  for (;;) {
    wake.wait(hold, [this] { return stopping || (!pending.empty() && !held); });
    if (pending.empty()) break;  // stopping, and everything was delivered
    Delivery delivery = std::move(pending.front());
    pending.pop_front();
    delivering = true;
    hold.unlock();
    Deliver(delivery);
    hold.lock();
    delivering = false;
    if (pending.empty()) idle.notify_all();
  }
}

}  // namespace scripted_detail

using scripted_detail::State;

ScriptedController::ScriptedController() : m_state(std::make_shared<State>()) {
  auto factory = ComPtr<scripted_detail::ClassFactory>::Adopt(new scripted_detail::ClassFactory(m_state));
  m_state->StartWorker();  // when it throws, the class object goes with `factory`
  m_registration.Register(CLSID_RobConnectionManager, factory.Detach());
}

ScriptedController::~ScriptedController() {
  // Revoking first stops new managers from being made through the registration; the worker then
  // delivers what is already queued. From then on Queue refuses further deliveries.
  m_registration.Revoke();
  m_state->StopWorker();
}  // the class object goes with m_registration

void ScriptedController::Script(const ScriptedAnswer& answer) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->answers.push_back(answer);
}

void ScriptedController::Answer(const Utf16String& text, HRESULT result) {
  ScriptedAnswer answer;
  answer.result = result;
  answer.hasText = true;
  answer.text = text;
  Script(answer);
}

void ScriptedController::AnswerNoText(HRESULT result) {
  ScriptedAnswer answer;
  answer.result = result;
  Script(answer);
}

void ScriptedController::FailSend(HRESULT hr, const Utf16String& errorText) {
  ScriptedAnswer answer;
  answer.callHr = hr;
  answer.text = errorText;
  Script(answer);
}

void ScriptedController::ScriptFile(const ScriptedAnswer& answer) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->fileAnswers.push_back(answer);
}

void ScriptedController::FileAnswer(HRESULT result) {
  ScriptedAnswer answer;
  answer.result = result;
  ScriptFile(answer);
}

void ScriptedController::FileAnswer(const Utf16String& text, HRESULT result) {
  ScriptedAnswer answer;
  answer.result = result;
  answer.hasText = true;
  answer.text = text;
  ScriptFile(answer);
}

void ScriptedController::FailFile(HRESULT hr, const Utf16String& errorText) {
  ScriptedAnswer answer;
  answer.callHr = hr;
  answer.text = errorText;
  ScriptFile(answer);
}

void ScriptedController::SetFileStore(std::shared_ptr<ScriptedFileStore> store) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->fileStore = std::move(store);
}

void ScriptedController::SetAsync(bool async) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->async = async;
}

void ScriptedController::HoldAnswers(bool hold) {
  {
    std::lock_guard<std::mutex> locked(m_state->lock);
    m_state->held = hold;
  }
  m_state->wake.notify_all();
}

bool ScriptedController::WaitIdle(std::chrono::milliseconds limit) { return m_state->WaitIdle(limit); }

void ScriptedController::Notify(const ScriptedNotifications& pairs) { Notify(1, pairs); }

void ScriptedController::Notify(ULONG callsAhead, const ScriptedNotifications& pairs) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  // Plans are filed under the absolute number of the call: with seq at 4, callsAhead 2 means call
  // 6, and 0 counts as 1. Planning twice for the same call appends the pairs in order.
  auto& planned = m_state->notifications[m_state->seq + (callsAhead == 0 ? 1 : callsAhead)];
  planned.insert(planned.end(), pairs.begin(), pairs.end());
}

void ScriptedController::SetOptions(const ScriptedOptions& options) {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->options = options;
}

ScriptedOptions ScriptedController::Options() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->options;
}

// Like the other record getters, returns a copy made under the lock, so later calls do not change
// what the test holds.
std::vector<ScriptedRequest> ScriptedController::Requests() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->requests;
}

std::vector<ScriptedFileCall> ScriptedController::FileCalls() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->fileCalls;
}

std::vector<Utf16String> ScriptedController::ConnectionUrls() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->connectionUrls;
}

std::size_t ScriptedController::ConnectionsCreated() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->connectionsCreated;
}

std::size_t ScriptedController::SizeQueries() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->sizeQueries;
}

long ScriptedController::LiveObjects() const { return m_state->liveObjects.load(); }

std::size_t ScriptedController::UnusedAnswers() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->answers.size();
}

std::size_t ScriptedController::UnusedFileAnswers() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->fileAnswers.size();
}

// Queued answers, planned notifications and seq are kept. Numbering therefore goes on: if three
// calls were made before clearing, the next one is recorded as 4.
void ScriptedController::ClearRecords() {
  std::lock_guard<std::mutex> hold(m_state->lock);
  m_state->requests.clear();
  m_state->fileCalls.clear();
  m_state->connectionUrls.clear();
  m_state->connectionsCreated = 0;
  m_state->sizeQueries = 0;
}

std::string ScriptedUtf8(const Utf16String& text) { return ToUtf8(text.data(), text.size()); }
