#pragma once

namespace tapirex::recovery {

// Rules both deciders share that read pulses from their shapes (DecidePulses, one pulse at a
// time, and DecideSequence, the likeliest sequence): how sure a decision is handed on, and
// when a pulse is none of the tape's. Each is a chosen tolerance, not a fact of the format;
// its comment says what it guards. Levels are fractions of the usual mean level of the
// tape's pulses; misfits are how far a pulse lies from its better template, in that level
// squared per sample.
struct ShapeRules {
  // Chosen tolerance: the confidence of a sure decision, handed on as a pulse of nominal
  // length (a margin of 1); a less sure one lies nearer the boundary between the kinds in
  // proportion. Guards against a shape's decision counting as fully certain: even a sure one
  // stays below the 1 of pulses timed by their edges alone.
  static constexpr double kSureConfidence = 0.8;
  // Chosen tolerance: the least margin any decision gets. Guards against a margin of 0,
  // which would be no decision at all.
  static constexpr double kLeastMargin = 0.02;

  // Chosen tolerance: a pulse fitting its better template worse than the tape's pulses
  // usually do by this much and this many times over is malformed: a click or a burst that
  // no template explains, however much better one fits than the other. Guards against
  // handing such a pulse on as sure while the usual noise of a rough tape stays a pulse.
  static constexpr double kMisfitExcess = 1.5;
  static constexpr double kMisfitTimes = 4;

  // Chosen tolerances on a pulse's mean level: below kFaintLevel it is faint, below
  // kSilentLevel a silence (the block is over, or a dropout), above kLoudLevel a burst or
  // a click rather than the tape. Guard the levels learned from the tape's pulses against
  // a stretch that holds none.
  static constexpr double kSilentLevel = 0.25;
  static constexpr double kFaintLevel = 0.5;
  static constexpr double kLoudLevel = 3;
};

}  // namespace tapirex::recovery
