#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace tapirex::recovery {

// How many threads the scan's parallel work uses: the hardware's, at least one.
unsigned WorkerThreads();

// Runs task(0) to task(count - 1), each once, on up to WorkerThreads() threads, the
// caller's among them, and returns when all are done. Which thread runs which task is not
// fixed, so a task writes only what belongs to its index. An exception from a task comes
// back out of the call once every thread has stopped.
void RunInParallel(std::size_t count, const std::function<void(std::size_t)>& task);

// Thrown where work is split once a stop was asked for.
struct WorkStopped {};

// While it lives, RunInParallel on this thread, and in the tasks it runs on any thread,
// begins no task once `*stop` is set and throws WorkStopped instead. The splits of a long
// computation are frequent enough that a stop takes effect within a fraction of a second.
class ScopedStopFlag {
 public:
  explicit ScopedStopFlag(const std::atomic<bool>* stop);
  ~ScopedStopFlag();
  ScopedStopFlag(const ScopedStopFlag&) = delete;
  ScopedStopFlag& operator=(const ScopedStopFlag&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

// Throws WorkStopped when the flag around this thread is set.
void ThrowIfStopped();

}  // namespace tapirex::recovery
