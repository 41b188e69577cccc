// Tasks run side by side: each exactly once, a failure comes back to the caller, and a stop
// asked for ends the work where it is split, the scan's too.

#include "recovery/parallel_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "recovery/scan.h"
#include "sharp_tape.h"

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

TEST(ParallelTasksTest, AStopBeginsNoFurtherTaskNestedOnesNeither) {
  std::atomic<bool> stop{true};
  const ScopedStopFlag scope(&stop);
  std::atomic<int> runs{0};
  EXPECT_THROW(RunInParallel(100, [&](std::size_t) { ++runs; }), WorkStopped);
  EXPECT_EQ(runs, 0);

  // A task on a helper thread hears the same flag: the caller's own task waits until a
  // helper has taken one, then the helper asks for the stop and sees it.
  stop = false;
  if (WorkerThreads() < 2) GTEST_SKIP() << "one thread: no helpers";
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> helperRan{false};
  std::atomic<int> helperStops{0};
  EXPECT_THROW(RunInParallel(100,
                             [&](std::size_t) {
                               if (std::this_thread::get_id() == caller) {
                                 while (!helperRan) std::this_thread::yield();
                                 return;
                               }
                               stop = true;
                               helperRan = true;
                               try {
                                 ThrowIfStopped();
                               } catch (const WorkStopped&) {
                                 ++helperStops;
                               }
                             }),
               WorkStopped);
  EXPECT_GE(helperStops, 1);
}

TEST(ParallelTasksTest, WithoutAFlagNothingStops) {
  std::atomic<int> runs{0};
  RunInParallel(10, [&](std::size_t) { ++runs; });
  EXPECT_EQ(runs, 10);
  EXPECT_NO_THROW(ThrowIfStopped());
}

std::vector<std::uint8_t> TwoProgramTape() {
  std::vector<std::uint8_t> body(300);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13 + 5);
  testing::SharpTape tape;
  tape.Block(testing::HeaderBytes({'O', 'N', 'E'}, 300), true).Block(body, false);
  tape.Block(testing::HeaderBytes({'T', 'W', 'O'}, 300), true).Block(body, false);
  return tape.Render(22050);
}

// The bar moves forward to its end, reading the blocks included, and a stop asked for
// while the blocks are read ends the scan there rather than after them.
TEST(ScanStopTest, ProgressReachesTheEndAndAStopWhileReadingBlocksEndsTheScan) {
  const std::vector<std::uint8_t> samples = TwoProgramTape();
  std::vector<double> told;
  const ScanResult whole = ScanRecording(samples, 22050, [&](double done) { told.push_back(done); });
  ASSERT_EQ(whole.Programs.size(), 2u);
  ASSERT_FALSE(told.empty());
  EXPECT_DOUBLE_EQ(told.back(), 1.0);
  for (std::size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i], told[i - 1]) << i;
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](double d) { return d > 0.8 && d < 1; }));

  std::atomic<bool> stop{false};
  bool toldAfterStop = false;
  EXPECT_THROW(ScanRecording(
                   samples, 22050,
                   [&](double done) {
                     toldAfterStop = toldAfterStop || stop;
                     if (done >= 0.8) stop = true;
                   },
                   &stop),
               WorkStopped);
  EXPECT_FALSE(toldAfterStop);
}

}  // namespace
}  // namespace tapirex::recovery
