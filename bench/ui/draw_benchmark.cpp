// How long one repaint of the main window takes at several view widths, on a 10-minute
// recording: the redraw runs on every mouse move of a drag, so it must stay cheap however
// wide the view is. Both with the retained backing image and painting straight through.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>

#include "state/module1.h"
#include "ui/form1.h"

namespace {

constexpr std::int32_t kTenMinutesAt22k = 10 * 60 * 22050;

tapirex::state::Module1& Recording() {
  static tapirex::state::Module1 module = [] {
    tapirex::state::Module1 m;
    m.SampleCount = kTenMinutesAt22k + tapirex::state::kWavHeaderLength;
    m.WaveData.resize(static_cast<std::size_t>(m.SampleCount) + tapirex::state::kZeroTailLength);
    for (std::size_t i = 0; i < static_cast<std::size_t>(kTenMinutesAt22k); ++i)
      m.WaveData[i] = static_cast<std::uint8_t>(127 + 100 * std::sin(static_cast<double>(i) * 0.7));
    return m;
  }();
  return module;
}

void BM_Draw(benchmark::State& state) {
  tapirex::ui::Form1 window(Recording());
  window.show();
  window.SetViewWidths(static_cast<float>(state.range(0)));
  window.Ui().Picture1->SetAutoRedraw(state.range(1) != 0);
  for (auto _ : state) window.DRAW();
  state.SetLabel(state.range(1) ? "retained" : "direct");
}
BENCHMARK(BM_Draw)
    ->ArgsProduct({{100, 2000, 100000, 10000000, kTenMinutesAt22k + 45}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
