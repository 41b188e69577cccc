#pragma once

#include <cstdint>
#include <optional>

namespace tapirex::view {

// The stretch of the recording on the waveform view: it starts at sample position Offset
// (ViewOffset) and spans Width positions (the view's horizontal scale width W).
struct ViewWindow {
  float Offset = 0;
  float Width = 0;
};

// The selection rectangle in view units: it starts Left positions right of the view's left
// edge and spans Width positions.
struct Selection {
  float Left = 0;
  float Width = 0;
};

// The design place of the selection, in view units, before anything moves it.
inline constexpr Selection kDesignSelection{1080, 500};

// Zoom scroll bar: W = 2^level * kZoomBaseWidth for level kZoomLevelMin to kZoomLevelMax.
inline constexpr int kZoomLevelMin = -15;
inline constexpr int kZoomLevelMax = 15;
inline constexpr double kZoomBaseWidth = 10000;

// The position scroll bar runs 0 to kScrollRange and covers one view width.
inline constexpr int kScrollRange = 10000;

enum class PageDirection { Back, Forward };

// Zoom button: the view shows exactly the selection.
ViewWindow ZoomToSelection(ViewWindow window, Selection selection);

// Fit button: the view starts at 0 and spans the recording. With no recording the width
// would be 0, which is no usable scale, so the width is then left as it is.
ViewWindow Fit(ViewWindow window, std::int32_t sampleCount);

// Page Up / Page Down: a fifth of the view without a modifier, a whole view with any of
// Shift, Ctrl or Alt. The offset stays within 0 to sampleCount (not sampleCount - W).
float PagedOffset(ViewWindow window, PageDirection direction, bool anyModifier, std::int32_t sampleCount);

// The position scroll bar at `value` puts the view's left edge at value / kScrollRange of
// one view width, whatever the recording's length.
float ScrolledOffset(int value, float width);

// The zoom scroll bar at `level`.
float ZoomLevelWidth(int level);

// Dragging from the selection's left edge to `x` (either side of it).
float DraggedSelectionWidth(float selLeft, float x);

// A press on the overview bar at `x` starts a drag at that rounded position; 0 means the
// press starts no drag at all.
std::int32_t OverviewPressPosition(float x);

// The view's new left edge for a move to `x` on the overview bar, or nothing when the move
// must not move the view (no drag under way, or left of the bar's 0).
std::optional<float> OverviewDragOffset(std::int32_t overviewDrag, float x);

// A coordinate in view units when the scale width changes from `oldWidth` to `newWidth`
// and the overlay is to keep its place on the screen.
float ReexpressForWidth(float value, float oldWidth, float newWidth);

}  // namespace tapirex::view
