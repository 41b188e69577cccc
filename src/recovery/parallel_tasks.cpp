#include "recovery/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tapirex::recovery {

namespace {

thread_local const std::atomic<bool>* currentStop = nullptr;

bool StopAsked(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace

ScopedStopFlag::ScopedStopFlag(const std::atomic<bool>* stop) : previous_(currentStop) { currentStop = stop; }

ScopedStopFlag::~ScopedStopFlag() { currentStop = previous_; }

void ThrowIfStopped() {
  if (StopAsked(currentStop)) throw WorkStopped{};
}

unsigned WorkerThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& task) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const std::atomic<bool>* stop = currentStop;
  // Each thread takes the next task not yet taken until none is left; after a failure or a
  // stop the remaining tasks are left undone.
  const auto work = [&] {
    const ScopedStopFlag scope(stop);
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        ThrowIfStopped();
        task(i);
      } catch (...) {
        const std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next = count;
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(count, WorkerThreads()) - (count > 0 ? 1 : 0);
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  // Without another thread the caller does the rest itself.
  try {
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tapirex::recovery
