#include "ratio_reporter.h"

#include <cstdio>

namespace tapirex::bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred || run.iterations == 0) continue;
    // With --benchmark_repetitions the median stands for the benchmark.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
    const double secondsPerIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
    const auto items = run.counters.find("items_per_second");
    const auto bytes = run.counters.find("bytes_per_second");
    double cost = secondsPerIteration;
    if (items != run.counters.end() && items->second.value > 0)
      cost = 1 / items->second.value;
    else if (bytes != run.counters.end() && bytes->second.value > 0)
      cost = 1 / bytes->second.value;
    // UseRealTime() appends "/real_time" to the name; comparisons use the plain name.
    std::string name = run.run_name.str();
    if (const auto suffix = name.find("/real_time"); suffix != std::string::npos) name.erase(suffix);
    costs_[name] = cost;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\nRatios measured in this run (subject cost / reference cost):\n");
  for (const Comparison& c : comparisons_) {
    const auto subject = costs_.find(c.Subject);
    const auto reference = costs_.find(c.Reference);
    if (subject == costs_.end() || reference == costs_.end()) continue;
    const double ratio = subject->second / reference->second;
    if (c.Target > 0) {
      std::printf("  %-58s %6.2f  (target <= %.2f: %s)\n", c.What.c_str(), ratio, c.Target,
                  ratio <= c.Target ? "met" : "MISSED");
    } else {
      std::printf("  %-58s %6.2f\n", c.What.c_str(), ratio);
    }
  }
}

}  // namespace tapirex::bench
