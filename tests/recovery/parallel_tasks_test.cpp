// Tasks run side by side: each exactly once, and a failure comes back to the caller.

#include "recovery/parallel_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tapirex::recovery {
namespace {

// Checks RunInParallel through atomic counters, since several tasks may touch them at the same
// time. The first test keeps one counter per task; the second counts the tasks that are inside
// their body.
TEST(ParallelTasksTest, RunsEveryTaskOnce) {
  for (const std::size_t count : {0u, 1u, 2u, 1000u}) {
    std::vector<std::atomic<int>> runs(count);
    RunInParallel(count, [&](std::size_t task) { ++runs[task]; });
    for (std::size_t task = 0; task < count; ++task)
      EXPECT_EQ(runs[task], 1) << count << " tasks, task " << task;
  }
}

TEST(ParallelTasksTest, AFailingTaskFailsTheCallAfterTheOthersStop) {
  std::atomic<int> running{0};
  EXPECT_THROW(RunInParallel(100,
                             [&](std::size_t task) {
                               ++running;
                               if (task == 7) {
                                 // The throw skips the decrement at the end of the body, so this
                                 // path counts itself out first.
                                 --running;
                                 throw std::runtime_error("task 7");
                               }
                               --running;
                             }),
               std::runtime_error);
  // Read once the call has returned: a task still in its body would leave this above 0.
  EXPECT_EQ(running, 0);
}

}  // namespace
}  // namespace tapirex::recovery
