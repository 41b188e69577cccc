// Set-up of a run, the first pass (locking onto a stretch of even leader pulses) and the
// second pass (short and long averages, the tape mark), which hands over to bit decoding.

#include <cmath>
#include <limits>

#include "common/rounding.h"
#include "common/text_format.h"
#include "decoder/byte_framing.h"

namespace tapirex::decoder {
namespace {

using common::FormatFixed;

// The reset state that begins each pass: it measures nothing.
void ResetMeasurement(DecodeRun& run) {
  run.PulseWidth = 0;
  run.WidthSum = 0;
  run.PulseCount = 0;
  run.DecodeState = 1;
}

// Sums the widths of completed pulses; once 16 are in, stores their mean in `average`
// (divided in double precision) and moves on to `nextState`.
void AveragePulses(DecodeRun& run, float& average, std::int32_t nextState) {
  if (MeasurePulse(run) == PulseStep::PulseComplete) {
    run.WidthSum = run.WidthSum + run.PulseWidth;
    run.PulseWidth = 0;
    ++run.PulseCount;
  }
  if (run.PulseCount >= kAveragedPulses) {
    average = static_cast<float>(double{run.WidthSum} / run.PulseCount);
    run.PulseWidth = 0;
    run.DecodeState = nextState;
  }
}

// First pass: collect 21 pulses; the first 16 must agree with the second. Returns the
// offset at which the second pass starts.
std::int32_t LockOntoLeader(DecodeRun& run) {
  run.DecodeState = 0;
  for (run.SampleOffset = 0; run.SampleOffset <= run.SelLength; ++run.SampleOffset) {
    if (!FetchSample(run)) break;
    run.Report.MoveCursor(static_cast<float>(std::int64_t{run.SelStart} + run.SampleOffset) -
                          run.Module.ViewOffset);
    switch (run.DecodeState) {
      case 0: ResetMeasurement(run); break;
      case 1:
        if (MeasurePulse(run) == PulseStep::PulseComplete) {
          run.PulseWidths[static_cast<std::size_t>(run.PulseCount)] = run.PulseWidth;
          run.PulseWidth = 0;
          ++run.PulseCount;
        }
        if (run.PulseCount >= kLeaderPulsesCollected) run.DecodeState = 2;
        break;
      case 2:
        run.DecodeState = 3;
        for (std::size_t k = 0; k < kLeaderPulsesTested; ++k) {
          run.WidthRatio = run.PulseWidths[1] / run.PulseWidths[k];
          if (!(run.WidthRatio >= kLeaderRatioLow && run.WidthRatio <= kLeaderRatioHigh)) run.DecodeState = 0;
        }
        break;
      case 3:
        // Locked: the second pass starts again on this very sample, which therefore does
        // not become PrevSample here.
        return run.SampleOffset;
    }
    run.PrevSample = static_cast<float>(run.Sample);
  }
  // No lock: start near the window's start, wherever the last attempt left the count.
  return run.PulseCount;
}

void HandOverToBitDecoding(DecodeRun& run) {
  run.PulseWidth = 0;
  run.BitIndex = 8;
  run.DecodeState = 6;
  run.ByteCount = 0;
  run.OnesCount = 0;

  const double bitsPerSecond = std::floor(kAssumedSampleRate / (double{run.ShortAverage} * 4));
  run.Report.SetRateText(FormatFixed(bitsPerSecond, 0, '.') + " bps(Conjecture)");

  const char separator = run.DecimalSeparator;
  run.Report.SetAveragesText("H AveWidth=" + FormatFixed(run.ShortAverage, 2, separator) + " L AveWidth=" +
                             FormatFixed(run.LongAverage, 2, separator) + " DifferenceLevel=" +
                             FormatFixed(double{run.ShortAverage} * run.DifferenceRatio, 3, separator));
}

// One sample of the second pass in states 0 to 5.
void Calibrate(DecodeRun& run) {
  const double differenceLevel = run.DifferenceRatio * run.ShortAverage;
  switch (run.DecodeState) {
    case 0: ResetMeasurement(run); break;
    case 1:  // short average over the leader
      AveragePulses(run, run.ShortAverage, 2);
      break;
    case 2:  // wait for the tape mark's first long pulse, in whole samples
      if (CountPulse(run) == PulseStep::PulseComplete) {
        if (run.PulseWidth > differenceLevel) {
          run.WidthSum = run.PulseWidth;
          run.PulseCount = 1;
          run.DecodeState = 3;
        }
        run.PulseWidth = 0;
      }
      break;
    case 3:  // long average over the tape mark
      AveragePulses(run, run.LongAverage, 4);
      break;
    case 4:  // wait for the first short pulse after the long run
      if (MeasurePulse(run) == PulseStep::PulseComplete) {
        if (run.PulseWidth < differenceLevel) {
          run.PulseCount = 1;
          run.DecodeState = 5;
        }
        run.PulseWidth = 0;
      }
      break;
    case 5:  // count the tape mark's pulses from that short one on, whatever their width
      if (MeasurePulse(run) == PulseStep::PulseComplete) {
        run.PulseWidth = 0;
        ++run.PulseCount;
      }
      run.MarkCount = run.PassIndex == kBodyPass ? kBodyMarkPulses : kHeaderMarkPulses;
      if (run.PulseCount == run.MarkCount) HandOverToBitDecoding(run);
      break;
  }
}

// Second pass from `start`: calibration, then bit decoding over the rest of the window.
// Leaves SampleOffset where the pass stopped (one past the window when it ran through).
// Returns false when the front end asked to stop.
bool CalibrateAndDecode(DecodeRun& run, std::int32_t start) {
  run.DecodeState = 0;
  for (run.SampleOffset = start; run.SampleOffset <= run.SelLength; ++run.SampleOffset) {
    if (!FetchSample(run)) break;
    Calibrate(run);
    run.PrevSample = static_cast<float>(run.Sample);
    if (run.DecodeState == 6) {
      ++run.SampleOffset;
      const FramingStep step = DecodeBits(run);
      if (step == FramingStep::Stopped) return false;
      if (step == FramingStep::StartBitFailed) return true;
      break;
    }
  }
  // Ended as if the window had run out, also when the buffer ended or filled up early. A
  // window that starts far before the recording can span the whole int32 range.
  run.SampleOffset =
      run.SelLength < std::numeric_limits<std::int32_t>::max() ? run.SelLength + 1 : run.SelLength;
  return true;
}

}  // namespace

RunOutcome RunDecoder(state::Module1& module, const DecodeSettings& settings, DecoderReport& report,
                      std::int32_t& errorPosition) {
  DecodeRun run(module, report, errorPosition);
  run.PassIndex = settings.PassIndex;
  run.DecimalSeparator = settings.DecimalSeparator;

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
