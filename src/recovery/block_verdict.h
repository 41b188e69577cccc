#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recovery/copy_combination.h"

namespace tapirex::recovery {

// How a block's bytes were obtained, best first.
enum class BlockStatus {
  Verified,            // the first copy's checksum matched
  VerifiedSecondCopy,  // the first failed, the second matched
  Merged,              // neither matched; the copies combined bit by bit did
  Repaired,            // flipping RepairedBits of the least certain bits made it match
  Failed,              // nothing matched: the bytes are the best guess
};

// Which reading gave a block's bytes.
enum class BlockSource { Copy1, Copy2, Merged, Repaired };

// What a block's bytes rest on, strongest first; a program's is the weaker of its blocks'.
enum class EvidenceLevel {
  // Both copies read every byte in step, and where they differ no other choice of their
  // bits passes the checksum: the copies confirm each other.
  CopiesAgree,
  // The checksum alone, a count of 1 bits: only one copy was read (or some bytes only by
  // one), or the copies differ where another choice passes too. A misreading that keeps
  // the count passes it.
  OneCopy,
  Repaired,   // bits flipped until the checksum matched: the likeliest guess that does
  Ambiguous,  // readings that each pass the checksum differ: it cannot say which is right
  Damaged,    // nothing passes the checksum
  Missing,    // the block was not found
};

struct Verdict {
  BlockStatus Status = BlockStatus::Failed;
  BlockSource Source = BlockSource::Copy1;
  std::vector<std::uint8_t> Bytes;  // data, then the checksum
  EvidenceLevel Evidence = EvidenceLevel::Damaged;
  int RepairedBits = 0;
  // Offsets of the bytes in doubt when the block failed: bytes no copy read, bytes read
  // only across a slip, bytes whose least sure bit is weak, bytes in which readings that
  // each pass the checksum differ, and bytes in which such a reading contradicts a copy
  // that read them surely.
  std::vector<std::size_t> Damaged;
};

// Decides a block from its copies: every reading that passes the checksum (each copy
// alone, the combination while it has no more weak bits than a repair would flip, or any
// number where the margins weigh likelihoods) is a candidate, and the block verifies when they all agree and
// none contradicts a byte a copy read surely (where both read surely and differ, either value may stand);
// otherwise the checksum, a mere count of 1 bits, cannot say which is right and the block fails. When none
// passes, the least certain bits are flipped, and a repair counts only when it is the one set of flips of its
// size that verifies and it contradicts no sure byte either. A block of nothing but zeros (data and checksum)
// verifies only when `lengthCertain`: a misread stretch of tape gives such blocks, and they pass a count of 1
// bits. Where both copies read a byte and differ, the reading must be the only choice of their bits that
// passes: among the bits both decided surely (and the shifted stretches, whole) for every reading, among all
// of them for a merge; the copies confirm a reading only when that holds everywhere
// (EvidenceLevel::CopiesAgree).
Verdict JudgeBlock(const CombinedBlock& block, bool lengthCertain);

}  // namespace tapirex::recovery
