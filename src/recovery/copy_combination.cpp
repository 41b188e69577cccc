#include "recovery/copy_combination.h"

#include <algorithm>
#include <cmath>

#include "recovery/copy_shifts.h"
#include "recovery/margin_spread.h"
#include "recovery/recovery_rules.h"
#include "recovery/tape_timing.h"

namespace tapirex::recovery {
namespace {

// Makes the bytes of each stretch where the copies read each other's pulses moved by one a
// group of conflicts, without margins.
void AddShiftedStretches(CombinedBlock& block, const BlockLayout& layout, const CopyFrames& first,
                         const CopyFrames& second) {
  struct Entry {
    std::size_t Byte;
    std::array<std::uint8_t, 2> Values;
    std::size_t Group;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < block.Conflicts.size(); ++i)
    entries.push_back({block.Conflicts[i], block.ConflictValues[i], block.ConflictGroup[i]});
  const CopyFrames* copies[2] = {&first, &second};
  std::size_t group = entries.size();
  for (const ShiftedStretch& stretch : FindShiftedStretches(layout, first, second)) {
    for (std::size_t b = stretch.First; b <= stretch.Last; ++b) {
      std::erase_if(entries, [b](const Entry& entry) { return entry.Byte == b; });
      const auto value = [&](std::size_t c) {
        return copies[c]->Frames[static_cast<std::size_t>(layout.FrameAt[b][c])].Value;
      };
      entries.push_back({b, {value(0), value(1)}, group});
      std::fill_n(block.BitMargins.begin() + static_cast<std::ptrdiff_t>(8 * b), 8, 0.0f);
    }
    ++group;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.Byte < y.Byte; });
  block.Conflicts.clear();
  block.ConflictValues.clear();
  block.ConflictGroup.clear();
  for (const Entry& entry : entries) {
    block.Conflicts.push_back(entry.Byte);
    block.ConflictValues.push_back(entry.Values);
    block.ConflictGroup.push_back(entry.Group);
  }
}

}  // namespace

bool CombinedBlock::Complete() const {
  return std::find(ReadBy.begin(), ReadBy.end(), std::uint8_t{0}) == ReadBy.end();
}

bool CombinedBlock::AllInStep() const {
  return Complete() && std::find(InStep.begin(), InStep.end(), false) == InStep.end();
}

float CombinedBlock::BitConfidence(std::size_t bit) const { return std::abs(BitMargins[bit]); }

float CombinedBlock::ByteConfidence(std::size_t byte) const {
  float least = BitConfidence(8 * byte);
  for (std::size_t bit = 1; bit < 8; ++bit) least = std::min(least, BitConfidence(8 * byte + bit));
  return least;
}

CombinedBlock CombineCopies(const BlockLayout& layout, const CopyFrames& first, const CopyFrames* second) {
  const CopyFrames* copies[2] = {&first, second};
  const std::size_t n = layout.Length;
  CombinedBlock block;
  block.Bytes.assign(n, 0);
  block.BitMargins.assign(8 * n, 0.0f);
  block.ReadBy.assign(n, 0);
  block.InStep.assign(n, false);
  block.Positions.assign(n, 0.0);
  block.SureReadings.assign(n, {});
  block.InStepReadings.assign(n, {});
  block.SureBits.assign(n, {0, 0});
  std::array<bool, 2> whole = {true, second != nullptr};
  for (auto& copy : block.Copies) copy.emplace(n, 0);
  for (auto& margins : block.CopyBitMargins) margins.assign(8 * n, 0.0f);
  std::array<std::vector<float>, 2> placedMargins;  // of each copy's frames read in step in the block

  for (std::size_t b = 0; b < n; ++b) {
    const Frame* frames[2] = {nullptr, nullptr};
    for (std::size_t c = 0; c < 2; ++c) {
      const int index = layout.FrameAt[b][c];
      if (index < 0 || !copies[c]) {
        whole[c] = false;
        continue;
      }
      frames[c] = &copies[c]->Frames[static_cast<std::size_t>(index)];
      block.ReadBy[b] |= static_cast<std::uint8_t>(1u << c);
      if (!frames[c]->Slipped)
        block.InStep[b] = true;
      else
        whole[c] = false;
      (*block.Copies[c])[b] = frames[c]->Value;
      if (!frames[c]->Slipped) {
        block.InStepReadings[b][c] = frames[c]->Value;
        for (std::size_t bit = 0; bit < 8; ++bit)
          if (std::abs(frames[c]->Bits[bit]) >= Rules().Verdict.WeakMargin)
            block.SureBits[b][c] |= static_cast<std::uint8_t>(0x80u >> bit);
      }
      if (!frames[c]->Slipped)
        placedMargins[c].insert(placedMargins[c].end(), frames[c]->Bits.begin(), frames[c]->Bits.end());
      std::copy(frames[c]->Bits.begin(), frames[c]->Bits.end(),
                block.CopyBitMargins[c].begin() + static_cast<std::ptrdiff_t>(8 * b));
      if (!frames[c]->Slipped && frames[c]->Margin() >= Rules().Verdict.WeakMargin)
        block.SureReadings[b][c] = frames[c]->Value;
    }
    if (!frames[0] && !frames[1]) continue;
    const Frame& any = frames[0] ? *frames[0] : *frames[1];
    block.Positions[b] = any.Position;
    std::uint8_t value = 0;
    for (std::size_t bit = 0; bit < 8; ++bit) {
      float sum = 0;
      for (const Frame* frame : frames) {
        if (!frame) continue;
        const float weight = frame->Start < 0 ? Rules().Copies.FailedStartWeight : 1.0f;
        sum += weight * std::clamp(frame->Bits[bit], -Rules().Copies.SoftLimit, Rules().Copies.SoftLimit);
      }
      // Without any margin (read across a slip) the copy's own reading stands.
      const bool one = sum != 0 ? sum > 0 : (any.Value >> (7 - bit) & 1) != 0;
      value = static_cast<std::uint8_t>(value << 1 | (one ? 1 : 0));
      block.BitMargins[8 * b + bit] = sum;
    }
    block.Bytes[b] = value;
    if (frames[0] && frames[1] && frames[0]->Value != frames[1]->Value &&
        frames[0]->Margin() >= Rules().Verdict.WeakMargin &&
        frames[1]->Margin() >= Rules().Verdict.WeakMargin) {
      block.Conflicts.push_back(b);
      block.ConflictValues.push_back({frames[0]->Value, frames[1]->Value});
      block.ConflictGroup.push_back(block.Conflicts.size() - 1);
    }
  }
  if (second) AddShiftedStretches(block, layout, first, *second);
  for (const std::vector<float>& margins : placedMargins)
    block.Spread = std::max(block.Spread, MarginSpread(margins));
  for (std::size_t c = 0; c < 2; ++c)
    if (!whole[c]) {
      block.Copies[c].reset();
      block.CopyBitMargins[c].clear();
    }
  return block;
}

}  // namespace tapirex::recovery
