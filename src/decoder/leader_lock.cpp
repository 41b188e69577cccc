// The first pass (locking onto a stretch of even leader pulses) and the second pass (short
// and long averages, the tape mark), which hands over to bit decoding.

#include "decoder/leader_lock.h"

#include <cmath>
#include <limits>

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
  // The first state of either pass after its reset.
  run.DecodeState = PassState::CollectLeader;
}

// Sums the widths of completed pulses; once 16 are in, stores their mean in `average`
// (divided in double precision) and moves on to `nextState`.
void AveragePulses(DecodeRun& run, float& average, PassState nextState) {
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

}  // namespace

std::int32_t LockOntoLeader(DecodeRun& run) {
  run.DecodeState = PassState::Reset;
  for (run.SampleOffset = 0; run.SampleOffset <= run.SelLength; ++run.SampleOffset) {
    if (!FetchSample(run)) break;
    run.Report.MoveCursor(static_cast<float>(std::int64_t{run.SelStart} + run.SampleOffset) -
                          run.Module.ViewOffset);
    switch (run.DecodeState) {
      case PassState::Reset: ResetMeasurement(run); break;
      case PassState::CollectLeader:
        if (MeasurePulse(run) == PulseStep::PulseComplete) {
          run.PulseWidths[static_cast<std::size_t>(run.PulseCount)] = run.PulseWidth;
          run.PulseWidth = 0;
          ++run.PulseCount;
        }
        if (run.PulseCount >= kLeaderPulsesCollected) run.DecodeState = PassState::TestLeaderWidths;
        break;
      case PassState::TestLeaderWidths:
        run.DecodeState = PassState::Locked;
        for (std::size_t k = 0; k < kLeaderPulsesTested; ++k) {
          run.WidthRatio = run.PulseWidths[1] / run.PulseWidths[k];
          if (!(run.WidthRatio >= kLeaderRatioLow && run.WidthRatio <= kLeaderRatioHigh))
            run.DecodeState = PassState::Reset;
        }
        break;
      case PassState::Locked:
        // The second pass starts again on this very sample, which therefore does not
        // become PrevSample here.
        return run.SampleOffset;
      default:  // the second pass's states
        break;
    }
    run.PrevSample = static_cast<float>(run.Sample);
  }
  // No lock: start near the window's start, wherever the last attempt left the count.
  return run.PulseCount;
}

namespace {

void HandOverToBitDecoding(DecodeRun& run) {
  run.PulseWidth = 0;
  run.BitIndex = 8;
  run.DecodeState = PassState::DecodeBits;
  run.ByteCount = 0;
  run.OnesCount = 0;

  const double bitsPerSecond = std::floor(kAssumedSampleRate / (double{run.ShortAverage} * 4));
  run.Report.SetRateText(FormatFixed(bitsPerSecond, 0, '.') + " bps(Conjecture)");
  if (bitsPerSecond >= 0 && bitsPerSecond < 1e9)
    run.Report.RateEstimated(static_cast<std::int32_t>(bitsPerSecond));

  const char separator = run.DecimalSeparator;
  run.Report.SetAveragesText("H AveWidth=" + FormatFixed(run.ShortAverage, 2, separator) + " L AveWidth=" +
                             FormatFixed(run.LongAverage, 2, separator) + " DifferenceLevel=" +
                             FormatFixed(double{run.ShortAverage} * run.DifferenceRatio, 3, separator));
}

// One sample of the second pass in states 0 to 5.
void Calibrate(DecodeRun& run) {
  const double differenceLevel = run.DifferenceRatio * run.ShortAverage;
  switch (run.DecodeState) {
    case PassState::Reset: ResetMeasurement(run); break;
    case PassState::AverageShorts:  // over the leader
      AveragePulses(run, run.ShortAverage, PassState::WaitForLong);
      break;
    case PassState::WaitForLong:  // the tape mark's first long pulse, in whole samples
      if (CountPulse(run) == PulseStep::PulseComplete) {
        if (run.PulseWidth > differenceLevel) {
          run.WidthSum = run.PulseWidth;
          run.PulseCount = 1;
          run.DecodeState = PassState::AverageLongs;
        }
        run.PulseWidth = 0;
      }
      break;
    case PassState::AverageLongs:  // over the tape mark
      AveragePulses(run, run.LongAverage, PassState::WaitForShort);
      break;
    case PassState::WaitForShort:  // the first short pulse after the long run
      if (MeasurePulse(run) == PulseStep::PulseComplete) {
        if (run.PulseWidth < differenceLevel) {
          run.PulseCount = 1;
          run.DecodeState = PassState::CountMark;
        }
        run.PulseWidth = 0;
      }
      break;
    case PassState::CountMark:  // the tape mark's pulses from that short one on, whatever their width
      if (MeasurePulse(run) == PulseStep::PulseComplete) {
        run.PulseWidth = 0;
        ++run.PulseCount;
      }
      run.MarkCount = run.PassIndex == kBodyPass ? kBodyMarkPulses : kHeaderMarkPulses;
      if (run.PulseCount == run.MarkCount) HandOverToBitDecoding(run);
      break;
    case PassState::DecodeBits: break;
  }
}

}  // namespace

bool CalibrateAndDecode(DecodeRun& run, std::int32_t start) {
  run.DecodeState = PassState::Reset;
  for (run.SampleOffset = start; run.SampleOffset <= run.SelLength; ++run.SampleOffset) {
    if (!FetchSample(run)) break;
    Calibrate(run);
    run.PrevSample = static_cast<float>(run.Sample);
    if (run.DecodeState == PassState::DecodeBits) {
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

}  // namespace tapirex::decoder
