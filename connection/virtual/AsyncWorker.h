#pragma once
// The thread that answers asynchronous requests, in the order they came. A
// job that arrives after Stop (a connection that outlived its registration)
// is run by the caller instead, so no answer is ever dropped.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vc_com {

class AsyncWorker {
 public:
  AsyncWorker() = default;
  ~AsyncWorker();
  AsyncWorker(const AsyncWorker&) = delete;
  AsyncWorker& operator=(const AsyncWorker&) = delete;

  void Start();  // may throw std::system_error
  // False when the worker has stopped; the job was not taken.
  bool Post(std::function<void()>& job);
  // Runs what is queued, then ends the thread. Not from a job: the jobs hold
  // no reference to what owns the worker, so none of them can end it.
  void Stop();

 private:
  void Loop();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_running = false;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace vc_com
