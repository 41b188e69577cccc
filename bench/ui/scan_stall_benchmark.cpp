// The longest stretch the window's event loop goes unanswered while a 60-minute recording is
// scanned, from pressing Scan until the programs are listed and marked: the scan runs on
// its own thread, so no stretch may come near 50 ms. And how long Cancel takes to end a
// scan at several points of it (target: 0.2 s).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>

#include "state/module1.h"
#include "ui/form1.h"
#include "ui/scan_controller.h"

namespace {

constexpr int kRate = 44100;
constexpr std::size_t kSixtyMinutes = 60u * 60u * kRate;

// The two-program fixture at 22050/s, each sample held twice, laid end to end for 60 minutes.
tapirex::state::Module1& SixtyMinutes() {
  static tapirex::state::Module1 module = [] {
    QFile file(QStringLiteral(TAPIREX_FIXTURES_DIR "/two_programs.wav"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read the fixture");
    const QByteArray once = file.readAll().mid(tapirex::state::kWavHeaderLength);
    tapirex::state::Module1 m;
    m.WaveData.reserve(kSixtyMinutes + tapirex::state::kZeroTailLength);
    while (m.WaveData.size() < kSixtyMinutes)
      for (const char sample : once)
        for (int held = 0; held < 2 && m.WaveData.size() < kSixtyMinutes; ++held)
          m.WaveData.push_back(static_cast<std::uint8_t>(sample));
    m.SampleCount = static_cast<std::int32_t>(kSixtyMinutes) + tapirex::state::kWavHeaderLength;
    m.WaveData.resize(static_cast<std::size_t>(m.SampleCount) + tapirex::state::kZeroTailLength, 0);
    m.SampleRate = kRate;
    m.BaseName = "sixty_minutes";
    return m;
  }();
  return module;
}

void BM_EventLoopStallDuringScan(benchmark::State& state) {
  tapirex::state::Module1& module = SixtyMinutes();
  double longestMs = 0;
  double scanSeconds = 0;
  int programs = 0;
  for (auto _ : state) {
    tapirex::ui::Form1 window(module);
    window.show();
    ++module.RecordingGeneration;
    window.SetViewWidths(static_cast<float>(module.SampleCount + 1));
    window.DRAW();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - lastTick);
      lastTick = now;
    });
    QEventLoop loop;
    QObject::connect(&window.Scan(), &tapirex::ui::ScanController::ScanEnded, &loop, &QEventLoop::quit);
    clock.start();
    tick.start();
    window.Scan().ScanLoaded();  // from pressing Scan to the listed programs, all on this loop
    loop.exec();
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - lastTick);
    longestMs = std::max(longestMs, static_cast<double>(longest) / 1e6);
    scanSeconds = static_cast<double>(now) / 1e9;
    programs = window.Scan().Panel().RowCount();
  }
  state.counters["longest_stall_ms"] = longestMs;
  state.counters["scan_s"] = scanSeconds;
  state.counters["programs"] = programs;
}
BENCHMARK(BM_EventLoopStallDuringScan)->Iterations(3)->Unit(benchmark::kMillisecond);

// Cancel pressed `state.range(0)` percent of the way through a scan (by the time a whole
// scan takes), then the time until the scan has ended and the window is usable again.
void BM_CancelLatency(benchmark::State& state) {
  tapirex::state::Module1& module = SixtyMinutes();
  double longestMs = 0;
  for (auto _ : state) {
    tapirex::ui::Form1 window(module);
    window.show();
    ++module.RecordingGeneration;
    QCoreApplication::processEvents();
    QElapsedTimer clock;
    QEventLoop loop;
    QObject::connect(&window.Scan(), &tapirex::ui::ScanController::ScanEnded, &loop, &QEventLoop::quit);
    // A whole scan first, to know when the given share of it is reached.
    clock.start();
    window.Scan().ScanLoaded();
    loop.exec();
    const qint64 wholeMs = clock.elapsed();
    QTimer::singleShot(static_cast<int>(wholeMs * state.range(0) / 100), [&] {
      clock.restart();
      window.Scan().Cancel();
    });
    window.Scan().ScanLoaded();
    loop.exec();
    longestMs = std::max(longestMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  state.counters["cancel_ms"] = longestMs;
}
BENCHMARK(BM_CancelLatency)->DenseRange(10, 70, 20)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
