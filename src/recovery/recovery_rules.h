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
  // Samples to edges (edge_finder): how the signal is conditioned and cut at its crossings.
  struct EdgeRules {
    // Conditioning widths: the baseline subtracted (about two long pulses, four short ones),
    // the smoothing (a third of a short half-pulse) and how fast the noise limit follows the
    // level. Chosen by hand.
    double BaselineSeconds = 2.0e-3;
    double SmoothingSeconds = 80e-6;
    double EnvelopeSeconds = 2.0e-3;
    // Shorter than the shortest half-pulse of any tape (an MZ-80B/2000 short half of 167 us
    // played 70% fast), with room for the band limit rounding it. Chosen by hand.
    double ShortestHalfSeconds = 60e-6;
    // A stretch between crossings whose area is below this fraction of a flat half-pulse
    // that long at the local mean level is noise. A real half-pulse, even rounded by the
    // tape's band limit, has most of its flat area; a spike of noise across the centre has a
    // sliver. Chosen by hand.
    double NoiseAreaFraction = 0.15;
    // A piece read apart starts this long before its own samples, enough for the envelope
    // and the joins to forget where the reading began; its readings of the second half of
    // that time are where it may take over from the piece before. Chosen by hand.
    double LeadInSeconds = 0.5;
    // The confidence of a pulse is at most this: square pulses reach about 1. Chosen by hand.
    float MostConfidence = 1.5f;
    // Quantisation and dither of silence stay below this share of a step of 8 bits, or of 16
    // bits for recordings that have more. Chosen by hand.
    double QuietSteps = 0.4;
  };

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
    // SureMoved, between two odd pulses, may have traded them. Chosen by hand; a click that
    // moved an edge a third of a short between a short and a long pulse left the first
    // decision 0.42 sure.
    double OddShorts = 0.2;
    double SureMoved = 0.45;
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
    // The tape's level is measured on the pulses at least TapeLevelShare as loud as the
    // loudest pulses are (all but 1 - LoudShare of them): hiss, even at an SNR of 6 dB, lies
    // well below half the tape's level, and the loudest tenth of a stretch is the tape's
    // while a tenth of it holds the tape. Measured on the cassette sweep's one-copy MZ-80B
    // rows at 12 dB (20 seeds): 12 of 20 exact at 44.1 kHz with every pulse's medians, 20
    // with the tape's.
    double TapeLevelShare = 0.5;
    double LoudShare = 0.9;
    // Long stretches are decided in pieces of PieceSamples, each read OverlapSamples further
    // on so that the next one can join it where the two agree (within JoinReach samples),
    // which the best sequences of two overlapping stretches do a few pulses in: the memory
    // stays that of a piece. Chosen by hand.
    std::size_t PieceSamples = 1 << 18;
    std::size_t OverlapSamples = 1 << 13;
    double JoinReach = 1;
  };

  // The equaliser fitted to a block's leader and mark (leader_equaliser), for a block the
  // readings of the signal as recorded leave unverified. Measured on the cassette sweep's
  // phase, all-pass and low-pass rows, 20 seeds each, and on the direct tests' channels.
  struct EqualiserRules {
    // Leader pulses the fit of the clock needs at the least: the speed and its drift from
    // far more pulses than the filter has taps. Chosen by hand.
    std::size_t LeastLeaderPulses = 64;
    // The filter reaches this many short periods to either side. A short filter is smooth
    // in frequency, so that what it learned at the leader's and the mark's harmonics holds
    // between them for the data: 2 read the 90-degree row at 11 dB in 0 of 20 seeds where
    // 1 read 20, 0.5 lost 4 all-pass stages (1 of 20 at 16 dB where 1 read 20).
    double ReachShorts = 1;
    // Rates above this are filtered at every so many samples: the pulses' band lies far
    // below it. Chosen by hand.
    double TapRate = 24000;
    // Leader pulses that stray from the first fit of the clock by more than this share of a
    // short period (noise split or merged them) are left out of the second. Chosen by hand.
    double StrayShare = 0.25;
    // Added to the diagonal of the fit, as a share of the signal's power per tap: keeps it
    // solvable where the channel left no power at all. 1e-2 and 1e-1 read the 90-degree row
    // at 11 dB as well, 4 all-pass stages worse (1 and 0 of 20 seeds).
    double RidgeShare = 1e-3;
    // The equaliser is used only where the recording's edges put the mark's long pulses at
    // least this far (in short periods) off the leader's clock: on the sweep's rows without
    // phase or treble loss they lay within 0.03, after a 45-degree turn or one all-pass
    // stage 0.05 to 0.08 off, after 90 degrees 0.17 and more. A tape whose channel is clean
    // is left to the readings before (an equalised likeliest sequence read a lost edge
    // there that those readings rightly leave in doubt).
    double LeastLongSkew = 0.04;
    // Nor elsewhere, unless the filter leaves at most this share of what the best plain gain
    // and delay leave of the written signal: four all-pass stages keep the longs within 0.03
    // to 0.1 of the clock but leave 0.23 of it, 90 degrees 0.26 to 0.34; the sweep's rows
    // without phase or treble loss, and clean renders, 0.46 and more.
    double MostMisfitShare = 0.35;
  };

  // Leaders and marks (block_finder, pulse_runs, speed_tracker): where each block lies and
  // its timing. Periods are whole pulses in microseconds at nominal speed.
  struct BlockRules {
    // Leaders shorter than this are MZ-80B/2000, longer ones MZ-700: about halfway between
    // the families' short periods (facts.mz80b_short_micros, facts.mz700_short_micros).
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
    // How much a leader's reference period, and how fast it changes, follow each new pulse:
    // enough for flutter of ten hertz, which changes the speed by up to a per cent per
    // pulse. A mark's longs, each as long as about two shorts, follow twice and four times
    // as much. Chosen by hand.
    double LeaderTrackingWeight = 0.15;
    double LeaderSlopeWeight = 0.008;
    // Pulses in range after a glitch before the leader is taken to go on, and pulses a
    // leader must already have before a glitch is looked past. Chosen by hand.
    std::size_t LeaderResumePulses = 4;
    int LeaderGlitchMinRun = 16;
    // A mark's long pulses lie below this many short periods (two shorts run together by a
    // dropout are about twice as long; anything longer is silence). Chosen by hand.
    double LongestLongRatio = 3.0;
    // The first few longs of a mark tell how long a long is against a short; the speed
    // changes little over them. Chosen by hand.
    std::size_t RatioLongs = 6;
    // A long this far off the mark's reference, beside one off the other way, is likely one
    // of a pair that an edge moved by noise lies between; flutter changes the speed by a per
    // cent or two from one long to the next. Chosen by hand.
    double MovedEdgeShare = 0.1;
    // The steepest change of speed any tracker follows, per sample: steeper than the fastest
    // change of any tape's speed (40 % of the speed at 10 Hz changes it by about 2.5 % per
    // ms; at 8 samples per ms this bounds every rate in use). Chosen by hand.
    double MostSpeedSlope = 0.005;
    // A block found in both polarities whose marks count alike is read first in the one whose
    // mark's first long lies nearer a long, where the two lie more than this many short
    // periods apart: read from the wrong half it is half a short and half a long, half a
    // short off. Clean MZ-80B tapes at 22 050 Hz: 0.05 against 0.49.
    double FirstLongTells = 0.25;
  };

  // The copies of a block: where they begin, how they lie side by side and how they are
  // combined (copy_finder, pulse_runs, copy_alignment, copy_shifts, copy_combination).
  struct CopyRules {
    // A run of shorts longer than CopyGapMaxShorts cannot be the gap before a block's
    // second copy (nominally 256 pulses: tape::GrammarOf); it is the next leader. One
    // shorter than CopyGapMinShorts is no gap. Chosen by hand.
    int CopyGapMaxShorts = 2000;
    int CopyGapMinShorts = 16;
    // Frames read to tell where a copy's frames begin, and frames compared with the first
    // copy's to tell where the second copy begins. Chosen by hand.
    std::size_t SeparatorProbeFrames = 16;
    std::size_t OpeningFrames = 4;
    // Bytes both copies must have read surely before their agreement says anything. Chosen
    // by hand.
    int MinCompared = 4;
    // A placement by content needs this many sure bytes compared and this share of them
    // equal; a copy out of step or read from garbage agrees in about one byte of 256. Chosen
    // by hand.
    int MinComparedByContent = 8;
    double ContentAgreement = 0.9;
    // Below this share a copy or segment is taken to be something else than the block.
    // Chosen by hand.
    double LeastAgreement = 0.5;
    // Frames read from noise (after the last block, or where a copy was never written) are
    // hardly ever sure of all their decisions; frames of a copy, even a noisy one, mostly
    // are: below this share of sure frames a run is no data. Chosen by hand.
    double LeastSureShare = 0.25;
    // A segment found after damage is looked for this far (as a share of its place
    // estimated from time, and in bytes) around where its time puts it. Chosen by hand.
    double TimeSlack = 0.2;
    std::ptrdiff_t SlackBytes = 24;
    // Differing bytes in a row that one merged and one split pulse may account for:
    // further apart, the frames between would not all have started long. Chosen by hand.
    std::size_t MostShiftedBytes = 6;
    // Pulses that may differ besides the moved ones (the merged one and the split one), and
    // how many of the pulses that differ where the copies lie side by side the move must
    // account for. Chosen by hand.
    int MostMismatches = 2;
    int LeastExplained = 3;
    // A single pulse far from the boundary says little more than one at the nominal period
    // when the copies are combined: a dropout or a click makes such pulses too. Chosen by
    // hand.
    float SoftLimit = 1.5f;
    // The weight in the combination of a frame whose start pulse was short: its bits may be
    // out of step. Chosen by hand.
    float FailedStartWeight = 0.25f;
  };

  // Frames of one copy (frame_reader) and the tracker of its pulses' lengths.
  struct FrameRules {
    // The boundary between short and long starts halfway between the learned periods and
    // follows the tape through the block with this weight per pulse: slow enough to ignore
    // single bad pulses, fast enough for flutter of ten hertz. Chosen by hand.
    double TrackingWeight = 0.12;
    // A period shorter than this fraction of a short one is a split pulse (noise crossed
    // the decision level); it is joined to the next period. Chosen by hand.
    double SplitPulseRatio = 0.55;
    // Long and short may not drift closer than this ratio while tracking. Chosen by hand.
    double MinimumLongToShort = 1.3;
    // Only decisions at least this sure teach the tracker. Chosen by hand.
    double TrackingMargin = 0.3;
    // The share of what a pulse teaches that goes to the speed, moving both periods (the
    // rest goes to its own period alone), and how much goes to the speed's rate of change.
    // Chosen by hand.
    double SpeedShare = 0.5;
    double SlopeWeight = 0.015;
    // Margin given to a pulse that had to be joined from a split. Chosen by hand.
    float JoinedPulseMargin = 0.1f;
    // A period this many long ones long is no pulse but a dropout: the signal was gone.
    // Chosen by hand.
    double DropoutLongs = 2.5;
    // Frames tried ahead when deciding whether the reading has fallen out of step (and
    // before a re-alignment, frames that may have been read out of step), and how far (in
    // pulses) a lost or extra edge may have moved the frames. Chosen by hand.
    int ResyncFrames = 8;
    int ResyncReach = 2;
    // Short pulses that end a recording right after a block's last frame: its tail, cut
    // short. Chosen by hand.
    std::size_t TailShorts = 2;
    // Frames in a row whose start pulse failed, after which the framing counts as lost.
    // Chosen by hand.
    int LostFrames = 3;
    // Frames in a row with a weak decision (or a failed start), after which the framing
    // counts as lost too: noise where the signal dropped out makes frames whose start pulses
    // are long now and then, but hardly a sure one. Frames of a copy, even near the noise
    // limit, have no more than six such in a row.
    int LostWeakFrames = 8;
    // Frames in a row that must begin with long pulses, and no dropout, where the framing is
    // found again (random data passes this about once in 2^12 pulses); of their decisions,
    // the share that must be sure, and how many may lie WildMargin (in margins) off both
    // periods. Chosen by hand.
    int RelockFrames = 12;
    double RelockSureShare = 0.8;
    float WildMargin = 2.5f;
    int RelockWildPulses = 1;
    // Undamaged frames that set the pace by which the time a dropout took counts in frames,
    // and how far frames of other bytes may stray from that pace over a whole block. Chosen
    // by hand.
    std::size_t PacingFrames = 16;
    double PaceSlack = 0.03;
    // A frame whose least sure decision has this margin was read from a signal at full
    // strength. Chosen by hand.
    float SureBeforeLoss = 0.6f;
  };

  // What a block's reading rests on (reading_doubts, pulse_plausibility, margin_spread,
  // bit_repair, block_verdict, tape_program).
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
    // however rough the tape. Chosen with the damage sweep's seeds 0 to 3999, 4000 to 5999
    // held out (bench/README.md, "The damage sweep").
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
    // Conflicts (bytes the copies read surely as different values) that the checksum may
    // settle: each takes one copy's value, and the choice counts only when it is the one
    // that verifies. Chosen by hand.
    std::size_t MaxSettledConflicts = 8;
    // Stretches beyond this many are not tried one by one: any other choice is taken to
    // pass. Chosen by hand.
    std::size_t MostStretchesTried = 10;
    // Pulses on either side that show how the tape ran around a pulse. Chosen by hand.
    std::size_t MalformedContext = 4;
    // A pulse beside a malformed one whose margin is below this was pulled towards the
    // boundary. Chosen by hand.
    float PulledMargin = 0.8f;
    // Malformed pulses at most this many pulses apart (a frame's) mark a burst of damage.
    // Chosen by hand.
    std::size_t BurstPulses = 9;
    // A pulse this many times as far astray as a malformed one lost or gained an edge.
    // Chosen by hand.
    double LostStepLimits = 2;
    // What is left, as a share of WeakMargin, of the margin of a pulse that damage may have
    // turned: just weak. Chosen by hand.
    float SuspectShare = 0.9f;
    // The share of a copy's margins whose stray from the usual margin makes the spread
    // (MarginSpread): the rest may be damage. Chosen by hand.
    double OrdinaryShare = 0.95;
    // Attributes (the kind of program) a plausible header has: the machines write 1 machine
    // code, 2 BASIC, then data, sources and the like; none sets the top bit.
    int LowestAttribute = 0x01;
    int HighestAttribute = 0x7F;
  };

  // The scan of a whole recording and the blocks it reads again (scan, pulse_reading).
  struct ProgramRules {
    // Recordings that do not state their rate are taken to be at this rate. Chosen by hand.
    int AssumedSampleRate = 22050;
    // A wound tape prints each layer faintly onto its neighbours, so the beginning of a
    // program may be heard again a turn of the reel before it: an echo that reads as a
    // program that does not verify, with the header of the verified program that follows it
    // within EchoSeconds; EchoUnlikeShare of its header bytes may read otherwise. Chosen by
    // hand.
    double EchoSeconds = 5;
    double EchoUnlikeShare = 1.0 / 8;
    // Leader pulses read before the mark when a block's stretch is read again: enough for
    // the pulse decider to lock on (Pulses.LeaderLockPulses) and to learn the speed, far
    // fewer than a whole leader. Chosen by hand.
    std::size_t LeaderPulsesRead = 256;
    // Samples conditioned beyond the stretch on either side, so that the conditioning's
    // windows (about 2 ms) have settled where the stretch begins and ends. Chosen by hand.
    double MarginSeconds = 0.01;
    // The copies of a block of certain length, with the gap between them, end within this
    // share beyond the time they take when every bit is a 1: speed errors and flutter stay
    // far within it. The last block of a recording is searched to its end. Chosen by hand.
    double CopiesTimeSlack = 1.3;
    // How near (in short periods) a decided pulse must begin to where an edge began the
    // same place of the block. Chosen by hand.
    double SamePlaceShorts = 0.3;
    // A stretch of a recording at twice this rate or more is read again at a whole fraction
    // of its rate, between this and twice it: the readings after the edges work per sample
    // of a pulse, so their cost would grow with the rate, not with the seconds of tape. The
    // filter taken before reaches DecimationReach samples of that rate either side. Measured
    // on the cassette sweep's rows at 96 kHz and the scan benchmark (bench/README.md).
    int WorkingRate = 44100;
    int DecimationReach = 12;
  };

  EdgeRules Edges;
  ShapeRules Shapes;
  PulseRules Pulses;
  SequenceRules Sequence;
  EqualiserRules Equaliser;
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
