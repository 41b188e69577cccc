#pragma once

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

}  // namespace tapirex::recovery
