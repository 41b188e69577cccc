#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tapirex::recovery {

// Every tolerance the scan reads a tape by, in one table grouped by stage. Each value is a
// choice, not a fact of the format: the facts (pulse counts, periods, the header's layout,
// the checksum) live in src/tape, and RuleList() names the ones the scan counts with beside
// these. Each comment says what the value decides and what chose it.
//
// The scan only reads the table (Rules()); study programs change it with SetRule() before a
// scan starts, to see what a tolerance does without a rebuild.
struct RecoveryRules {
  // Shared by both deciders that read pulses from their shapes (DecidePulses, one pulse at a
  // time, and DecideSequence, the likeliest sequence). Levels are fractions of the usual mean
  // level of the tape's pulses; misfits are how far a pulse lies from its better template,
  // in that level squared per sample.
  struct ShapeRules {
    // The confidence of a sure decision, handed on as a pulse of nominal length (a margin
    // of 1); a less sure one lies nearer the boundary between the kinds in proportion. Keeps
    // a shape's decision below the 1 of pulses timed by their edges alone. Chosen by hand.
    double SureConfidence = 0.8;
    // The least margin any decision gets: a margin of 0 would be no decision at all. Chosen
    // by hand.
    double LeastMargin = 0.02;
    // A pulse fitting its better template worse than the tape's pulses usually do by this
    // much and this many times over is malformed: a click or a burst that no template
    // explains, while the usual noise of a rough tape stays a pulse. Chosen by hand.
    double MisfitExcess = 1.5;
    double MisfitTimes = 4;
    // A pulse's mean level: below SilentLevel a silence (the block is over, or a dropout),
    // below FaintLevel faint, above LoudLevel a burst or a click rather than the tape. They
    // keep the levels learned from the tape's pulses from a stretch that holds none. Chosen
    // by hand.
    double SilentLevel = 0.25;
    double FaintLevel = 0.5;
    double LoudLevel = 3;
    // Short pulses of fewer samples than this are not read from their shapes: their halves
    // are a sample or two, nothing for the templates to weigh, and the edges alone say as
    // much. Chosen by hand.
    double LeastShortSamples = 8;
  };

  // Pulses decided one at a time from their shapes (pulse_detector), following the edges.
  // Periods are in short periods of the tape where the pulse lies unless said otherwise.
  struct PulseRules {
    // Short pulses longer than this (a tape played at under a third of its speed) are not
    // followed: the conditioning's baseline, made for the tape's own speed, flattens their
    // halves. Chosen by hand.
    double MostFollowedSeconds = 1.6e-3;
    // Pulses in a row whose periods agree within LockSpread before they are followed: as
    // many as a leader's first stretch, or fewer again once the tape's speed is known.
    // Chosen by hand.
    std::size_t LeaderLockPulses = 48;
    std::size_t LockPulses = 16;
    double LockSpread = 0.2;
    // Long to short period at the start (both families lie near it: 958 / 504, 667 / 333),
    // and the range the followed ratio stays in. Chosen by hand.
    double StartingLongRatio = 1.92;
    double LeastLongRatio = 1.5;
    double MostLongRatio = 2.6;
    // How far from where the decision puts it the next edge may lie, how much of a short
    // period either side of it shows the step, how far the measured edge moves the reckoned
    // one and the speed, and the least step (about 1 for a clean edge) that counts as an
    // edge. Chosen by hand.
    double EdgeReach = 0.3;
    double StepWidth = 0.35;
    double PhaseGain = 0.4;
    double FrequencyGain = 0.14;
    double LeastStepStrength = 0.25;
    // A step this strong a short period after the start is as likely a short pulse's end as
    // not. Chosen by hand.
    double ShortStepMidway = 0.4;
    // How much each pulse moves the long-to-short ratio and the slow clock. Chosen by hand.
    double RatioWeight = 0.02;
    double SlowWeight = 0.004;
    // Only decisions at least this sure teach the speed, the ratio and the level. Chosen by
    // hand.
    double TeachingConfidence = 0.3;
    // Following stops after this many pulses in a row without an edge where one belongs, or
    // this many whose shape is nearly flat (below FlatConfidence: silence, the block is
    // over). Chosen by hand.
    int MostMissedEdges = 6;
    int MostFlatPulses = 4;
    double FlatConfidence = 0.15;
    // How near an edge must lie to where a decision put a pulse's end to count as the same
    // end; an edge inside a pulse counts within TradeDistance when its own pulse is at least
    // CleanEdgeConfidence sure. Chosen by hand.
    double EdgeAgreement = 0.2;
    double TradeDistance = 0.5;
    float CleanEdgeConfidence = 0.5f;
    // A decision less sure than SureBoundary places an end where no edge is only as a
    // guess, and so does any decision inside a stretch without edges GapLongs long periods
    // long. Chosen by hand.
    double SureBoundary = 0.3;
    double GapLongs = 2;
    // A stretch between edges longer than a long pulse by this many short ones holds pulses
    // of both kinds, in an order the edges do not tell; a decision in it less sure than
    // SureMixed is a guess. Chosen by hand.
    double MixedShorts = 0.5;
    double SureMixed = 0.35;
    // Lengths off their kind's by more than OddShorts are odd; a decision less sure than
    // SureMoved, between two odd pulses, may have traded them. Chosen by hand.
    double OddShorts = 0.2;
    double SureMoved = 0.3;
    // A pulse that may have traded length with a neighbour is handed on no surer than this:
    // weak enough that a swap of the two stays in doubt, sure enough to count alone. Chosen
    // by hand.
    double InDoubtConfidence = 0.45;
    // A malformed pulse itself is handed on this weak, a repair's candidate. A weak pulse
    // beside one less sure than SureNeighbour may have traded lengths with it. Chosen by
    // hand.
    double MalformedConfidence = 0.2;
    double SureNeighbour = 0.7;
    // Each pulse that fits (see Shapes.MisfitExcess) moves the usual misfits by this weight.
    // Chosen by hand.
    double MisfitWeight = 0.05;
    // A sample FurthestOff from its template, in the pulses' level, and further than the
    // pulses' furthest samples usually lie by FurthestSpread of their spreads, is no noise
    // when the pulse as a whole also fits worse than usual by ClickPulseExcess. Chosen by
    // hand.
    double FurthestOff = 1.8;
    double FurthestSpread = 11;
    double ClickPulseExcess = 0.25;
    // Each sure pulse moves the level of the pulses followed (see Shapes.FaintLevel) by this
    // weight. Chosen by hand.
    double AmplitudeWeight = 0.25;
    // Where, from the pulse's start, the two templates differ: a short pulse's low half
    // against a long one's high half (FirstFrom short periods to FirstTo long ones), then the
    // next pulse's high half against the long one's low half (SecondFrom to SecondTo short
    // periods, and at most SecondToLong long ones). Kept clear of both templates' edges.
    // Chosen by hand.
    double FirstFrom = 0.52;
    double FirstTo = 0.46;
    double SecondFrom = 1.04;
    double SecondTo = 1.45;
    double SecondToLong = 0.96;
  };

  // The likeliest sequence of pulses (sequence_detector).
  struct SequenceRules {
    // The lengths a pulse of each kind may have, as fractions of its kind's period where it
    // begins: wide enough for the speed to stray between two followings of it, narrow enough
    // that the two kinds never meet (long to short is 1.9 to 2.0). Chosen by hand.
    double ShortFrom = 0.72;
    double ShortTo = 1.32;
    double LongFrom = 0.8;
    double LongTo = 1.25;
    // How far (as a share of its period) a pulse's length usually strays from its kind's at
    // the speed followed: the recorder's wow within a few pulses and the noise on the edges.
    // Chosen by hand.
    double LengthSpread = 0.06;
    // Pulses either side whose lengths say the speed where a pulse lies. Chosen by hand.
    std::ptrdiff_t SpeedPulses = 24;
    // A pulse whose length lies further off its kind's than OddLength of its period, and
    // than OddLengthSpreads times the pulses' usual spread, is odd when it is decided at
    // least OddSureMargin surely all the same and fits its template OddMisfitTimes worse
    // than the tape's pulses usually do: noise that moves an edge that far leaves the
    // decision in doubt, but a click that turned a few samples over makes a sure shape of
    // the other kind, with an edge moved. Chosen by hand.
    double OddLength = 0.14;
    double OddLengthSpreads = 6;
    double OddSureMargin = 0.7;
    double OddMisfitTimes = 2.5;
    // A few samples in a row ClickRunMisfit off a pulse's template (as a mean square, in the
    // pulses' level squared), and ClickTimesRare times as far as all but the rarest share
    // (1 - RareShare) of the block's pulses' samples stray, are a click: band-limited noise
    // moves samples together too, but not that far. Chosen by hand.
    double ClickRunMisfit = 4;
    double ClickTimesRare = 3;
    double RareShare = 0.999;
    // Nor do they put a few samples in a row SteepClick off, and SteepUsualTimes further
    // than the tape's pulses lie from their templates as a whole. Chosen by hand.
    double SteepClick = 2.5;
    double SteepUsualTimes = 16;
    // Where other evidence saw damage, a pulse that fits its template within this many times
    // as well as the tape's pulses usually do is the tape's: the greedy shapes stumble over
    // noise now and then, at the same place of both copies where the data's pattern is the
    // same. Chosen by hand.
    double DamageMisfitTimes = 1.5;
    // How sure such a pulse and its neighbours are handed on at most: weak, a repair's
    // candidate. Chosen by hand.
    double UnlikeConfidence = 0.2;
    // Long stretches are decided in pieces of PieceSamples, each read OverlapSamples further
    // on so that the next one can join it where the two agree (within JoinReach samples),
    // which the best sequences of two overlapping stretches do a few pulses in: the memory
    // stays that of a piece. Chosen by hand.
    std::size_t PieceSamples = 1 << 18;
    std::size_t OverlapSamples = 1 << 13;
    double JoinReach = 1;
  };

  // Leaders and marks (block_finder): where each block lies and its timing. Periods are
  // whole pulses in microseconds at nominal speed.
  struct BlockRules {
    // Leaders shorter than this are MZ-80B/2000, longer ones MZ-700: halfway between the
    // families' short periods (facts.mz80b_short_micros, facts.mz700_short_micros).
    double FamilySplitMicros = 418;
    // Short periods a leader may have at all: both families from about a twelfth of their
    // speed to more than twice it. Wide, because a leader is told from data by its length
    // and the mark after it, not by its period. Chosen by hand.
    double LeaderMinMicros = 150;
    double LeaderMaxMicros = 6000;
    // A leader is at least this many consecutive short pulses that agree with each other
    // within LeaderTolerance of a slowly tracked reference; nominally 22000 or 11000
    // (tape::GrammarOf). Chosen by hand.
    int LeaderMinPulses = 100;
    double LeaderTolerance = 0.25;
    // Isolated odd periods inside a leader (a dropout, a click) that do not end it. Chosen
    // by hand.
    int LeaderGlitchPulses = 3;
    // Runs of at least this many longs and shorts count as a mark (nominally 40 + 40 before
    // a header, 20 + 20 before a body: tape::GrammarOf); fewer than HeaderMarkMinLongs longs
    // mean a body. Chosen by hand.
    int MarkMinLongs = 10;
    int MarkMinShorts = 12;
    int HeaderMarkMinLongs = 30;
    // Before the mark's long pulses are measured, long means at least this times the short.
    // Chosen by hand.
    double InitialLongRatio = 1.45;
  };

  // Where the copies of a block begin (copy_finder, copy_gap).
  struct CopyRules {
    // A run of shorts longer than CopyGapMaxShorts cannot be the gap before a block's
    // second copy (nominally 256 pulses: tape::GrammarOf); it is the next leader. One
    // shorter than CopyGapMinShorts is no gap. Chosen by hand.
    int CopyGapMaxShorts = 2000;
    int CopyGapMinShorts = 16;
  };

  // Frames of one copy (frame_reader).
  struct FrameRules {
    // The boundary between short and long starts halfway between the learned periods and
    // follows the tape through the block with this weight per pulse: slow enough to ignore
    // single bad pulses, fast enough for flutter of ten hertz. Chosen by hand.
    double TrackingWeight = 0.12;
    // A period shorter than this fraction of a short one is a split pulse (noise crossed
    // the decision level); it is joined to the next period. Chosen by hand.
    double SplitPulseRatio = 0.55;
  };

  // What a block's reading rests on (reading_doubts, pulse_plausibility, bit_repair,
  // block_verdict, tape_program).
  struct VerdictRules {
    // A bit whose margin (0 at the boundary, 1 at the nominal period) is below this is
    // weak: it marks a byte as damaged in the report and is a candidate for repair. Chosen
    // by hand.
    double WeakMargin = 0.35;
    // A reading that passes the checksum verifies only when no other reading its margins
    // allow passes too. Noise spreads the margins of all pulses alike, damage (a click, a
    // scratch) moves single edges by any amount: on a tape whose margins stray at most so
    // far (the spread, see MarginSpread), a bit or a pair of bits well outside that is in
    // doubt. Two neighbouring bits of opposite values may be each other's: an edge moved
    // between their pulses lengthens the one as much as it shortens the other, and the
    // count of 1 bits cannot see the swap. In doubt: a bit whose margin is below
    // 1 - OutlierSpreads spreads (and below WeakMargin), a pair whose margins both are (and
    // below OutlierSwapMargin), and a pair of a weak bit and one below OutlierSwapMargin,
    // however rough the tape. Chosen by hand.
    double OutlierSpreads = 1.8;
    double OutlierSwapMargin = 0.8;
    // Margins from the likeliest sequence of pulses weigh likelihoods: a margin of 1 (a sure
    // decision) says that reading the pulse the other way is e^SureLikelihood times less
    // likely. Where they do, a swap of two bits is in doubt when it is less than
    // e^OtherReadingLikelihood times less likely than the reading; the margins of the pair
    // say how much, whatever else is weak around them. Chosen by hand.
    double SureLikelihood = 14;
    double OtherReadingLikelihood = 10;
    // A pulse longer (or shorter) than its nominal period by MalformedExcess more than the
    // pulses around it are, in the margin's units, or by more than MalformedSpreads spreads,
    // is too long or too short for either period: damage, which leaves its neighbours weak.
    // Chosen by hand.
    double MalformedExcess = 0.5;
    double MalformedSpreads = 3;
    // Repair flips at most MaxRepairFlips bits, chosen among RepairCandidates least certain
    // ones. Chosen by hand.
    int MaxRepairFlips = 3;
    int RepairCandidates = 24;
    // Attributes (the kind of program) a plausible header has: the machines write 1 machine
    // code, 2 BASIC, then data, sources and the like; none sets the top bit.
    int LowestAttribute = 0x01;
    int HighestAttribute = 0x7F;
  };

  // The scan of a whole recording (scan, tape_program).
  struct ProgramRules {
    // Recordings that do not state their rate are taken to be at this rate. Chosen by hand.
    int AssumedSampleRate = 22050;
  };

  ShapeRules Shapes;
  PulseRules Pulses;
  SequenceRules Sequence;
  BlockRules Blocks;
  CopyRules Copies;
  FrameRules Frames;
  VerdictRules Verdict;
  ProgramRules Program;
};

namespace detail {
extern RecoveryRules currentRules;
}

// The table the scan reads.
inline const RecoveryRules& Rules() { return detail::currentRules; }

enum class RuleKind { Fact, Tolerance };

// One line of the table: a tolerance of RecoveryRules, or a fact of the format (from
// src/tape) that the scan counts with, listed so that a study sees both side by side.
struct RuleEntry {
  std::string Name;  // "group.field_name", e.g. "frames.resync_reach"
  double Value = 0;
  RuleKind Kind = RuleKind::Tolerance;
  std::string_view Type;  // "double", "float", "int", "size", "offset"
  std::string_view Note;
  const void* Address = nullptr;  // the field in Rules(); none for a fact
};

// Every tolerance of the table, group by group in the order of the struct, then the facts.
std::vector<RuleEntry> RuleList();

// Sets one tolerance of the process-wide table. Only for study programs, before a scan
// starts: scans read the table from several threads and never write it. Returns an empty
// text, or why not: a name that is not a tolerance, a value its type cannot hold.
std::string SetRule(std::string_view name, double value);
// The same from "NAME=VALUE", as a command line gives it.
std::string SetRule(std::string_view assignment);
// Puts every tolerance back to the value it is built with.
void ResetRules();

// The table as text, one rule a line: name, value, kind, note.
std::string DescribeRules();

}  // namespace tapirex::recovery
