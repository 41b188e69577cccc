/*
 * Keeps the process-wide table of tolerances and lets it be listed, changed by name and restored.
 * A constant list ties each listed field to a function that finds it in the table, so listing and
 * setting go through the same typed pointer, and the rule names come from the field names
 * themselves. A change given as text is split and parsed, handed to the numeric setter, checked
 * against the field's type and only then written; a refusal comes back as a message and leaves the
 * table as it was. Facts of the tape format stand in a second, constant list that is shown
 * alongside but has no path to a write. The printed table is built from the same listing, so it
 * shows the values in force at the call.
 */
#include "recovery/recovery_rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <variant>

#include "recovery/tape_timing.h"
#include "tape/family.h"

namespace tapirex::recovery {

namespace detail {
// Needs external linkage, because the inline Rules() in the header reads this object directly
// wherever it is included; it cannot move into the unnamed namespace below. Changes are made in
// place, so the address of a field stays valid for the life of the process.
RecoveryRules currentRules;
}

namespace {

using FieldPointer = std::variant<double*, float*, int*, std::size_t*, std::ptrdiff_t*>;

// One row of the tolerance list. It holds neither a value nor a pointer into a particular table,
// only the way from a RecoveryRules to one of its fields.
struct RuleDefinition {
  // This and Field are the member names turned into text by the macro, e.g. "Edges" and
  // "BaselineSeconds". Renaming a member of the struct therefore also renames the rule that
  // SetRule accepts.
  std::string_view Group;
  std::string_view Field;
  // A lambda without captures, converted to a plain function pointer. The declared type of the
  // field picks the variant's alternative: changing a field from int to std::size_t needs no edit
  // here, while a type the variant lacks, such as bool, does not compile.
  FieldPointer (*Find)(RecoveryRules&);
  // Views a string literal, so RuleList can pass the view on in its entries without copying the
  // text.
  std::string_view Note;
};

// Each tolerance once: the group and field of RecoveryRules it names, and a line saying
// what it decides. The test that every field is listed counts the struct's fields.
#define TAPIREX_RULE(group, field, note)                                                           \
  RuleDefinition {                                                                                 \
#group, #field, [](RecoveryRules & rules) -> FieldPointer { return &rules.group.field; }, note \
  }

// clang-format off
const RuleDefinition kTolerances[] = {
    TAPIREX_RULE(Edges, BaselineSeconds, "window of the baseline taken off the signal"),
    TAPIREX_RULE(Edges, SmoothingSeconds, "window of the smoothing"),
    TAPIREX_RULE(Edges, EnvelopeSeconds, "how fast the noise limit follows the level"),
    TAPIREX_RULE(Edges, ShortestHalfSeconds, "shorter than any tape's shortest half-pulse"),
    TAPIREX_RULE(Edges, NoiseAreaFraction, "share of a flat half-pulse's area below which a stretch is noise"),
    TAPIREX_RULE(Edges, LeadInSeconds, "how long before its samples a piece starts reading"),
    TAPIREX_RULE(Edges, MostConfidence, "most confidence of a pulse from its edges"),
    TAPIREX_RULE(Edges, QuietSteps, "steps of 8 or 16 bits that silence stays below"),

    TAPIREX_RULE(Shapes, SureConfidence, "confidence a sure shape decision is handed on with"),
    TAPIREX_RULE(Shapes, LeastMargin, "least margin any shape decision gets"),
    TAPIREX_RULE(Shapes, MisfitExcess, "misfit over the usual that makes a pulse malformed"),
    TAPIREX_RULE(Shapes, MisfitTimes, "times the usual misfit that makes a pulse malformed"),
    TAPIREX_RULE(Shapes, SilentLevel, "level below which a pulse is a silence"),
    TAPIREX_RULE(Shapes, FaintLevel, "level below which a pulse is faint"),
    TAPIREX_RULE(Shapes, LoudLevel, "level above which a pulse is a burst or click"),
    TAPIREX_RULE(Shapes, LeastShortSamples, "fewest samples of a short pulse read from its shape"),

    TAPIREX_RULE(Pulses, MostFollowedSeconds, "longest short pulse followed, in seconds"),
    TAPIREX_RULE(Pulses, LeaderLockPulses, "agreeing pulses before following a leader"),
    TAPIREX_RULE(Pulses, LockPulses, "agreeing pulses before following once the speed is known"),
    TAPIREX_RULE(Pulses, LockSpread, "how closely the periods must agree to lock"),
    TAPIREX_RULE(Pulses, StartingLongRatio, "long to short period at the start"),
    TAPIREX_RULE(Pulses, LeastLongRatio, "least long to short period followed"),
    TAPIREX_RULE(Pulses, MostLongRatio, "most long to short period followed"),
    TAPIREX_RULE(Pulses, EdgeReach, "how far the next edge may lie, in short periods"),
    TAPIREX_RULE(Pulses, StepWidth, "width either side that shows a step, in short periods"),
    TAPIREX_RULE(Pulses, PhaseGain, "how far a measured edge moves the reckoned one"),
    TAPIREX_RULE(Pulses, FrequencyGain, "how far a measured edge moves the speed"),
    TAPIREX_RULE(Pulses, LeastStepStrength, "least step that counts as an edge"),
    TAPIREX_RULE(Pulses, ShortStepMidway, "step strength at which a short's end is even odds"),
    TAPIREX_RULE(Pulses, RatioWeight, "weight of a pulse on the long to short ratio"),
    TAPIREX_RULE(Pulses, SlowWeight, "weight of a pulse on the slow clock"),
    TAPIREX_RULE(Pulses, TeachingConfidence, "least confidence that teaches speed, ratio and level"),
    TAPIREX_RULE(Pulses, MostMissedEdges, "missed edges in a row that end the following"),
    TAPIREX_RULE(Pulses, MostFlatPulses, "flat pulses in a row that end the following"),
    TAPIREX_RULE(Pulses, FlatConfidence, "confidence below which a pulse is flat"),
    TAPIREX_RULE(Pulses, EdgeAgreement, "how near an edge is the same end, in short periods"),
    TAPIREX_RULE(Pulses, TradeDistance, "how near an edge inside a pulse counts, in short periods"),
    TAPIREX_RULE(Pulses, CleanEdgeConfidence, "confidence of a pulse whose inner edge counts"),
    TAPIREX_RULE(Pulses, SureBoundary, "confidence below which an end without edge is a guess"),
    TAPIREX_RULE(Pulses, GapLongs, "long periods without edges that make every end a guess"),
    TAPIREX_RULE(Pulses, MixedShorts, "shorts over a long that make a stretch mixed"),
    TAPIREX_RULE(Pulses, SureMixed, "confidence below which a mixed stretch's end is a guess"),
    TAPIREX_RULE(Pulses, OddShorts, "shorts off its kind that make a length odd"),
    TAPIREX_RULE(Pulses, SureMoved, "confidence below which odd neighbours may have traded"),
    TAPIREX_RULE(Pulses, InDoubtConfidence, "most confidence of a pulse that may have traded"),
    TAPIREX_RULE(Pulses, MalformedConfidence, "confidence a malformed pulse is handed on with"),
    TAPIREX_RULE(Pulses, SureNeighbour, "confidence of a neighbour that cannot have traded"),
    TAPIREX_RULE(Pulses, MisfitWeight, "weight of a fitting pulse on the usual misfits"),
    TAPIREX_RULE(Pulses, FurthestOff, "how far off a sample of a click lies"),
    TAPIREX_RULE(Pulses, FurthestSpread, "spreads beyond the usual furthest sample of a click"),
    TAPIREX_RULE(Pulses, ClickPulseExcess, "misfit over the usual of a clicked pulse"),
    TAPIREX_RULE(Pulses, AmplitudeWeight, "weight of a sure pulse on the level followed"),
    TAPIREX_RULE(Pulses, FirstFrom, "templates' first difference from, in short periods"),
    TAPIREX_RULE(Pulses, FirstTo, "templates' first difference to, in long periods"),
    TAPIREX_RULE(Pulses, SecondFrom, "templates' second difference from, in short periods"),
    TAPIREX_RULE(Pulses, SecondTo, "templates' second difference to, in short periods"),
    TAPIREX_RULE(Pulses, SecondToLong, "templates' second difference to at most, in long periods"),

    TAPIREX_RULE(Sequence, ShortFrom, "shortest short pulse, of the short period"),
    TAPIREX_RULE(Sequence, ShortTo, "longest short pulse, of the short period"),
    TAPIREX_RULE(Sequence, LongFrom, "shortest long pulse, of the long period"),
    TAPIREX_RULE(Sequence, LongTo, "longest long pulse, of the long period"),
    TAPIREX_RULE(Sequence, LengthSpread, "usual stray of a length, of its period"),
    TAPIREX_RULE(Sequence, SpeedPulses, "pulses either side that say the speed"),
    TAPIREX_RULE(Sequence, OddLength, "share off its kind that makes a length odd"),
    TAPIREX_RULE(Sequence, OddLengthSpreads, "spreads off its kind that make a length odd"),
    TAPIREX_RULE(Sequence, OddSureMargin, "margin above which an odd length is suspect"),
    TAPIREX_RULE(Sequence, OddMisfitTimes, "times the usual misfit of a suspect odd pulse"),
    TAPIREX_RULE(Sequence, ClickRunMisfit, "mean square misfit of a click's samples"),
    TAPIREX_RULE(Sequence, ClickTimesRare, "times the rare stray of a click's samples"),
    TAPIREX_RULE(Sequence, RareShare, "share of samples whose stray is not rare"),
    TAPIREX_RULE(Sequence, SteepClick, "misfit of a steep click's samples"),
    TAPIREX_RULE(Sequence, SteepUsualTimes, "times the usual fit of a steep click"),
    TAPIREX_RULE(Sequence, DamageMisfitTimes, "times the usual misfit of the tape's pulse at damage"),
    TAPIREX_RULE(Sequence, UnlikeConfidence, "most confidence of a pulse unlike the tape's"),
    TAPIREX_RULE(Sequence, TapeLevelShare, "share of the loud pulses' level that is the tape's"),
    TAPIREX_RULE(Sequence, LoudShare, "share of pulses below the loud ones"),
    TAPIREX_RULE(Sequence, PieceSamples, "samples decided in one piece"),
    TAPIREX_RULE(Sequence, OverlapSamples, "samples a piece reads on into the next"),
    TAPIREX_RULE(Sequence, JoinReach, "samples within which two pieces' pulses agree"),

    TAPIREX_RULE(Equaliser, LeastLeaderPulses, "fewest leader pulses an equaliser is fitted to"),
    TAPIREX_RULE(Equaliser, ReachShorts, "short periods the equaliser reaches either side"),
    TAPIREX_RULE(Equaliser, TapRate, "rate above which the equaliser's taps skip samples"),
    TAPIREX_RULE(Equaliser, StrayShare, "share of a short a leader pulse strays off the fitted clock"),
    TAPIREX_RULE(Equaliser, RidgeShare, "power per tap added to the equaliser's fit"),
    TAPIREX_RULE(Equaliser, LeastLongSkew, "shorts off the leader's clock of the mark's longs that call for an equaliser"),
    TAPIREX_RULE(Equaliser, MostMisfitShare, "share of the plain misfit an equaliser leaves that calls for it"),

    TAPIREX_RULE(Blocks, FamilySplitMicros, "leader period below which a tape is MZ-80B/2000"),
    TAPIREX_RULE(Blocks, LeaderMinMicros, "shortest leader period"),
    TAPIREX_RULE(Blocks, LeaderMaxMicros, "longest leader period"),
    TAPIREX_RULE(Blocks, LeaderMinPulses, "fewest shorts in a leader"),
    TAPIREX_RULE(Blocks, LeaderTolerance, "how far a leader's pulses stray from its reference"),
    TAPIREX_RULE(Blocks, LeaderGlitchPulses, "odd periods inside a leader that do not end it"),
    TAPIREX_RULE(Blocks, MarkMinLongs, "fewest longs of a mark"),
    TAPIREX_RULE(Blocks, MarkMinShorts, "fewest shorts of a mark"),
    TAPIREX_RULE(Blocks, HeaderMarkMinLongs, "fewest longs of a header's mark"),
    TAPIREX_RULE(Blocks, InitialLongRatio, "long to short before the mark's longs are measured"),
    TAPIREX_RULE(Blocks, LeaderTrackingWeight, "weight of a pulse on a leader's reference"),
    TAPIREX_RULE(Blocks, LeaderSlopeWeight, "weight of a pulse on how fast the reference changes"),
    TAPIREX_RULE(Blocks, LeaderResumePulses, "pulses in range after a glitch that go on with the leader"),
    TAPIREX_RULE(Blocks, LeaderGlitchMinRun, "pulses before a glitch is looked past"),
    TAPIREX_RULE(Blocks, LongestLongRatio, "short periods below which a mark's long lies"),
    TAPIREX_RULE(Blocks, RatioLongs, "longs that tell long against short"),
    TAPIREX_RULE(Blocks, MovedEdgeShare, "share off a long that suggests a moved edge"),
    TAPIREX_RULE(Blocks, MostSpeedSlope, "steepest change of speed followed, per sample"),
    TAPIREX_RULE(Blocks, FirstLongTells, "short periods between first longs that tell the polarity"),

    TAPIREX_RULE(Copies, CopyGapMaxShorts, "most shorts of the gap before a second copy"),
    TAPIREX_RULE(Copies, CopyGapMinShorts, "fewest shorts of the gap before a second copy"),
    TAPIREX_RULE(Copies, SeparatorProbeFrames, "frames read to tell where frames begin"),
    TAPIREX_RULE(Copies, OpeningFrames, "frames compared to tell where the second copy begins"),
    TAPIREX_RULE(Copies, MinCompared, "sure bytes compared before agreement counts"),
    TAPIREX_RULE(Copies, MinComparedByContent, "sure bytes compared to place a segment by content"),
    TAPIREX_RULE(Copies, ContentAgreement, "share equal to place a segment by content"),
    TAPIREX_RULE(Copies, LeastAgreement, "share equal below which a copy is something else"),
    TAPIREX_RULE(Copies, LeastSureShare, "share of sure frames below which a run is no data"),
    TAPIREX_RULE(Copies, TimeSlack, "share of its place a segment is looked for around"),
    TAPIREX_RULE(Copies, SlackBytes, "bytes a segment is looked for around"),
    TAPIREX_RULE(Copies, MostShiftedBytes, "differing bytes a merged and a split pulse explain"),
    TAPIREX_RULE(Copies, MostMismatches, "pulses that may differ besides the moved ones"),
    TAPIREX_RULE(Copies, LeastExplained, "differing pulses a move must explain"),
    TAPIREX_RULE(Copies, SoftLimit, "most margin one pulse counts with in the combination"),
    TAPIREX_RULE(Copies, FailedStartWeight, "weight of a frame whose start pulse was short"),

    TAPIREX_RULE(Frames, TrackingWeight, "weight of a pulse on the bit boundary"),
    TAPIREX_RULE(Frames, SplitPulseRatio, "share of a short below which a period is split"),
    TAPIREX_RULE(Frames, MinimumLongToShort, "least long to short ratio while tracking"),
    TAPIREX_RULE(Frames, TrackingMargin, "least margin that teaches the tracker"),
    TAPIREX_RULE(Frames, SpeedShare, "share of what a pulse teaches that goes to the speed"),
    TAPIREX_RULE(Frames, SlopeWeight, "share that goes to the speed's rate of change"),
    TAPIREX_RULE(Frames, JoinedPulseMargin, "margin of a pulse joined from a split"),
    TAPIREX_RULE(Frames, DropoutLongs, "long periods that make a dropout"),
    TAPIREX_RULE(Frames, ResyncFrames, "frames tried ahead to tell a slip"),
    TAPIREX_RULE(Frames, ResyncReach, "pulses a lost or extra edge may move the frames"),
    TAPIREX_RULE(Frames, TailShorts, "shorts that end a recording after the last frame"),
    TAPIREX_RULE(Frames, LostFrames, "failed starts in a row that lose the framing"),
    TAPIREX_RULE(Frames, LostWeakFrames, "weak frames in a row that lose the framing"),
    TAPIREX_RULE(Frames, RelockFrames, "frames starting long that find the framing again"),
    TAPIREX_RULE(Frames, RelockSureShare, "share of their decisions that must be sure"),
    TAPIREX_RULE(Frames, WildMargin, "margin off both periods that makes a pulse wild"),
    TAPIREX_RULE(Frames, RelockWildPulses, "wild pulses a relock may hold"),
    TAPIREX_RULE(Frames, PacingFrames, "undamaged frames that set the pace"),
    TAPIREX_RULE(Frames, PaceSlack, "how far frames may stray from the pace"),
    TAPIREX_RULE(Frames, SureBeforeLoss, "margin of a frame read at full strength"),

    TAPIREX_RULE(Verdict, WeakMargin, "margin below which a bit is weak"),
    TAPIREX_RULE(Verdict, OutlierSpreads, "spreads below 1 that put a bit in doubt"),
    TAPIREX_RULE(Verdict, OutlierSwapMargin, "margin below which a pair may be swapped"),
    TAPIREX_RULE(Verdict, SureLikelihood, "log likelihood ratio of a margin of 1"),
    TAPIREX_RULE(Verdict, OtherReadingLikelihood, "log likelihood ratio below which a swap is in doubt"),
    TAPIREX_RULE(Verdict, MalformedExcess, "margin beyond its neighbours' of a malformed pulse"),
    TAPIREX_RULE(Verdict, MalformedSpreads, "spreads beyond its neighbours' of a malformed pulse"),
    TAPIREX_RULE(Verdict, MaxRepairFlips, "most bits a repair flips"),
    TAPIREX_RULE(Verdict, RepairCandidates, "least certain bits a repair chooses among"),
    TAPIREX_RULE(Verdict, MaxSettledConflicts, "most conflicts the checksum may settle"),
    TAPIREX_RULE(Verdict, MostStretchesTried, "most stretches of choices tried one by one"),
    TAPIREX_RULE(Verdict, MalformedContext, "pulses either side that show how the tape ran"),
    TAPIREX_RULE(Verdict, PulledMargin, "margin below which a neighbour was pulled"),
    TAPIREX_RULE(Verdict, BurstPulses, "pulses apart of malformed pulses in a burst"),
    TAPIREX_RULE(Verdict, LostStepLimits, "times astray of a pulse that lost or gained an edge"),
    TAPIREX_RULE(Verdict, SuspectShare, "share of the weak margin left to a suspect pulse"),
    TAPIREX_RULE(Verdict, OrdinaryShare, "share of margins that makes the spread"),
    TAPIREX_RULE(Verdict, LowestAttribute, "lowest attribute of a plausible header"),
    TAPIREX_RULE(Verdict, HighestAttribute, "highest attribute of a plausible header"),

    TAPIREX_RULE(Program, AssumedSampleRate, "rate of a recording that states none"),
    TAPIREX_RULE(Program, EchoSeconds, "seconds before a program its echo may lie"),
    TAPIREX_RULE(Program, EchoUnlikeShare, "share of header bytes an echo may read otherwise"),
    TAPIREX_RULE(Program, LeaderPulsesRead, "leader pulses read again before the mark"),
    TAPIREX_RULE(Program, MarginSeconds, "seconds conditioned beyond a stretch read again"),
    TAPIREX_RULE(Program, CopiesTimeSlack, "share beyond the all-ones time the copies end within"),
    TAPIREX_RULE(Program, SamePlaceShorts, "short periods within which a pulse is at the same place"),
    TAPIREX_RULE(Program, WorkingRate, "rate a fast recording's stretch is read again near"),
    TAPIREX_RULE(Program, DecimationReach, "samples either side of the filter taken to the working rate"),
};
// clang-format on

#undef TAPIREX_RULE

// A row of the fact list. It has no Find function: a fact is a copy of a constant, with no field
// behind it that could be set.
struct FactDefinition {
  // Written out in its final form with the "facts." prefix and compared as it stands; SnakeName is
  // not applied to it.
  std::string_view Name;
  // Counts and periods share this one type. An integer in a row's braces must be a compile-time
  // constant that a double holds exactly, or the conversion is rejected as narrowing.
  double Value;
  std::string_view Note;
};

// The facts of the format the scan counts with or chooses its tolerances by, from src/tape,
// listed beside the tolerances. Both families' blocks have the same counts but for the
// mark's shorts.
constexpr tape::FamilyGrammar kGrammar = tape::GrammarOf(tape::Family::Mz700);
// clang-format off
const FactDefinition kFacts[] = {
    {"facts.mz700_short_micros", kMz700ShortMicros, "MZ-700 short period (tape::TimingOf)"},
    {"facts.mz700_long_micros", kMz700LongMicros, "MZ-700 long period (tape::TimingOf)"},
    {"facts.mz80b_short_micros", kMz80BShortMicros, "MZ-80B/2000 short period (tape::TimingOf)"},
    {"facts.mz80b_long_micros", kMz80BLongMicros, "MZ-80B/2000 long period (tape::TimingOf)"},
    {"facts.pulses_per_frame", kBitsPerFrame, "start pulse and 8 bits (tape::kPulsesPerFrame)"},
    {"facts.header_bytes", kHeaderBytes, "header block length (tape::kHeaderLength)"},
    {"facts.checksum_bytes", kChecksumBytes, "checksum length (tape::kChecksumLength)"},
    {"facts.max_body_bytes", kMaxBodyBytes, "longest body (tape::kMaxBodyLength)"},
    {"facts.name_terminator", kNameTerminator, "ends a shorter name (tape::kNameTerminator)"},
    {"facts.longest_data_short_run", kLongestDataShortRun, "shorts in a 0x00 byte (tape::kBitsPerByte)"},
    {"facts.header_leader_shorts", kGrammar.Header.LeaderShorts, "shorts of a header's leader (tape::GrammarOf)"},
    {"facts.body_leader_shorts", kGrammar.Body.LeaderShorts, "shorts of a body's leader (tape::GrammarOf)"},
    {"facts.header_mark_longs", kGrammar.Header.MarkLongs, "longs of a header's mark (tape::GrammarOf)"},
    {"facts.body_mark_longs", kGrammar.Body.MarkLongs, "longs of a body's mark (tape::GrammarOf)"},
    {"facts.copy_gap_shorts", kGrammar.Header.CopyGapShorts, "shorts before a second copy (tape::GrammarOf)"},
};
// clang-format on

std::string SnakeName(std::string_view camel) {
  std::string name;
  for (std::size_t i = 0; i < camel.size(); ++i) {
    // The character functions take an int that must be in the range of unsigned char or EOF; a
    // negative char passed straight on would be undefined behaviour.
    const auto c = static_cast<unsigned char>(camel[i]);
    // Each capital but the first opens a new word: "QuietSteps" becomes "quiet_steps" and "Edges"
    // becomes "edges", with no underscore in front. Two capitals in a row are two words, so "AB"
    // would become "a_b".
    if (std::isupper(c) && i > 0) name += '_';
    name += static_cast<char>(std::tolower(c));
  }
  return name;
}

// Joins the two converted parts with a dot: "Verdict" and "WeakMargin" give "verdict.weak_margin".
// RuleList and SetRule both take the name from here, so a listed tolerance can be set under
// exactly the name shown.
std::string NameOf(const RuleDefinition& rule) { return SnakeName(rule.Group) + "." + SnakeName(rule.Field); }

// What is left of a typed field once the variant has been opened: enough to list it, but no longer
// enough to write it, which is why SetRule visits the variant itself.
struct Described {
  double Value;
  std::string_view Type;
  // Points at the live field, while Value is a copy taken when the field was described; after a
  // later SetRule the two may differ.
  const void* Address;
};

// Opens the variant with one generic lambda, instantiated for each pointer type, and reads the
// field through the pointer. The pointer must not be null.
Described Describe(FieldPointer field) {
  return std::visit(
      [](auto* pointer) {
        using T = std::remove_pointer_t<decltype(pointer)>;
        // The starting value stands for the one alternative without a branch below. A type added
        // to the variant needs its own branch here, or its fields would be listed as "double".
        std::string_view type = "double";
        if constexpr (std::is_same_v<T, float>) type = "float";
        if constexpr (std::is_same_v<T, int>) type = "int";
        if constexpr (std::is_same_v<T, std::size_t>) type = "size";
        if constexpr (std::is_same_v<T, std::ptrdiff_t>) type = "offset";
        // The conversion to double is exact for whole numbers up to 2^53, the limit Misfit also
        // sets, so a size such as 262144 is listed without rounding.
        return Described{static_cast<double>(*pointer), type, static_cast<const void*>(pointer)};
      },
      field);
}

// Why `value` does not fit a field of type T, or nothing.
template <typename T>
std::string Misfit(double value) {
  // Comes first because the tests below would not catch every such value: NaN compares false with
  // any limit, and infinity equals its own floor.
  if (!std::isfinite(value)) return "is not a finite number";
  if constexpr (std::is_floating_point_v<T>) {
    // Matters for float fields: 1e39 is finite as a double but above the largest float, about
    // 3.4e38. A value that only loses digits in a float, such as 0.1, is accepted and rounded when
    // it is stored. For a double field nothing finite can fail here.
    if (std::abs(value) > static_cast<double>(std::numeric_limits<T>::max())) return "is out of range";
  } else {
    // Refuses 2.5 but accepts 3.0, so that the cast in SetRule never drops a fraction silently.
    if (value != std::floor(value)) return "must be a whole number";
    // Whole numbers a double holds exactly, within the type.
    constexpr double kExact = 9007199254740992.0;
    // Unsigned types start at 0, so -1 is refused for a size instead of wrapping round to a huge
    // count. A signed type starts at its own minimum or at -2^53, whichever is nearer zero.
    const double least =
        std::is_signed_v<T> ? std::max(-kExact, static_cast<double>(std::numeric_limits<T>::min())) : 0;
    // The cap is more than a matter of exactness: the largest 64-bit value rounds up to a power of
    // two as a double, so a comparison with that alone would let through a number one past the
    // type's end, whose cast is undefined. An int keeps its own limit, 2147483647, and 3000000000
    // is refused.
    const double most = std::min(kExact, static_cast<double>(std::numeric_limits<T>::max()));
    if (value < least || value > most) return "is out of range";
  }
  return {};
}

// The shortest text that reads back as the same value (as a float, for a float's field).
std::string FormatValue(double value, bool asFloat = false) {
  // Room enough for both formats: 17 significant digits with sign, point and a three-digit
  // exponent take 24 characters, and the whole numbers printed below have at most 15 digits and a
  // sign.
  char text[32];
  // Whole numbers are written out in full, because the shortest %g form of 6000 would be "6e+03".
  // Infinity equals its own floor but fails the size test, and so goes on to the loop below.
  if (value == std::floor(value) && std::abs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
  }
  // Kept for NaN, which SetRule also formats for its message: it equals nothing, not even itself,
  // so no round of the loop accepts it. Finite doubles read back exactly from 17 digits at the
  // latest.
  std::snprintf(text, sizeof text, "%.17g", value);
  // Tries one digit more each time and stops at the first text that reads back. For 0.15 one digit
  // gives a different number and two digits give "0.15"; for 80e-6 one digit is enough and gives
  // "8e-05".
  for (int digits = 1; digits <= 17; ++digits) {
    char shorter[32];
    std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
    const double back = std::strtod(shorter, nullptr);
    // A float of 0.1 widened to double is about 0.10000000149, so compared as a double it would
    // need many digits. Compared as a float, "0.1" already reads back as the same value.
    if (asFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value) return shorter;
  }
  return text;
}

}  // namespace

// Builds a fresh list at each call. Values are copied, so a list taken earlier does not follow
// later changes, though its addresses still lead to the current ones.
std::vector<RuleEntry> RuleList() {
  std::vector<RuleEntry> list;
  for (const RuleDefinition& rule : kTolerances) {
    // Goes through the live table rather than a default one, so values changed by SetRule show up
    // here.
    const Described field = Describe(rule.Find(detail::currentRules));
    list.push_back({NameOf(rule), field.Value, RuleKind::Tolerance, field.Type, rule.Note, field.Address});
  }
  for (const FactDefinition& fact : kFacts)
    list.push_back({std::string(fact.Name), fact.Value, RuleKind::Fact, "fact", fact.Note, nullptr});
  return list;
}

// Compares `name` with each tolerance's generated name, and only when none matches with the facts.
// The match is exact, including case and spaces.
std::string SetRule(std::string_view name, double value) {
  for (const RuleDefinition& rule : kTolerances) {
    if (NameOf(rule) != name) continue;
    // The visit gives the lambda the field's real type, by which the check and the cast are
    // chosen. The return type is spelled out because the empty braces at the end could not be
    // deduced.
    return std::visit(
        [&](auto* field) -> std::string {
          using T = std::remove_pointer_t<decltype(field)>;
          // The check must come before the store: casting an out-of-range double to an integer
          // type is undefined, and a refused value must not touch the field. With 2.5 for
          // pulses.lock_pulses the answer is "rule pulses.lock_pulses: 2.5 must be a whole
          // number".
          if (std::string why = Misfit<T>(value); !why.empty())
            return "rule " + std::string(name) + ": " + FormatValue(value) + " " + why;
          *field = static_cast<T>(value);
          return {};
        },
        rule.Find(detail::currentRules));
  }
  // Facts get their own answer, so that a name copied from the listing is not reported as unknown.
  for (const FactDefinition& fact : kFacts)
    if (fact.Name == name)
      return "rule " + std::string(name) + " is a fact of the tape format, not a tolerance";
  return "no rule named " + std::string(name) + " (--rules lists them)";
}

// Parses the text and leaves the rest to the overload above, so both forms refuse the same names
// and values. Spaces around the name are not trimmed and make it an unknown one.
std::string SetRule(std::string_view assignment) {
  // Splits at the first equals sign. Any further one lands in the value, which then fails to parse
  // as a number.
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return "expected NAME=VALUE, not " + std::string(assignment);
  const std::string_view name = assignment.substr(0, equals);
  // Copied because strtod needs a terminating null, which a view into a longer text does not
  // promise. With "NAME=" the start lies just at the end of the view, which substr allows, and the
  // text is empty.
  const std::string text(assignment.substr(equals + 1));
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so its end must be the text's end: "16x" is
  // refused instead of being read as 16. Empty text needs its own test, since there the two ends
  // coincide. "inf", or a number too large for a double, passes here and is refused by Misfit as
  // not finite.
  if (text.empty() || end != text.c_str() + text.size())
    return "rule " + std::string(name) + ": " + text + " is not a number";
  return SetRule(name, value);
}

// Assigns a newly built table over the old one, so the defaults come from the member initialisers
// in the header alone and addresses handed out by RuleList stay good.
void ResetRules() { detail::currentRules = RecoveryRules{}; }

// Works in two passes over one list: the first finds the widest name and value, the second pads to
// them. Taking the list once keeps both passes on the same values.
std::string DescribeRules() {
  const std::vector<RuleEntry> list = RuleList();
  std::size_t nameWidth = 0;
  std::size_t valueWidth = 0;
  for (const RuleEntry& rule : list) {
    nameWidth = std::max(nameWidth, rule.Name.size());
    // Must format just as the second pass does, float flag included. If a value came out longer
    // there than measured here, the unsigned subtraction in its padding would wrap round to an
    // enormous count.
    valueWidth = std::max(valueWidth, FormatValue(rule.Value, rule.Type == "float").size());
  }
  std::string text;
  for (const RuleEntry& rule : list) {
    const std::string value = FormatValue(rule.Value, rule.Type == "float");
    // The longer word, "tolerance", has 9 letters, and the fixed column of 11 below leaves two
    // spaces after it and seven after "fact". A longer word for a new kind would need a wider
    // column.
    const std::string_view kind = rule.Kind == RuleKind::Fact ? "fact" : "tolerance";
    // Each column ends two spaces beyond its widest entry: if the widest name has 30 characters,
    // one of 22 is followed by 10 spaces. The note comes last and needs no padding.
    text += rule.Name + std::string(nameWidth + 2 - rule.Name.size(), ' ') + value +
            std::string(valueWidth + 2 - value.size(), ' ') + std::string(kind) +
            std::string(11 - kind.size(), ' ') + std::string(rule.Note) + '\n';
  }
  return text;
}

}  // namespace tapirex::recovery
