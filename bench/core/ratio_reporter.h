#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tapirex::bench {

// A benchmark held against a reference measured in the same run: the cost ratio per item
// (per sample, per byte) or, without item counts, per iteration.
struct Comparison {
  std::string Subject;
  std::string Reference;
  double Target;  // the most the ratio may be; 0 for figures without a target
  std::string What;
};

// Prints the usual console table, then one line per comparison.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(std::vector<Comparison> comparisons) : comparisons_(std::move(comparisons)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<Comparison> comparisons_;
  std::map<std::string, double> costs_;  // seconds per item, or per iteration
};

}  // namespace tapirex::bench
