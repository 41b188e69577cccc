/*
 * Reduces a polyline to one run of rows per pixel column. ColumnSpansOf cuts each segment at the
 * column edges and Extend merges every piece into its column's span, so a column's result covers
 * all the segments that touch it, including any gap between them.
 */
#include "platform/column_spans.h"

#include <algorithm>
#include <cmath>

namespace tapirex::platform {
namespace {

void Extend(ColumnSpan& span, double yLow, double yHigh, int rows) {
  const int top = std::clamp(static_cast<int>(std::floor(yLow)), 0, rows - 1);
  const int bottom = std::clamp(static_cast<int>(std::floor(yHigh)), 0, rows - 1);
  // An empty span is replaced, not merged: its default 1 and 0 would stretch a lone row 7 to rows
  // 1 to 7.
  if (span.Top > span.Bottom) {
    span = {top, bottom};
  } else {
    span.Top = std::min(span.Top, top);
    span.Bottom = std::max(span.Bottom, bottom);
  }
}

}  // namespace

std::vector<ColumnSpan> ColumnSpansOf(std::span<const QPointF> polyline, int columns, int rows) {
  std::vector<ColumnSpan> spans(static_cast<std::size_t>(std::max(columns, 0)));
  if (columns <= 0 || rows <= 0) return spans;
  for (std::size_t i = 1; i < polyline.size(); ++i) {
    QPointF a = polyline[i - 1], b = polyline[i];
    if (a.x() > b.x()) std::swap(a, b);
    if (!std::isfinite(a.x()) || !std::isfinite(b.x()) || b.x() < 0 || a.x() >= columns) continue;
    const int first = std::max(0, static_cast<int>(std::floor(a.x())));
    const int last = std::min(columns - 1, static_cast<int>(std::floor(b.x())));
    // A segment from x = -3 to 0.5 also has first == last == 0, but only its part right of the
    // edge counts, so it takes the long way.
    if (first == last && a.x() >= 0) {
      // Most segments of a dense trace lie within one column: no crossing to work out.
      Extend(spans[static_cast<std::size_t>(first)], std::min(a.y(), b.y()), std::max(a.y(), b.y()), rows);
      continue;
    }
    const double run = b.x() - a.x();
    for (int c = first; c <= last; ++c) {
      // The segment's rows where it crosses this column's left and right edges.
      double y0 = a.y(), y1 = b.y();
      // From (0.5, 0) to (2.5, 8) the slope is 4: column 0 gets y 0 to 2, column 1 gets 2 to 6 and
      // column 2 gets 6 to 8.
      if (run > 0) {
        const double left = std::max(a.x(), static_cast<double>(c));
        const double right = std::min(b.x(), static_cast<double>(c + 1));
        y0 = a.y() + (b.y() - a.y()) * (left - a.x()) / run;
        y1 = a.y() + (b.y() - a.y()) * (right - a.x()) / run;
      }
      Extend(spans[static_cast<std::size_t>(c)], std::min(y0, y1), std::max(y0, y1), rows);
    }
  }
  return spans;
}

}  // namespace tapirex::platform
