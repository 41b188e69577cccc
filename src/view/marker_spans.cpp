#include "view/marker_spans.h"

#include <algorithm>
#include <cmath>

namespace tapirex::view {
namespace {

template <typename Keep>
std::optional<PositionRange> Extent(std::span<const Marker> markers, Keep keep) {
  std::optional<PositionRange> extent;
  for (const Marker& marker : markers) {
    if (!keep(marker)) continue;
    if (!extent) {
      extent = marker.Range;
      continue;
    }
    extent->Start = std::min(extent->Start, marker.Range.Start);
    extent->End = std::max(extent->End, marker.Range.End);
  }
  return extent;
}

}  // namespace

std::vector<MarkerRun> VisibleMarkers(std::span<const Marker> markers, double offset, double width,
                                      double minWidth) {
  std::vector<MarkerRun> runs;
  if (!(width > 0)) return runs;
  for (const bool damaged : {false, true}) {
    for (const Marker& marker : markers) {
      if ((marker.Kind == MarkerKind::Damaged) != damaged) continue;
      double left = marker.Range.Start - offset;
      double right = marker.Range.End - offset;
      if (right - left < minWidth) {
        const double middle = (left + right) / 2;
        left = middle - minWidth / 2;
        right = middle + minWidth / 2;
      }
      if (right <= 0 || left >= width) continue;
      runs.push_back({static_cast<float>(std::max(left, 0.0)), static_cast<float>(std::min(right, width)),
                      marker.Kind, marker.Program});
    }
  }
  return runs;
}

std::optional<std::size_t> MarkerAt(std::span<const Marker> markers, double position, double reach) {
  std::optional<std::size_t> nearest;
  double nearestDistance = reach;
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& marker = markers[i];
    if (marker.Kind == MarkerKind::Damaged) continue;
    if (position >= marker.Range.Start && position < marker.Range.End) return i;
    const double distance =
        position < marker.Range.Start ? marker.Range.Start - position : position - marker.Range.End;
    if (distance <= nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  return nearest;
}

std::optional<PositionRange> BlockExtent(std::span<const Marker> markers, int program, int block) {
  return Extent(markers, [&](const Marker& m) { return m.Program == program && m.Block == block; });
}

std::optional<PositionRange> ProgramExtent(std::span<const Marker> markers, int program) {
  return Extent(markers, [&](const Marker& m) { return m.Program == program; });
}

}  // namespace tapirex::view
