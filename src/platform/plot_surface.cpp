/*
 * Keeps a drawing made in user units as off-screen images and paints it with movable overlays on
 * top. Calls such as Line and Print map their points with ToPixels, draw into the image that
 * Target() picks, move the current position (currentX_, currentY_) and request a repaint. Target()
 * picks backing_ while auto-redraw is on and scratch_ while it is off. paintEvent copies the part
 * of the drawing that needs painting and PaintOverlays adds the shape and the line, which never
 * enter the images and so can move without redrawing the traces.
 */
#include "platform/plot_surface.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "platform/colour.h"
#include "platform/column_spans.h"

namespace tapirex::platform {
namespace {

QPen PenFor(std::uint32_t colour, DrawStyle style) {
  QPen pen(FromBgr(colour));
  pen.setWidth(0);  // one device pixel, whatever the scale
  pen.setStyle(style == DrawStyle::Dotted ? Qt::DotLine : Qt::SolidLine);
  return pen;
}

}  // namespace

PlotSurface::PlotSurface(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // Moves are reported even while no button is held.
  setMouseTracking(true);
  setAcceptDrops(true);
  // Qt then does not erase the background before a paint; the drawing covers the whole inside of
  // the frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The scale is applied when something is drawn: pixels already in the images stay where they are,
// while the overlays, mapped at each paint, follow the new scale. The same holds for the height
// and the left edge.
void PlotSurface::SetScaleWidth(float width) {
  scaleWidth_ = width;
  update();
}

void PlotSurface::SetScaleHeight(float height) {
  scaleHeight_ = height;
  update();
}

void PlotSurface::SetScaleLeft(float left) {
  scaleLeft_ = left;
  update();
}

// Changing the colour also clears the image now drawn to and resets the current position, through
// Cls.
void PlotSurface::SetBackColor(std::uint32_t bgr) {
  hasBackColour_ = true;
  backColour_ = bgr;
  Cls();
}

QColor PlotSurface::BackColour() const {
  return hasBackColour_ ? FromBgr(backColour_) : palette().color(QPalette::Window);
}

void PlotSurface::SetAutoRedraw(bool on) {
  // Without this return a second switch to off would overwrite what has been drawn into scratch_
  // since the first. Switching on copies nothing from scratch_ to backing_.
  if (on == autoRedraw_) return;
  // The scratch image starts as what the screen showed when drawing began to go there.
  if (!on) scratch_ = backing_.copy();
  autoRedraw_ = on;
  update();
}

void PlotSurface::Cls() {
  Target().fill(BackColour());
  currentX_ = scaleLeft_;
  currentY_ = 0;
  update();
}

// The result is in logical pixels from the inside corner of the frame, not from the widget's
// corner. With a left edge of 100, a width of 50 and 200 pixels, x = 110 becomes 10 / 50 * 200 =
// 40. A scale of zero maps to 0 instead of dividing by it.
QPointF PlotSurface::ToPixels(QPointF user) const {
  const QRect inner = contentsRect();
  const double x = scaleWidth_ != 0 ? (user.x() - scaleLeft_) / scaleWidth_ * inner.width() : 0;
  const double y = scaleHeight_ != 0 ? user.y() / scaleHeight_ * inner.height() : 0;
  return {x, y};
}

// The inverse of ToPixels, with the same origin: in its example pixel 40 gives 110 again. A
// surface without size yields the left edge and 0.
QPointF PlotSurface::ToUser(QPointF pixels) const {
  const QRect inner = contentsRect();
  const double x = inner.width() > 0 ? scaleLeft_ + pixels.x() / inner.width() * scaleWidth_ : scaleLeft_;
  const double y = inner.height() > 0 ? pixels.y() / inner.height() * scaleHeight_ : 0;
  return {x, y};
}

float PlotSurface::UnitsPerPixelY() const {
  const int height = contentsRect().height();
  return height > 0 ? scaleHeight_ / static_cast<float>(height) : 0;
}

void PlotSurface::DrawSegment(QPointF from, QPointF to, std::uint32_t colour) {
  QPainter painter(&Target());
  painter.setPen(PenFor(colour, drawStyle_));
  painter.drawLine(ToPixels(from), ToPixels(to));
}

void PlotSurface::Line(QPointF from, QPointF to, std::uint32_t colour) {
  DrawSegment(from, to, colour);
  currentX_ = static_cast<float>(to.x());
  currentY_ = static_cast<float>(to.y());
  update();
}

void PlotSurface::LineTo(QPointF to, std::uint32_t colour) { Line({currentX_, currentY_}, to, colour); }

void PlotSurface::LineThrough(std::span<const QPointF> points, std::uint32_t colour) {
  if (points.empty()) return;
  QPolygonF polyline;
  polyline.reserve(static_cast<qsizetype>(points.size()) + 1);
  // The trace starts at the current position, so successive calls join up without a gap.
  polyline << ToPixels({currentX_, currentY_});
  // One mapping for all the points: asking the widget for its geometry per point costs more
  // than the drawing.
  const QPointF pixelsPerUnit = ToPixels({scaleLeft_ + 1, 1});
  // ToPixels puts (scaleLeft_, 0) at (0, 0), so the point one unit right and down yields the two
  // factors themselves: a width of 50 over 200 pixels gives 4 pixels per unit.
  for (const QPointF& point : points)
    polyline << QPointF((point.x() - scaleLeft_) * pixelsPerUnit.x(), point.y() * pixelsPerUnit.y());
  QImage& target = Target();
  // An image 800 pixels wide goes this way from 1601 points on, counting the starting position.
  // Dotted lines stay with the painter, since filled spans have no dash pattern.
  if (drawStyle_ == DrawStyle::Solid && polyline.size() > 2 * target.width()) {
    // The spans are filled in device pixels.
    const qreal ratio = target.devicePixelRatio();
    if (ratio != 1)
      for (QPointF& point : polyline) point *= ratio;
    FillColumnSpans(target, polyline, colour);
  } else {
    QPainter painter(&target);
    painter.setPen(PenFor(colour, drawStyle_));
    painter.drawPolyline(polyline);
  }
  currentX_ = static_cast<float>(points.back().x());
  currentY_ = static_cast<float>(points.back().y());
  update();
}

// Columns count device pixels of the image, up to PixelColumns(), while Top and Bottom are in user
// units. The draw style is ignored and the current position stays.
void PlotSurface::StrokeColumns(std::span<const ColumnStroke> strokes, std::uint32_t colour) {
  QImage& target = Target();
  const QRgb pixel = FromBgr(colour).rgb();
  // Uses the image's own height, so the device pixel ratio is already included: a scale height of
  // 256 over 512 rows gives 2 rows per unit, and a Top of 100.3 falls in row 200.
  const double rowsPerUnit = scaleHeight_ != 0 ? target.height() / static_cast<double>(scaleHeight_) : 0;
  const int rows = target.height();
  QRgb* const pixels = reinterpret_cast<QRgb*>(target.bits());
  // The step from row to row comes from bytesPerLine, which includes any padding of the scan
  // lines.
  const std::size_t stride = static_cast<std::size_t>(target.bytesPerLine()) / sizeof(QRgb);
  for (const ColumnStroke& stroke : strokes) {
    // Raw pixel writes are not clipped, so a column outside the image must be skipped here.
    if (stroke.Column < 0 || stroke.Column >= target.width()) continue;
    // A stroke wholly above or below the surface still marks the nearest edge row, because both
    // ends are clamped to it.
    const int top = std::clamp(static_cast<int>(std::floor(stroke.Top * rowsPerUnit)), 0, rows - 1);
    const int bottom = std::clamp(static_cast<int>(std::floor(stroke.Bottom * rowsPerUnit)), 0, rows - 1);
    for (int y = top; y <= bottom; ++y)
      pixels[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(stroke.Column)] = pixel;
  }
  update();
}

// Expects the polyline in device pixels, since its x values become column numbers of the image.
void PlotSurface::FillColumnSpans(QImage& target, const QPolygonF& polyline, std::uint32_t colour) {
  const QRgb pixel = FromBgr(colour).rgb();
  const std::vector<ColumnSpan> spans =
      ColumnSpansOf(std::span(polyline.constData(), static_cast<std::size_t>(polyline.size())),
                    target.width(), target.height());
  // Straight into the pixels: one detach check for the whole image, not one a pixel.
  QRgb* const pixels = reinterpret_cast<QRgb*>(target.bits());
  const std::size_t stride = static_cast<std::size_t>(target.bytesPerLine()) / sizeof(QRgb);
  for (std::size_t x = 0; x < spans.size(); ++x) {
    // An empty span has Top > Bottom, so its column is left untouched.
    for (int y = spans[x].Top; y <= spans[x].Bottom; ++y)
      pixels[static_cast<std::size_t>(y) * stride + x] = pixel;
  }
}

void PlotSurface::Box(QPointF corner1, QPointF corner2, std::uint32_t colour) {
  QPainter painter(&Target());
  painter.setPen(PenFor(colour, drawStyle_));
  // A one-pixel outline lies on the rectangle's pixels, so its far edges stay inside a
  // box that spans the whole surface.
  QRectF outline = QRectF(ToPixels(corner1), ToPixels(corner2)).normalized();
  // A box over 200 pixels runs from 0 to 200 and is drawn from 0 to 199. The max keeps a box
  // narrower than one pixel from turning inside out.
  outline.setRight(std::max(outline.left(), outline.right() - 1));
  outline.setBottom(std::max(outline.top(), outline.bottom() - 1));
  painter.drawRect(outline);
  currentX_ = static_cast<float>(corner2.x());
  currentY_ = static_cast<float>(corner2.y());
  update();
}

void PlotSurface::PSet(QPointF point) {
  QPainter painter(&Target());
  painter.setPen(PenFor(foreColor_, DrawStyle::Solid));
  painter.drawPoint(ToPixels(point));
  currentX_ = static_cast<float>(point.x());
  currentY_ = static_cast<float>(point.y());
  update();
}

void PlotSurface::Print(const QString& text) {
  QPainter painter(&Target());
  painter.setPen(FromBgr(foreColor_));
  painter.setFont(font());
  const QPointF topLeft = ToPixels({currentX_, currentY_});
  // drawText expects the baseline; adding the ascent makes the current position the top of the
  // text.
  painter.drawText(QPointF(topLeft.x(), topLeft.y() + painter.fontMetrics().ascent()), text);
  currentX_ = 0;
  // Moves down one line in user units: a font 16 pixels high at 2 units per pixel advances by 32.
  currentY_ += static_cast<float>(painter.fontMetrics().height()) * UnitsPerPixelY();
  update();
}

float PlotSurface::TextHeight() const {
  return static_cast<float>(QFontMetrics(font()).height()) * UnitsPerPixelY();
}

void PlotSurface::SetShape(const RectOverlay& shape) {
  shape_ = shape;
  update();
}

void PlotSurface::SetOverlayLine(const LineOverlay& line) {
  // The decoder moves the line after every byte: repaint the columns it leaves and enters,
  // not the whole surface.
  update(OverlayLineArea());
  line_ = line;
  update(OverlayLineArea());
}

QRect PlotSurface::OverlayLineArea() const {
  // A hidden line gives an empty rectangle, for which update() repaints nothing, so showing or
  // hiding it needs no special case.
  if (!line_.Visible) return {};
  // A vertical line has no width here, and the slack below also makes its area non-empty. The
  // translation turns surface coordinates into the widget coordinates that update() expects.
  const QRectF ends = QRectF(ToPixels({line_.X1, line_.Y1}), ToPixels({line_.X2, line_.Y2})).normalized();
  // A pixel of slack on each side for the pen's rounding.
  return ends.toAlignedRect().adjusted(-1, -1, 2, 2).translated(contentsRect().topLeft()) & contentsRect();
}

// The painter's origin must be the inside corner of the frame: paintEvent translates to it, and in
// Composed the image begins there.
void PlotSurface::PaintOverlays(QPainter& painter) const {
  if (shape_.Visible) {
    const QRectF area(ToPixels({shape_.Left, shape_.Top}),
                      ToPixels({shape_.Left + shape_.Width, shape_.Top + shape_.Height}));
    // Whole pixels, at least one wide, so that a narrow selection still shows.
    QRect pixels = area.normalized().toAlignedRect();
    if (pixels.width() < 1) pixels.setWidth(1);
    // XOR keeps the trace visible under the selection: a white fill inverts each pixel, a black
    // one changes nothing. The mode is set back afterwards, or the line would be combined in the
    // same way.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(pixels, FromBgr(shape_.FillColour));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  if (line_.Visible) {
    painter.setPen(PenFor(line_.Colour, DrawStyle::Solid));
    painter.drawLine(ToPixels({line_.X1, line_.Y1}), ToPixels({line_.X2, line_.Y2}));
  }
}

QImage PlotSurface::Composed() const {
  // A deep copy, so that the overlays painted next do not end up in the drawing itself.
  QImage screen = Drawing().copy();
  QPainter painter(&screen);
  PaintOverlays(painter);
  return screen;
}

void PlotSurface::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect inner = contentsRect();
  // Limited to the inside, so that the frame just painted by QFrame is not covered.
  const QRect dirty = event->rect() & inner;
  if (dirty.isEmpty()) return;
  QPainter painter(this);
  painter.setClipRect(dirty);
  // Only the part that needs painting, straight from the drawing; the overlays go on top.
  const QImage& drawing = Drawing();
  const qreal ratio = drawing.devicePixelRatio();
  // The source rectangle counts image pixels: at a ratio of 2, an area starting 10 pixels inside
  // the frame is fetched from pixel 20.
  const QRectF source(QPointF(dirty.topLeft() - inner.topLeft()) * ratio, QSizeF(dirty.size()) * ratio);
  painter.drawImage(QRectF(dirty), drawing, source);
  painter.translate(inner.topLeft());
  PaintOverlays(painter);
}

void PlotSurface::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  FitImagesToSize();
}

QSize PlotSurface::DeviceSize() const {
  // The drawing is kept at the screen's own resolution, so that a scaled screen shows it
  // sharp rather than pixel-doubled.
  const qreal ratio = devicePixelRatioF();
  // At least one pixel each way, even before the widget has a size: a null image could not be
  // painted on, and the row clamps need rows - 1 to be no less than 0. At a ratio of 1.5, 301
  // logical pixels become 452.
  const QSize logical = contentsRect().size().expandedTo({1, 1});
  return QSize(qRound(logical.width() * ratio), qRound(logical.height() * ratio)).expandedTo({1, 1});
}

int PlotSurface::PixelColumns() const { return DeviceSize().width(); }

QImage& PlotSurface::Target() {
  // The ratio is compared too, because a move to another screen can change it.
  if (backing_.size() != DeviceSize() || backing_.devicePixelRatio() != devicePixelRatioF())
    FitImagesToSize();
  return autoRedraw_ ? backing_ : scratch_;
}

void PlotSurface::FitImagesToSize() {
  const QSize size = DeviceSize();
  // Both images are fitted together, so switching auto-redraw finds the other one at the right
  // size.
  for (QImage* image : {&backing_, &scratch_}) {
    if (image->size() == size && image->devicePixelRatio() == devicePixelRatioF()) continue;
    QImage resized(size, QImage::Format_RGB32);
    resized.setDevicePixelRatio(devicePixelRatioF());
    resized.fill(BackColour());
    // The old content stays at the top left without being stretched, and newly gained area shows
    // the background colour. A null image, as on the first call, has nothing to carry over.
    if (!image->isNull()) {
      QPainter painter(&resized);
      painter.drawImage(0, 0, *image);
    }
    *image = resized;
  }
}

void PlotSurface::mousePressEvent(QMouseEvent* event) {
  // Event positions count from the widget's corner, so the frame is subtracted before converting.
  // A drag that leaves the surface reports values outside the scale.
  const QPointF user = ToUser(event->position() - contentsRect().topLeft());
  emit MousePressed(event->button(), event->buttons(), static_cast<float>(user.x()),
                    static_cast<float>(user.y()));
}

void PlotSurface::mouseMoveEvent(QMouseEvent* event) {
  const QPointF user = ToUser(event->position() - contentsRect().topLeft());
  emit MouseMoved(event->buttons(), static_cast<float>(user.x()), static_cast<float>(user.y()));
}

void PlotSurface::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF user = ToUser(event->position() - contentsRect().topLeft());
  emit MouseReleased(event->button(), static_cast<float>(user.x()), static_cast<float>(user.y()));
}

void PlotSurface::dragEnterEvent(QDragEnterEvent* event) {
  if (fileDropsEnabled_)
    event->acceptProposedAction();
  else
    event->ignore();
}

// Qt asks again while the drag moves, so the answer has to match the one given on entering.
void PlotSurface::dragMoveEvent(QDragMoveEvent* event) {
  if (fileDropsEnabled_)
    event->acceptProposedAction();
  else
    event->ignore();
}

void PlotSurface::dropEvent(QDropEvent* event) {
  if (!fileDropsEnabled_) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The data belongs to the drag and need not outlive this event, so a receiver has to read it
  // during the signal and not keep the pointer.
  emit Dropped(event->mimeData());
}

}  // namespace tapirex::platform
