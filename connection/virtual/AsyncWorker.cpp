#include "connection/virtual/AsyncWorker.h"

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace vc_com {

AsyncWorker::~AsyncWorker() { Stop(); }

void AsyncWorker::Start() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_running) return;
  m_stopping = false;
  m_thread = std::thread(&AsyncWorker::Loop, this);
  m_running = true;
}

bool AsyncWorker::Post(std::function<void()>& job) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running || m_stopping) return false;
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
  return true;
}

void AsyncWorker::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running) return;
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
  std::lock_guard<std::mutex> hold(m_lock);
  m_running = false;
}

void AsyncWorker::Loop() {
  // The callbacks we call are the client's COM objects.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    m_wake.wait(hold, [this] { return m_stopping || !m_jobs.empty(); });
    if (m_jobs.empty()) break;  // stopping, and everything was answered
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    hold.unlock();
    job();
    job = nullptr;  // what the job held goes before the lock is taken again
    hold.lock();
  }
  hold.unlock();
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace vc_com
