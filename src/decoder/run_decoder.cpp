// One decoder run, as a press of a pass button starts it: the window and the settings,
// the two passes, then the report and the outputs.

#include "common/rounding.h"
#include "common/text_format.h"
#include "decoder/leader_lock.h"

namespace tapirex::decoder {

RunOutcome RunDecoder(state::Module1& module, const DecodeSettings& settings, DecoderReport& report,
                      std::int32_t& errorPosition) {
  DecodeRun run(module, report, errorPosition);
  run.PassIndex = settings.PassIndex;
  run.DecimalSeparator = settings.DecimalSeparator;
  run.FileWrites = settings.FileWrites;
  run.SessionFiles = settings.SessionFiles;

  run.SelStart = common::RoundToInt32(settings.SelLeft + module.ViewOffset);
  run.SelLength = common::RoundToInt32(settings.SelWidth);
  if (std::int64_t{run.SelStart} + run.SelLength > module.SampleCount)
    run.SelLength = common::RoundToInt32(static_cast<double>(module.SampleCount) - run.SelStart);
  if (run.SelLength < kMinimumWindow) return RunOutcome::WindowTooShort;

  const auto threshold = common::LeadingNumber(settings.ThresholdText, settings.DecimalSeparator);
  run.Threshold = threshold && *threshold != 0 ? *threshold : kDefaultThreshold;
  report.ClearDump();
  run.DifferenceRatio = common::LeadingNumber(settings.RatioText, settings.DecimalSeparator).value_or(0);
  report.ShowCursor();
  report.MoveCursor(static_cast<float>(run.SelStart) - module.ViewOffset);
  report.ClearErrorWave();
  run.Invert = settings.Reverse;

  run.SecondPassStart = LockOntoLeader(run);
  if (!CalibrateAndDecode(run, run.SecondPassStart)) {
    report.HideCursor();
    return RunOutcome::Stopped;
  }
  return FinishDecode(run);
}

}  // namespace tapirex::decoder
