// The table of rules: every field of RecoveryRules is listed under its name, a value set by
// name reaches the scan, and names or values the table cannot take are refused with a reason.

#include "recovery/recovery_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "recovery/scan.h"
#include "sharp_tape.h"

namespace tapirex::recovery {
namespace {

// Converts to any field's type, so that brace-initialising an aggregate with N of these
// compiles exactly while N is at most its count of fields.
struct AnyField {
  // Lets the compiler pick T from whatever field is being initialised. The probe is converted only
  // inside the requires expression of FieldCount, which is never evaluated, so the body serves the
  // type check and does not run.
  template <typename T>
  operator T() const {
    return T{};
  }
};

// Called with no arguments, it adds one probe per recursion until T can no longer be
// brace-initialised from them, then returns how many it holds. With three plain fields, one, two
// and three probes compile, four do not, and the result is 3. T must be an aggregate. A member
// that is itself a struct takes one probe whole, so RecoveryRules counts its groups and not the
// fields within them.
template <typename T, typename... Fields>
constexpr std::size_t FieldCount(Fields... fields) {
  if constexpr (requires { T{fields..., AnyField{}}; })
    return FieldCount<T>(fields..., AnyField{});
  else
    return sizeof...(Fields);
}

// The groups of the table with their count of fields; a group added to RecoveryRules
// without a line here fails GroupsAreAllCounted.
struct Group {
  // Ends with the dot, so that a group can't match names of another group that merely begins with
  // the same letters.
  std::string Prefix;
  std::size_t Fields;
  // Points into the live table and owns nothing; with Size it bounds the bytes in which the
  // group's rule addresses must fall.
  const void* Begin;
  std::size_t Size;
};

// The group is taken by reference because its address is kept: a parameter taken by value would
// leave Begin pointing at a dead copy.
template <typename T>
Group GroupOf(std::string prefix, const T& group) {
  return {std::move(prefix), FieldCount<T>(), &group, sizeof(T)};
}

std::vector<Group> Groups() {
  const RecoveryRules& rules = Rules();
  return {GroupOf("edges.", rules.Edges),         GroupOf("shapes.", rules.Shapes),
          GroupOf("pulses.", rules.Pulses),       GroupOf("sequence.", rules.Sequence),
          GroupOf("equaliser.", rules.Equaliser), GroupOf("blocks.", rules.Blocks),
          GroupOf("copies.", rules.Copies),       GroupOf("frames.", rules.Frames),
          GroupOf("verdict.", rules.Verdict),     GroupOf("program.", rules.Program)};
}

TEST(RecoveryRulesTest, GroupsAreAllCounted) { EXPECT_EQ(FieldCount<RecoveryRules>(), Groups().size()); }

// Three checks together prove the list complete: an address lies inside its group, no address
// comes twice, and there are as many addresses as the group has fields. A field added without a
// list entry makes the last one fail.
TEST(RecoveryRulesTest, ListNamesEveryFieldOnce) {
  const std::vector<RuleEntry> list = RuleList();
  for (const Group& group : Groups()) {
    std::set<const void*> addresses;
    for (const RuleEntry& rule : list) {
      // Searching backwards from position 0 can match only at the start, so this is a starts-with
      // test.
      if (rule.Name.rfind(group.Prefix, 0) != 0) continue;
      // Stops here for a fact, whose null address would make the range check below meaningless.
      ASSERT_EQ(rule.Kind, RuleKind::Tolerance) << rule.Name;
      const auto* at = static_cast<const char*>(rule.Address);
      const auto* begin = static_cast<const char*>(group.Begin);
      EXPECT_TRUE(at >= begin && at < begin + group.Size) << rule.Name << " lies outside its group";
      EXPECT_TRUE(addresses.insert(rule.Address).second) << rule.Name << " names a field listed already";
    }
    EXPECT_EQ(addresses.size(), group.Fields) << group.Prefix << " has fields the list leaves out";
  }
}

TEST(RecoveryRulesTest, NamesAreDottedAndUnique) {
  // Exactly one dot is allowed, and underscores only after it, singly and between letters or
  // digits: frames.tracking_weight passes, frames.weight_ does not.
  const std::regex dotted("[a-z0-9]+\\.[a-z0-9]+(_[a-z0-9]+)*");
  std::set<std::string> names;
  for (const RuleEntry& rule : RuleList()) {
    EXPECT_TRUE(std::regex_match(rule.Name, dotted)) << rule.Name;
    EXPECT_TRUE(names.insert(rule.Name).second) << rule.Name;
    EXPECT_FALSE(rule.Note.empty()) << rule.Name;
    // Holds both ways: a fact has no address to write to, and a tolerance must have one.
    EXPECT_EQ(rule.Kind == RuleKind::Fact, rule.Address == nullptr) << rule.Name;
  }
}

TEST(RecoveryRulesTest, DescribesEveryRuleOnALine) {
  const std::string text = DescribeRules();
  EXPECT_NE(text.find("frames.tracking_weight"), std::string::npos);
  EXPECT_NE(text.find("0.12"), std::string::npos);
  EXPECT_NE(text.find("facts.header_bytes"), std::string::npos);
  std::size_t lines = 0;
  // Each comparison adds 0 or 1. The totals agree only if the last rule's line ends in a newline
  // too and no note contains one.
  for (const char c : text) lines += c == '\n';
  EXPECT_EQ(lines, RuleList().size());
}

struct RefusedCase {
  std::string Name;
  std::string Assignment;
  std::string Reason;  // part of the message
};

class RefusedRuleTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRuleTest, SaysWhyAndLeavesTheTable) {
  const std::vector<RuleEntry> before = RuleList();
  const std::string message = SetRule(GetParam().Assignment);
  EXPECT_NE(message.find(GetParam().Reason), std::string::npos) << message;
  const std::vector<RuleEntry> after = RuleList();
  // Must stop the test on a mismatch, since the loop indexes both lists by the same k.
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t k = 0; k < before.size(); ++k)
    EXPECT_EQ(before[k].Value, after[k].Value) << before[k].Name;
}

// The range cases are finite numbers that the field's type can't hold: 3e9 is above the int limit
// of 2147483647, -1 is below an unsigned count's zero, and 1e39 is above the float limit of about
// 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRuleTest,
    ::testing::Values(RefusedCase{"UnknownName", "frames.no_such_rule=1",
                                  "no rule named frames.no_such_rule"},
                      RefusedCase{"NoValue", "frames.tracking_weight", "expected NAME=VALUE"},
                      RefusedCase{"NotANumber", "frames.tracking_weight=fast", "fast is not a number"},
                      RefusedCase{"TrailingText", "frames.tracking_weight=0.1x", "is not a number"},
                      RefusedCase{"NotFinite", "frames.tracking_weight=inf", "not a finite number"},
                      RefusedCase{"FractionOfACount", "blocks.leader_min_pulses=2.5", "whole number"},
                      RefusedCase{"CountBeyondInt", "blocks.leader_min_pulses=3e9", "out of range"},
                      RefusedCase{"NegativeSize", "pulses.lock_pulses=-1", "out of range"},
                      RefusedCase{"FloatBeyondRange", "pulses.clean_edge_confidence=1e39", "out of range"},
                      RefusedCase{"Fact", "facts.header_bytes=64", "is a fact of the tape format"}),
    [](const auto& info) { return info.param.Name; });

class SetRuleTest : public ::testing::Test {
 protected:
  // The table is shared by the whole process, and GoogleTest runs this even after a failed ASSERT,
  // so a changed rule does not reach the next test.
  void TearDown() override { ResetRules(); }
};

TEST_F(SetRuleTest, TakesEachTypeAndResets) {
  EXPECT_EQ(SetRule("frames.tracking_weight=0.2"), "");
  EXPECT_EQ(SetRule("blocks.leader_min_pulses=250"), "");
  // The overload that takes name and number apart must give the same result as the NAME=VALUE
  // text.
  EXPECT_EQ(SetRule("pulses.lock_pulses", 20), "");
  EXPECT_EQ(SetRule("pulses.clean_edge_confidence=0.25"), "");
  // A minus sign is refused for pulses.lock_pulses but accepted here, so the range follows the
  // field's type.
  EXPECT_EQ(SetRule("sequence.speed_pulses=-3"), "");
  EXPECT_EQ(Rules().Frames.TrackingWeight, 0.2);
  EXPECT_EQ(Rules().Blocks.LeaderMinPulses, 250);
  EXPECT_EQ(Rules().Pulses.LockPulses, 20u);
  EXPECT_EQ(Rules().Pulses.CleanEdgeConfidence, 0.25f);
  EXPECT_EQ(Rules().Sequence.SpeedPulses, -3);
  ResetRules();
  EXPECT_EQ(Rules().Frames.TrackingWeight, RecoveryRules{}.Frames.TrackingWeight);
  EXPECT_EQ(Rules().Blocks.LeaderMinPulses, RecoveryRules{}.Blocks.LeaderMinPulses);
}

// A body's leader (11000 shorts) and a header's (22000) both pass the usual least length of
// a leader; asking for more than either leaves the tape without a block.
TEST_F(SetRuleTest, ReachesTheScan) {
  constexpr int kRate = 22050;
  testing::SharpTape tape;
  tape.Block(testing::HeaderBytes({'R', 'U', 'L', 'E'}, 40), true)
      .Block(testing::PseudoRandomBytes(40, 7), false);
  const std::vector<std::uint8_t> samples = tape.Render(kRate);

  const ScanResult usual = ScanRecording(samples, kRate);
  ASSERT_EQ(usual.Programs.size(), 1u);
  EXPECT_TRUE(usual.Programs[0].Verified());

  // An empty message means the rule was taken. Without this check a refused name would scan with
  // the usual rules and the next failure would mislead.
  ASSERT_EQ(SetRule("blocks.leader_min_pulses=30000"), "");
  EXPECT_TRUE(ScanRecording(samples, kRate).Programs.empty());

  // A header's attribute below the least one a plausible header has.
  ResetRules();
  ASSERT_EQ(SetRule("verdict.lowest_attribute=2"), "");
  const ScanResult strict = ScanRecording(samples, kRate);
  // The program is still found and only its verdict changes, so this rule acts after the blocks
  // have been located, unlike the leader length above.
  ASSERT_FALSE(strict.Programs.empty());
  EXPECT_FALSE(strict.Programs[0].Verified());
}

}  // namespace
}  // namespace tapirex::recovery
