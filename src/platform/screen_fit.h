#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tapirex::platform {

// `wanted` moved, and shrunk only where it is larger, to lie wholly inside `available`.
QRect FitInside(const QRect& wanted, const QRect& available);

// The area windows may take on the screen that holds `widget` (the one under its middle,
// else the primary screen), without panels and docks.
QRect AvailableArea(const QWidget& widget);

// Shows the top-level `window` with its frame's top left at `topLeft`, moved where need be
// so that the whole frame lies on the screen of `anchor`. The frame's margins are taken to
// be those of `anchor`'s frame, since a window not yet shown has none.
void PlaceOnScreenOf(QWidget& window, QPoint topLeft, const QWidget& anchor);

// The frame size a window grows to when `extraHeight` pixels are added below its contents:
// no taller than `available`, and no less tall than it is.
QSize GrownWithin(const QSize& frame, int extraHeight, const QRect& available);

}  // namespace tapirex::platform
