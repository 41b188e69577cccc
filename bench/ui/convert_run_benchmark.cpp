// One Body pass over a 40 KB block through the real windows (offscreen), at the designed
// size and at 1600x900, beside the same run with a report that shows nothing: what the
// window adds to a run is its per-byte cursor move, progress label and yield.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>

#include "decoder/decode_run.h"
#include "long_recording.h"
#include "null_report.h"
#include "platform/prompts.h"
#include "state/module1.h"
#include "ui/convert_session.h"
#include "ui/form1.h"
#include "ui/form18.h"

namespace tapirex::bench {
namespace {

constexpr std::size_t kBodyBytes = 40000;

const TapeRecording& Recording() {
  static const TapeRecording recording = MakeTapeRecording(kBodyBytes, kRepeatFor22050);
  return recording;
}

// Answers the outcome's message at once and keeps it.
class AnsweredPrompts final : public platform::Prompts {
 public:
  void Message(QWidget*, const QString&, const QString& text) override { LastMessage = text.toStdString(); }
  QString OpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
  std::string LastMessage;
};

float SelectionWidth() {
  return static_cast<float>(Recording().Samples.size()) - static_cast<float>(Recording().BodyStart);
}

void BM_BodyPassHeadless(benchmark::State& state) {
  state::Module1 module;
  testing::TapeSignal{.Samples = Recording().Samples}.LoadInto(module);
  decoder::DecodeSettings settings;
  settings.PassIndex = decoder::kBodyPass;
  settings.SelLeft = static_cast<float>(Recording().BodyStart);
  settings.SelWidth = SelectionWidth();
  // MZT mode without a verified header: the run decodes and checks the block, writes nothing.
  NullReport report(true);
  std::int32_t errorPosition = 0;
  for (auto _ : state) benchmark::DoNotOptimize(decoder::RunDecoder(module, settings, report, errorPosition));
  if (report.LastMessage != "Check Sum Ok") state.SkipWithError("the block did not verify");
}
BENCHMARK(BM_BodyPassHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BodyPassInWindow(benchmark::State& state) {
  state::Module1 module;
  testing::TapeSignal{.Samples = Recording().Samples}.LoadInto(module);
  AnsweredPrompts prompts;
  const platform::ScopedPrompts scope(prompts);
  ui::Form1 window(module);
  window.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  window.show();
  window.SetViewWidths(static_cast<float>(module.SampleCount + 1));
  platform::RectOverlay selection = window.Ui().Picture1->Shape();
  selection.Left = static_cast<float>(Recording().BodyStart);
  selection.Width = SelectionWidth();
  window.Ui().Picture1->SetShape(selection);
  ui::ConvertSession& session = window.Session();
  session.ShowDialog().Ui().Check2->setChecked(true);  // as headless: nothing written
  QApplication::processEvents();
  for (auto _ : state) {
    session.RequestPass(decoder::kBodyPass);
    while (session.Running()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  if (prompts.LastMessage != "Check Sum Ok") state.SkipWithError("the block did not verify");
  state.SetLabel(std::to_string(state.range(0)) + "x" + std::to_string(state.range(1)));
}
BENCHMARK(BM_BodyPassInWindow)
    ->Args({564, 170})
    ->Args({1600, 900})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace tapirex::bench
