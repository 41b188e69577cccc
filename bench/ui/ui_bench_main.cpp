// Runs the window benchmarks offscreen and prints the window's run held against the headless one.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "ratio_reporter.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tapirex::bench::RatioReporter reporter({
      {"BM_BodyPassInWindow/564/170/iterations:3", "BM_BodyPassHeadless", 10.0,
       "Body pass of 40 KB, window at 564x170 / headless"},
      {"BM_BodyPassInWindow/1600/900/iterations:3", "BM_BodyPassHeadless", 10.0,
       "Body pass of 40 KB, window at 1600x900 / headless"},
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
