#pragma once

#include <QPointF>
#include <span>
#include <vector>

namespace tapirex::platform {

// Rows [Top, Bottom] that a polyline passes through within one pixel column; empty when
// Top > Bottom.
struct ColumnSpan {
  int Top = 1;
  int Bottom = 0;
};

// For a polyline in pixel coordinates, the span of rows it covers in each of `columns`
// pixel columns. A polyline with many points per column draws exactly these vertical runs,
// and filling them is far cheaper than stroking thousands of overlapping segments.
std::vector<ColumnSpan> ColumnSpansOf(std::span<const QPointF> polyline, int columns, int rows);

}  // namespace tapirex::platform
