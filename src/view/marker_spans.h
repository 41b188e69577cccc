#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace tapirex::view {

// What part of a tape block a marker shows.
enum class MarkerKind { Leader, Mark, Data, SecondCopy, Damaged };

// A stretch of the recording, in sample positions: Start inclusive, End exclusive.
struct PositionRange {
  double Start = 0;
  double End = 0;
};

// One coloured span over the recording, for block `Block` (0 header, 1 body) of program
// `Program`.
struct Marker {
  PositionRange Range;
  MarkerKind Kind = MarkerKind::Data;
  int Program = 0;
  int Block = 0;
};

// A marker as a surface shows it, in the surface's horizontal units.
struct MarkerRun {
  float Left = 0;
  float Right = 0;
  MarkerKind Kind = MarkerKind::Data;
  int Program = 0;
};

// The markers that show in the window of `width` sample positions from `offset`, clipped to
// it and measured from its left edge. Damaged spans come last, so they are drawn over the
// block they lie in. A span narrower than `minWidth` grows to it about its middle, so that
// a tape mark still shows when the whole tape is in view.
std::vector<MarkerRun> VisibleMarkers(std::span<const Marker> markers, double offset, double width,
                                      double minWidth);

// The index of the block marker (not a damaged span) under sample `position`, or of the
// nearest one within `reach` positions of it.
std::optional<std::size_t> MarkerAt(std::span<const Marker> markers, double position, double reach);

// Where a block or a whole program lies: from the first of its markers to the last.
std::optional<PositionRange> BlockExtent(std::span<const Marker> markers, int program, int block);
std::optional<PositionRange> ProgramExtent(std::span<const Marker> markers, int program);

}  // namespace tapirex::view
