#include "recovery/edge_finder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/float_bits.h"
#include "recovery/parallel_tasks.h"
#include "recovery/recovery_rules.h"

namespace tapirex::recovery {
namespace {

constexpr std::size_t kProgressStride = 1 << 20;
// The signal is conditioned a chunk at a time, then segmented: two short loops that stay
// in the cache beat one long one.
constexpr std::size_t kChunkSamples = 4096;
// Pieces and their lead-ins begin at multiples of this, so that every reading cuts the
// recording into the same chunks: the conditioner's totals start afresh at each chunk, and
// the segmenter's envelope is summed a few samples a step from each chunk's start (sums of
// floats carry their rounding along). Pieces of a recording read apart then condition it
// exactly as one reading does.
constexpr std::size_t kPieceStepSamples = 8 * kChunkSamples;
// Stretches kept open for joining after each chunk; older ones are final. Noise never runs
// to more than a few in a row that each are smaller than both neighbours.
constexpr std::size_t kOpenSegments = 32;
// Pieces are at least this long, so that the lead-ins stay a small part of the work.
constexpr std::size_t kLeastPieceSamples = 16 * kPieceStepSamples;

std::int64_t HalfWidth(double seconds, int sampleRate) {
  return static_cast<std::int64_t>(std::max(0.0, std::round(seconds * sampleRate / 2)));
}

constexpr std::uint32_t kExponentBits = 0x7f800000;  // all set: infinite or no number

// A sample's value as the sums take it: 8-bit steps as they are, floats widened (a value
// that is no number counts as the centre).
inline double ValueOf(std::uint8_t sample) { return sample; }
inline double ValueOf(float sample) {
  // Without a branch, so that the loop over the samples stays one of vectors.
  const auto bits = BitsOf(sample);
  const std::uint32_t keep = (bits & kExponentBits) == kExponentBits ? 0 : ~std::uint32_t{0};
  return FloatOfBits(bits & keep);
}

// The conditioned signal, sample by sample: the mean over a short window centred on the
// sample minus the mean over a long one, each the difference of two running totals of the
// chunk's samples. The totals start afresh at every chunk, and chunks begin at the same
// samples for every reading, so that a sample's level depends on the samples around it
// alone, not on where the reading began; for samples of 8 to 24 bits the totals are exact.
// Reads beyond the ends of the span repeat the first or last sample, so none leaves it.
template <typename Sample>
class Conditioner {
 public:
  Conditioner(std::span<const Sample> samples, int sampleRate)
      : samples_(samples),
        last_(static_cast<std::int64_t>(samples.size()) - 1),
        baselineHalf_(HalfWidth(Rules().Edges.BaselineSeconds, sampleRate)),
        smoothHalf_(HalfWidth(Rules().Edges.SmoothingSeconds, sampleRate)),
        widest_(std::max(baselineHalf_, smoothHalf_)),
        baselineScale_(1.0 / static_cast<double>(2 * baselineHalf_ + 1)),
        smoothScale_(1.0 / static_cast<double>(2 * smoothHalf_ + 1)),
        totals_(kChunkSamples + 2 * static_cast<std::size_t>(widest_) + 2) {}

  // Conditions the `count` samples from `index` (at most a chunk) into `levels`.
  void Fill(std::int64_t index, float* levels, std::size_t count) {
    // totals_[j] sums the samples from index - widest_ up to (not with) index - widest_ + j.
    const std::int64_t from = index - widest_;
    const std::size_t span = count + 2 * static_cast<std::size_t>(widest_) + 1;
    double* totals = totals_.data();
    const Sample* at = samples_.data();
    totals[0] = 0;
    double* values = totals + 1;
    if (from >= 0 && from + static_cast<std::int64_t>(span) <= last_ + 1) {
      const Sample* first = at + from;
      for (std::size_t j = 0; j < span; ++j) values[j] = ValueOf(first[j]);
    } else {
      for (std::size_t j = 0; j < span; ++j) values[j] = Clamped(from + static_cast<std::int64_t>(j));
    }
    // Four samples a step, their own totals added up beside the running one, so that it
    // waits for one addition a step rather than four.
    double total = 0;
    std::size_t j = 0;
    for (; j + 4 <= span; j += 4) {
      const double x0 = values[j];
      const double x01 = x0 + values[j + 1];
      const double x012 = x01 + values[j + 2];
      const double x0123 = x012 + values[j + 3];
      values[j] = total + x0;
      values[j + 1] = total + x01;
      values[j + 2] = total + x012;
      values[j + 3] = total += x0123;
    }
    for (; j < span; ++j) values[j] = total += values[j];
    // Sample index + k has its windows from k + widest_ - half to k + widest_ + half.
    const double* smoothFrom = totals + (widest_ - smoothHalf_);
    const double* smoothTo = totals + (widest_ + smoothHalf_ + 1);
    const double* baselineFrom = totals + (widest_ - baselineHalf_);
    const double* baselineTo = totals + (widest_ + baselineHalf_ + 1);
    const double smoothScale = smoothScale_;
    const double baselineScale = baselineScale_;
    for (std::size_t k = 0; k < count; ++k)
      levels[k] = static_cast<float>((smoothTo[k] - smoothFrom[k]) * smoothScale -
                                     (baselineTo[k] - baselineFrom[k]) * baselineScale);
  }

 private:
  double Clamped(std::int64_t index) const {
    return ValueOf(samples_[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last_))]);
  }

  std::span<const Sample> samples_;
  std::int64_t last_;
  std::int64_t baselineHalf_;
  std::int64_t smoothHalf_;
  std::int64_t widest_;
  double baselineScale_;
  double smoothScale_;
  std::vector<double> totals_;
};

// A stretch of the conditioned signal on one side of the centre.
struct Segment {
  double Start = 0;   // the crossing where it begins, in samples
  double Area = 0;    // the levels summed over it: positive above the centre
  double Length = 0;  // in samples
  double Limit = 0;   // below this area it counts as noise
  float Envelope = 0;
  bool operator==(const Segment&) const = default;
};

// All that the segmenter carries from one sample to the next: two readings whose states
// agree after a chunk find the same edges from there on.
struct SegmenterState {
  std::vector<Segment> Open;  // stretches that may still be joined, oldest first
  double Envelope = 0;
  double Area = 0;   // of the stretch under way
  double Start = 0;  // where that stretch began
  float Previous = 0;
  bool Positive = false;
  // The reading's first stretch, which begins where the reading does rather than at a
  // crossing, is not yet final.
  bool First = true;
  bool operator==(const SegmenterState&) const = default;
};

// How near a stretch is to a flat half-pulse at the local mean level: about 1 when it is.
float Fidelity(const Segment& segment, float mostConfidence) {
  const double flat = static_cast<double>(segment.Envelope) * segment.Length;
  if (flat <= 0) return 0;
  return static_cast<float>(std::min<double>(mostConfidence, std::abs(segment.Area) / flat));
}

// Cuts the conditioned signal into stretches at its centre crossings and joins every stretch
// too small to be a half-pulse to both its neighbours, smallest first (a stretch joins once
// it is smaller than both), so a cluster of crossings at a noisy edge leaves one edge and a
// spike inside a half-pulse leaves none. The surviving stretches' starts are the edges.
class Segmenter {
 public:
  // Begins a reading at sample `start`.
  Segmenter(EdgeTimes& edges, int sampleRate, double floor, std::size_t start)
      : edges_(edges),
        envelopeWeight_(std::min(1.0, 1.0 / std::max(1.0, Rules().Edges.EnvelopeSeconds * sampleRate))),
        limitPerLevel_(Rules().Edges.NoiseAreaFraction * Rules().Edges.ShortestHalfSeconds * sampleRate),
        floor_(floor),
        mostConfidence_(Rules().Edges.MostConfidence) {
    state_.Start = static_cast<double>(start);
  }

  void Feed(std::size_t first, const float* levels, std::size_t count) {
    double envelope = state_.Envelope;
    double area = state_.Area;
    float previous = state_.Previous;
    bool positive = state_.Positive;
    const double weight = envelopeWeight_;
    const double keep = 1 - weight;
    const double keep2 = keep * keep;
    const double keep3 = keep2 * keep;
    const double keep4 = keep2 * keep2;
    const auto sample = [&](std::size_t k, float level, double envelopeThere) {
      if ((level > 0) != positive) {
        // The signs differ, so the difference is not zero.
        const double crossing = std::max(
            0.0, static_cast<double>(first + k) - 1 + static_cast<double>(previous) / (previous - level));
        Close(crossing, area, envelopeThere);
        positive = level > 0;
        area = 0;
      }
      area += level;
      previous = level;
    };
    // The envelope four samples a step: what each sample adds is weighed apart from the
    // envelope carried in, which then waits for one multiplication and addition a step
    // rather than four. Steps begin where the chunk does, at the same samples for every
    // reading.
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      const float* at = levels + k;
      const double added0 = weight * std::abs(at[0]);
      const double added1 = keep * added0 + weight * std::abs(at[1]);
      const double added2 = keep * added1 + weight * std::abs(at[2]);
      const double added3 = keep * added2 + weight * std::abs(at[3]);
      const double envelope0 = keep * envelope + added0;
      const double envelope1 = keep2 * envelope + added1;
      const double envelope2 = keep3 * envelope + added2;
      envelope = keep4 * envelope + added3;
      // Most steps hold no crossing: their levels join the stretch under way at once.
      if ((at[0] > 0) == positive && (at[1] > 0) == positive && (at[2] > 0) == positive &&
          (at[3] > 0) == positive) {
        area += (static_cast<double>(at[0]) + at[1]) + (static_cast<double>(at[2]) + at[3]);
        previous = at[3];
        continue;
      }
      sample(k, at[0], envelope0);
      sample(k + 1, at[1], envelope1);
      sample(k + 2, at[2], envelope2);
      sample(k + 3, at[3], envelope);
    }
    for (; k < count; ++k) {
      envelope = keep * envelope + weight * std::abs(levels[k]);
      sample(k, levels[k], envelope);
    }
    state_.Envelope = envelope;
    state_.Area = area;
    state_.Previous = previous;
    state_.Positive = positive;
    end_ = static_cast<double>(first + count);
    if (state_.Open.size() > kOpenSegments) Finalise(state_.Open.size() - kOpenSegments);
  }

  void Finish() {
    Close(end_, state_.Area, state_.Envelope);
    Finalise(state_.Open.size());
  }

  const SegmenterState& State() const { return state_; }

 private:
  void Close(double crossing, double area, double envelope) {
    std::vector<Segment>& open = state_.Open;
    Segment segment;
    segment.Start = state_.Start;
    segment.Area = area;
    segment.Length = crossing - state_.Start;
    segment.Envelope = static_cast<float>(envelope);
    segment.Limit = limitPerLevel_ * std::max(envelope, floor_);
    state_.Start = crossing;
    open.push_back(segment);
    while (open.size() >= 3) {
      Segment& before = open[open.size() - 3];
      const Segment& middle = open[open.size() - 2];
      const Segment& after = open.back();
      const double size = std::abs(middle.Area);
      if (size >= middle.Limit || size > std::abs(before.Area) || size > std::abs(after.Area)) break;
      before.Area += middle.Area + after.Area;
      before.Length += middle.Length + after.Length;
      before.Envelope = after.Envelope;
      before.Limit = std::max(before.Limit, after.Limit);
      open.resize(open.size() - 2);
    }
  }

  // Makes the `count` oldest open stretches final: each one's start becomes an edge.
  void Finalise(std::size_t count) {
    std::vector<Segment>& open = state_.Open;
    for (std::size_t i = 0; i < count; ++i) {
      const Segment& segment = open[i];
      if (state_.First) {
        state_.First = false;
        continue;
      }
      // A pulse is the stretch that starts at its edge and the next one.
      float confidence = Fidelity(segment, mostConfidence_);
      if (i + 1 < open.size()) confidence = std::min(confidence, Fidelity(open[i + 1], mostConfidence_));
      if (segment.Area > 0) {
        edges_.Rising.push_back(segment.Start);
        edges_.RisingConfidence.push_back(confidence);
      } else {
        edges_.Falling.push_back(segment.Start);
        edges_.FallingConfidence.push_back(confidence);
      }
    }
    open.erase(open.begin(), open.begin() + static_cast<std::ptrdiff_t>(count));
  }

  EdgeTimes& edges_;
  double envelopeWeight_;
  double limitPerLevel_;
  double floor_;  // the least envelope the noise limit assumes: quantisation and dither
  float mostConfidence_;
  SegmenterState state_;
  double end_ = 0;
};

// A place in a reading: a chunk's end, and how many edges it had found by then.
struct Mark {
  std::size_t At = 0;  // the sample after the chunk
  std::size_t Rising = 0;
  std::size_t Falling = 0;
};

// A reading's state at a mark.
struct Snapshot {
  Mark Where;
  SegmenterState State;
};

// How the samples are cut into pieces read side by side: piece j owns the samples from
// Starts[j] to Starts[j + 1] (the last one to the end).
struct PiecePlan {
  std::vector<std::size_t> Starts;
  std::size_t LeadIn = 0;

  std::size_t ReadFrom(std::size_t piece) const {
    return Starts[piece] > LeadIn ? Starts[piece] - LeadIn : 0;
  }
  // Whether a reading keeps its state after the chunk that ends at `at`: in the second half
  // of a later piece's lead-in.
  bool JoinsAt(std::size_t at) const {
    const auto boundary = std::lower_bound(Starts.begin() + 1, Starts.end(), at);
    return boundary != Starts.end() && at + LeadIn / 2 >= *boundary;
  }
};

std::size_t RoundUp(std::size_t value, std::size_t step) { return (value + step - 1) / step * step; }

PiecePlan PlanPieces(std::size_t samples, int sampleRate, std::size_t pieceSamples) {
  PiecePlan plan;
  plan.LeadIn =
      RoundUp(static_cast<std::size_t>(Rules().Edges.LeadInSeconds * sampleRate) + 1, kPieceStepSamples);
  pieceSamples =
      RoundUp(std::clamp<std::size_t>(pieceSamples, 1, std::max<std::size_t>(samples, 1)), kPieceStepSamples);
  for (std::size_t start = 0; start < samples; start += pieceSamples) plan.Starts.push_back(start);
  return plan;
}

// Reads the samples from one start on, and further when told; keeps its state wherever a
// later piece's reading may take over.
template <typename Sample>
class EdgeReading {
 public:
  EdgeReading(std::span<const Sample> samples, int sampleRate, double floor, std::size_t from, std::size_t to)
      : conditioner_(samples, sampleRate),
        segmenter_(edges_, sampleRate, floor, from),
        chunk_(std::make_unique<std::array<float, kChunkSamples>>()),
        next_(from) {
    // One edge of each direction per short pulse, with a little to spare.
    const std::size_t expected = (to - from) / static_cast<std::size_t>(std::max(1, sampleRate / 2400));
    edges_.Rising.reserve(expected);
    edges_.Falling.reserve(expected);
    edges_.RisingConfidence.reserve(expected);
    edges_.FallingConfidence.reserve(expected);
  }

  // Reads on to sample `to` (the end or a chunk's end). Levels of the samples from `own` on
  // go into `level` when it is given; each chunk's samples from `own` on are reported to
  // `read`.
  template <typename Read>
  void ReadTo(std::size_t to, const PiecePlan& plan, std::size_t own, std::vector<float>* level,
              const Read& read) {
    while (next_ < to) {
      const std::size_t first = next_;
      const std::size_t count = std::min(kChunkSamples, to - first);
      float* levels = level != nullptr && first >= own ? level->data() + first : chunk_->data();
      conditioner_.Fill(static_cast<std::int64_t>(first), levels, count);
      segmenter_.Feed(first, levels, count);
      next_ = first + count;
      if (first >= own) read(count);
      if (plan.JoinsAt(next_))
        snapshots_.push_back({{next_, edges_.Rising.size(), edges_.Falling.size()}, segmenter_.State()});
    }
  }

  void Finish() { segmenter_.Finish(); }
  const EdgeTimes& Edges() const { return edges_; }
  EdgeTimes TakeEdges() { return std::move(edges_); }
  // The first chunk's end from `from` on where this reading and `later` are in the same
  // state, if any: the marks of both.
  std::optional<std::pair<Mark, Mark>> JoinWith(const EdgeReading& later, std::size_t from) const {
    for (const Snapshot& mine : snapshots_) {
      if (mine.Where.At < from) continue;
      for (const Snapshot& theirs : later.snapshots_)
        if (theirs.Where.At == mine.Where.At && theirs.State == mine.State)
          return std::pair{mine.Where, theirs.Where};
    }
    return std::nullopt;
  }

 private:
  EdgeTimes edges_;
  Conditioner<Sample> conditioner_;
  Segmenter segmenter_;
  std::unique_ptr<std::array<float, kChunkSamples>> chunk_;
  std::size_t next_;
  std::vector<Snapshot> snapshots_;
};

// One reading's share of the edges: those it found after one mark (its start: none yet)
// until another, or to its end.
struct Share {
  const EdgeTimes* Edges = nullptr;
  Mark From;
  std::optional<Mark> To;
};

EdgeTimes Concatenate(const std::vector<Share>& shares) {
  const auto gather = [&shares](auto& into, auto list, std::size_t Mark::*count) {
    const auto bounds = [&](const Share& share) {
      return std::pair{share.From.*count, share.To ? *share.To.*count : (share.Edges->*list).size()};
    };
    std::size_t total = 0;
    for (const Share& share : shares) total += bounds(share).second - bounds(share).first;
    into.reserve(total);
    for (const Share& share : shares) {
      const auto [begin, end] = bounds(share);
      const auto& source = share.Edges->*list;
      into.insert(into.end(), source.begin() + static_cast<std::ptrdiff_t>(begin),
                  source.begin() + static_cast<std::ptrdiff_t>(end));
    }
  };
  EdgeTimes edges;
  // The four lists side by side: the fresh memory costs more than the copying.
  RunInParallel(4, [&](std::size_t list) {
    if (list == 0) gather(edges.Rising, &EdgeTimes::Rising, &Mark::Rising);
    if (list == 1) gather(edges.RisingConfidence, &EdgeTimes::RisingConfidence, &Mark::Rising);
    if (list == 2) gather(edges.Falling, &EdgeTimes::Falling, &Mark::Falling);
    if (list == 3) gather(edges.FallingConfidence, &EdgeTimes::FallingConfidence, &Mark::Falling);
  });
  return edges;
}

// Reads every piece of `plan` on its own thread, each from a little before its own samples,
// then joins each to the one before where both readings agree. Where they never do (a
// silence longer than the lead-in leaves a reading nothing to settle on), the reading before
// goes on over the piece instead.
template <typename Sample>
EdgeTimes FindEdgesOf(std::span<const Sample> samples, int sampleRate, double floor, const PiecePlan& plan,
                      const ProgressCallback& progress, std::vector<float>* level) {
  EdgeTimes edges;
  if (samples.size() < 2 || sampleRate <= 0) return edges;
  if (level != nullptr) level->resize(samples.size());
  const std::size_t pieces = plan.Starts.size();
  const auto pieceEnd = [&](std::size_t piece) {
    return piece + 1 < pieces ? plan.Starts[piece + 1] : samples.size();
  };

  // Progress is told on the caller's thread only, from the samples every thread has read.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> done{0};
  std::size_t told = 0;
  if (progress) progress(0.0);
  const auto read = [&](std::size_t count) {
    const std::size_t now = done.fetch_add(count, std::memory_order_relaxed) + count;
    if (progress && std::this_thread::get_id() == caller && now - told >= kProgressStride) {
      told = now;
      progress(static_cast<double>(now) / static_cast<double>(samples.size()));
    }
  };

  std::vector<std::unique_ptr<EdgeReading<Sample>>> readings(pieces);
  RunInParallel(pieces, [&](std::size_t piece) {
    readings[piece] = std::make_unique<EdgeReading<Sample>>(samples, sampleRate, floor, plan.ReadFrom(piece),
                                                            pieceEnd(piece));
    readings[piece]->ReadTo(pieceEnd(piece), plan, plan.Starts[piece], level, read);
  });

  const auto unread = [](std::size_t) {};
  std::vector<Share> shares{{&readings[0]->Edges(), {}, std::nullopt}};
  EdgeReading<Sample>* current = readings[0].get();
  for (std::size_t piece = 1; piece < pieces; ++piece) {
    // The reading is the recording's own from where it took over.
    if (const auto join = current->JoinWith(*readings[piece], shares.back().From.At)) {
      shares.back().To = join->first;
      current = readings[piece].get();
      shares.push_back({&current->Edges(), join->second, std::nullopt});
    } else {
      current->ReadTo(pieceEnd(piece), plan, plan.Starts[piece], level, unread);
    }
  }
  current->Finish();
  if (shares.size() == 1)
    edges = current->TakeEdges();
  else
    edges = Concatenate(shares);
  if (progress) progress(1.0);
  return edges;
}

// The level quantisation and dither of silence stay below, in the samples' own units: a
// share of a step of 8 bits, or of 16 bits for recordings that have more.
double FloorOfBytes() { return Rules().Edges.QuietSteps; }
double FloorOfFloats() { return Rules().Edges.QuietSteps / 32768; }

// A few pieces per thread, none shorter than kLeastPieceSamples: on a busy machine the
// threads that get a core take on the pieces of those that do not.
std::size_t PieceSamplesFor(std::size_t samples) {
  constexpr std::size_t kPiecesPerThread = 3;
  const std::size_t pieces = kPiecesPerThread * WorkerThreads();
  return std::max(kLeastPieceSamples, (samples + pieces - 1) / pieces);
}

}  // namespace

EdgeTimes FindEdges(std::span<const float> samples, int sampleRate, const ProgressCallback& progress,
                    std::vector<float>* level) {
  return FindEdgesInPieces(samples, sampleRate, PieceSamplesFor(samples.size()), progress, level);
}

EdgeTimes FindEdges(std::span<const std::uint8_t> samples, int sampleRate, const ProgressCallback& progress,
                    std::vector<float>* level) {
  return FindEdgesInPieces(samples, sampleRate, PieceSamplesFor(samples.size()), progress, level);
}

EdgeTimes FindEdgesInPieces(std::span<const float> samples, int sampleRate, std::size_t pieceSamples,
                            const ProgressCallback& progress, std::vector<float>* level) {
  return FindEdgesOf(samples, sampleRate, FloorOfFloats(),
                     PlanPieces(samples.size(), sampleRate, pieceSamples), progress, level);
}

EdgeTimes FindEdgesInPieces(std::span<const std::uint8_t> samples, int sampleRate, std::size_t pieceSamples,
                            const ProgressCallback& progress, std::vector<float>* level) {
  return FindEdgesOf(samples, sampleRate, FloorOfBytes(),
                     PlanPieces(samples.size(), sampleRate, pieceSamples), progress, level);
}

}  // namespace tapirex::recovery
