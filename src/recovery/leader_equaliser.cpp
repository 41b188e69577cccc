/*
 * Learns a correcting filter for a tape recording from pulses whose pattern is already known, then
 * applies it. EstimateEqualiser fits a smooth clock to the leader's pulse starts, lays out on it
 * the square wave that should have been written through leader and mark, and solves a
 * ridge-regularised least squares problem for the taps that turn the samples into that wave.
 * Equalise then runs those taps over samples, using the same tap spacing and centre as the fit.
 * Positions are in samples throughout, and estimation gives nothing when the leader, the signal or
 * the system to solve is too weak.
 */
#include "recovery/leader_equaliser.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
namespace {

// start(k) = A + B k + C k^2, fitted by least squares to the leader's pulse starts.
struct LeaderClock {
  double A = 0;
  double B = 0;
  double C = 0;
  double At(double k) const { return A + (B + C * k) * k; }
  // The derivative of At, so the period in samples at pulse k; with B = 20 and C = 0.001 it grows
  // from 20 at pulse 0 to 20.2 at pulse 100.
  double PeriodAt(double k) const { return B + 2 * C * k; }
};

// Solves the symmetric positive definite `n` by `n` system `m` x = `v` in place (v becomes
// x); false when it is not positive definite.
bool SolveCholesky(std::vector<double>& m, std::vector<double>& v, std::size_t n) {
  // Factors m into L times its transpose, reading and overwriting the lower triangle alone. On
  // failure m is left partly overwritten.
  for (std::size_t j = 0; j < n; ++j) {
    double d = m[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= m[j * n + k] * m[j * n + k];
    // Written as a negated comparison so that a NaN pivot is rejected too.
    if (!(d > 0)) return false;
    d = std::sqrt(d);
    m[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = m[i * n + j];
      for (std::size_t k = 0; k < j; ++k) s -= m[i * n + k] * m[j * n + k];
      m[i * n + j] = s / d;
    }
  }
  // Forward substitution with L, then back substitution with its transpose; both reuse v, so the
  // order matters.
  for (std::size_t i = 0; i < n; ++i) {
    double s = v[i];
    for (std::size_t k = 0; k < i; ++k) s -= m[i * n + k] * v[k];
    v[i] = s / m[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    double s = v[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= m[k * n + i] * v[k];
    v[i] = s / m[i * n + i];
  }
  return true;
}

// Builds the 3 by 3 normal equations for the basis 1, k, k². A pulse left out still keeps its
// number, so dropping one does not shift the clock for those after it.
std::optional<LeaderClock> FitClock(const std::vector<double>& starts, const std::vector<bool>& used) {
  std::array<double, 9> m{};
  std::array<double, 3> v{};
  std::size_t count = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (!used[k]) continue;
    const double x = static_cast<double>(k);
    const std::array<double, 3> basis{1, x, x * x};
    for (std::size_t i = 0; i < 3; ++i) {
      v[i] += basis[i] * starts[k];
      for (std::size_t j = 0; j < 3; ++j) m[i * 3 + j] += basis[i] * basis[j];
    }
    ++count;
  }
  if (count < Rules().Equaliser.LeastLeaderPulses) return std::nullopt;
  std::vector<double> mv(m.begin(), m.end());
  std::vector<double> vv(v.begin(), v.end());
  if (!SolveCholesky(mv, vv, 3)) return std::nullopt;
  return LeaderClock{vv[0], vv[1], vv[2]};
}

}  // namespace

// Needs the mark to follow the leader directly, since its pulses are placed from the leader's end.
std::optional<Equaliser> EstimateEqualiser(std::span<const float> samples, const KnownPulses& known,
                                           int sampleRate) {
  const std::vector<double>& starts = known.LeaderStarts;
  const RecoveryRules::EqualiserRules& rules = Rules().Equaliser;
  if (starts.size() < rules.LeastLeaderPulses || known.Mark.empty() || sampleRate <= 0) return std::nullopt;
  std::vector<bool> used(starts.size(), true);
  std::optional<LeaderClock> clock = FitClock(starts, used);
  if (!clock || !(clock->B > 0)) return std::nullopt;
  // Strays pull on the first fit, so pulses further from it than a share of the period are dropped
  // and the clock is fitted again. If too few remain, FitClock gives nothing.
  for (std::size_t k = 0; k < starts.size(); ++k)
    used[k] = std::abs(starts[k] - clock->At(static_cast<double>(k))) <= rules.StrayShare * clock->B;
  clock = FitClock(starts, used);
  if (!clock || !(clock->B > 0)) return std::nullopt;

  // The pulses as written, on the fitted clock: the leader's, then the mark's at the speed
  // where the leader ends.
  const auto leaderCount = static_cast<double>(starts.size());
  const double period = clock->PeriodAt(leaderCount - 1);
  if (!(period > 0)) return std::nullopt;
  const double shortMicros = known.Nominal.Short.PeriodMicros();
  struct Written {
    double Start;
    double End;
    double FirstHalfEnd;
  };
  std::vector<Written> written;
  written.reserve(starts.size() + known.Mark.size());
  const double shortHigh = known.Nominal.Short.FirstHalfMicros / shortMicros;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const double start = clock->At(static_cast<double>(k));
    const double end = clock->At(static_cast<double>(k) + 1);
    written.push_back({start, end, start + shortHigh * (end - start)});
  }
  double position = clock->At(leaderCount);
  for (const tape::PulseKind kind : known.Mark) {
    const tape::PulseTiming& timing =
        kind == tape::PulseKind::Long ? known.Nominal.Long : known.Nominal.Short;
    // Taking the ratio of nominal periods carries the measured tape speed over to the mark: at a
    // short period of 20 samples, a pulse nominally 1.5 times as long as a short takes 30.
    const double length = period * timing.PeriodMicros() / shortMicros;
    written.push_back(
        {position, position + length, position + length * timing.FirstHalfMicros / timing.PeriodMicros()});
    position += length;
  }

  Equaliser equaliser;
  equaliser.Stride = std::max(1, static_cast<int>(std::floor(sampleRate / rules.TapRate)));
  // Taps on either side of the centre, enough to span ReachShorts short periods. A reach of 12
  // gives 25 taps, and with a stride of 2 the filter sees 24 samples each way.
  const int reach = static_cast<int>(std::ceil(rules.ReachShorts * period / equaliser.Stride));
  equaliser.Centre = reach;
  const std::size_t taps = 2 * static_cast<std::size_t>(reach) + 1;
  const auto span = static_cast<std::ptrdiff_t>(reach) * equaliser.Stride;
  const auto size = static_cast<std::ptrdiff_t>(samples.size());
  // Keeps the whole filter window inside the samples for n in [from, to), so the fit below can
  // index without checks.
  const std::ptrdiff_t from =
      std::max<std::ptrdiff_t>(span, static_cast<std::ptrdiff_t>(std::ceil(written.front().Start)));
  const std::ptrdiff_t to =
      std::min<std::ptrdiff_t>(size - span, static_cast<std::ptrdiff_t>(std::floor(position)));
  // Asks for at least four equations per unknown; it also catches an empty or negative range
  // before it is used as a size.
  if (to - from < static_cast<std::ptrdiff_t>(4 * taps)) return std::nullopt;

  // The written signal, each sample the share of its width that is high.
  std::vector<double> target(static_cast<std::size_t>(to - from), 0.0);
  const double sign = known.HighFirst ? 1.0 : -1.0;
  // First pulse not yet ended; it only moves forward, as both the pulses and n run in increasing
  // order.
  std::size_t p = 0;
  for (std::ptrdiff_t n = from; n < to; ++n) {
    const double left = static_cast<double>(n) - 0.5;
    const double right = left + 1;
    while (p + 1 < written.size() && written[p].End <= left) ++p;
    double high = 0;
    for (std::size_t q = p; q < written.size() && written[q].Start < right; ++q)
      high += std::max(0.0, std::min(right, written[q].FirstHalfEnd) - std::max(left, written[q].Start));
    // Maps a share of 0 to 1 onto -1 to 1. If the first half ends at 10.1, sample 10 (9.5 to 10.5)
    // is high for 0.6 of its width and gets 0.2, before the sign.
    target[static_cast<std::size_t>(n - from)] = sign * (2 * high - 1);
  }

  double mean = 0;
  for (std::ptrdiff_t n = from - span; n < to + span; ++n) mean += samples[static_cast<std::size_t>(n)];
  mean /= static_cast<double>(to - from + 2 * span);
  const auto x = [&](std::ptrdiff_t n) {
    return static_cast<double>(samples[static_cast<std::size_t>(n)]) - mean;
  };

  std::vector<double> normal(taps * taps, 0.0);
  std::vector<double> cross(taps, 0.0);
  std::vector<double> row(taps);
  for (std::ptrdiff_t n = from; n < to; ++n) {
    for (std::size_t j = 0; j < taps; ++j)
      row[j] = x(n + (static_cast<std::ptrdiff_t>(j) - reach) * equaliser.Stride);
    const double d = target[static_cast<std::size_t>(n - from)];
    for (std::size_t i = 0; i < taps; ++i) {
      cross[i] += row[i] * d;
      // Fills the lower triangle; the matrix is symmetric.
      for (std::size_t j = 0; j <= i; ++j) normal[i * taps + j] += row[i] * row[j];
    }
  }
  double power = 0;
  for (std::size_t i = 0; i < taps; ++i) power += normal[i * taps + i];
  double targetPower = 0;
  for (const double d : target) targetPower += d * d;
  // What the best plain gain and delay leave of the written signal.
  double plainMisfit = targetPower;
  bool plainTurned = false;
  for (std::size_t j = 0; j < taps; ++j) {
    if (!(normal[j * taps + j] > 0)) continue;
    // The best gain for tap j alone is cross / normal, which leaves this much: a target power of
    // 100 with cross 40 and normal 20 leaves 20. This must come before the ridge is added and
    // before SolveCholesky overwrites both arrays.
    const double left = targetPower - cross[j] * cross[j] / normal[j * taps + j];
    if (left < plainMisfit) {
      plainMisfit = left;
      // A negative best gain means the recording has the opposite polarity to the written signal.
      plainTurned = cross[j] < 0;
    }
  }
  // Scaled by the mean tap power, so its strength relative to the signal does not depend on the
  // recording's level. A silent stretch gives 0 and is refused.
  const double ridge = rules.RidgeShare * power / static_cast<double>(taps);
  if (!(ridge > 0)) return std::nullopt;
  for (std::size_t i = 0; i < taps; ++i) {
    normal[i * taps + i] += ridge;
    for (std::size_t j = i + 1; j < taps; ++j) normal[i * taps + j] = normal[j * taps + i];
  }
  if (!SolveCholesky(normal, cross, taps)) return std::nullopt;
  equaliser.Taps = std::move(cross);
  double misfit = 0;
  for (std::ptrdiff_t n = from; n < to; ++n) {
    double y = 0;
    for (std::size_t j = 0; j < taps; ++j)
      y += equaliser.Taps[j] * x(n + (static_cast<std::ptrdiff_t>(j) - reach) * equaliser.Stride);
    const double e = y - target[static_cast<std::size_t>(n - from)];
    misfit += e * e;
  }
  // A share of the target's power: 0 is a perfect match, 1 is no better than an output of zero.
  equaliser.Misfit = misfit / targetPower;
  // Rounding can take the difference slightly below 0.
  equaliser.PlainMisfit = std::max(0.0, plainMisfit) / targetPower;
  equaliser.PlainTurned = plainTurned;
  // Without one measured start per mark pulse the two lists can't be paired, and LongSkew keeps
  // its default.
  if (known.MarkStarts.size() == known.Mark.size()) {
    std::vector<double> skews;
    for (std::size_t m = 0; m < known.Mark.size(); ++m)
      if (known.Mark[m] == tape::PulseKind::Long && m > 0 && m + 1 < known.Mark.size() &&
          known.Mark[m - 1] == tape::PulseKind::Long && known.Mark[m + 1] == tape::PulseKind::Long)
        skews.push_back((known.MarkStarts[m] - written[starts.size() + m].Start) / period);
    if (!skews.empty()) {
      std::nth_element(skews.begin(), skews.begin() + static_cast<std::ptrdiff_t>(skews.size() / 2),
                       skews.end());
      // The median, in short periods, of how late long pulses between two longs were found: 103
      // against a written 101 at a period of 20 is 0.1.
      equaliser.LongSkew = skews[skews.size() / 2];
    }
  }
  equaliser.MarkStart = written[starts.size()].Start;
  // The start of the last pulse in Mark, not its end.
  equaliser.DataStart = written.back().Start;
  equaliser.ShortPeriod = period;
  // The period changes by 2C per pulse; dividing by the period once makes that per sample, and
  // again makes it a fraction of the period.
  equaliser.Slope = 2 * clock->C / (period * period);
  return equaliser;
}

// The output has the input's length. Taps reaching past either end add nothing, so samples near
// the ends are built from fewer taps.
std::vector<float> Equalise(std::span<const float> samples, const Equaliser& equaliser) {
  const auto size = static_cast<std::ptrdiff_t>(samples.size());
  std::vector<float> out(samples.size(), 0.0f);
  const auto taps = static_cast<std::ptrdiff_t>(equaliser.Taps.size());
  for (std::ptrdiff_t n = 0; n < size; ++n) {
    double sum = 0;
    for (std::ptrdiff_t j = 0; j < taps; ++j) {
      const std::ptrdiff_t at = n + (j - equaliser.Centre) * equaliser.Stride;
      if (at >= 0 && at < size)
        sum += equaliser.Taps[static_cast<std::size_t>(j)] * samples[static_cast<std::size_t>(at)];
    }
    out[static_cast<std::size_t>(n)] = static_cast<float>(sum);
  }
  return out;
}

}  // namespace tapirex::recovery
