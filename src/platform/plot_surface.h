#pragma once

#include <QFrame>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QString>
#include <cstdint>
#include <span>

class QMimeData;
class QPainter;

namespace tapirex::platform {

enum class DrawStyle { Solid = 0, Dotted = 2 };

// A rectangle shown over the drawing, in the surface's units. Its fill is combined with the
// pixels below by exclusive-or, so the drawing stays visible through it.
struct RectOverlay {
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;
  std::uint32_t FillColour = 0;  // 0xBBGGRR
  bool Visible = true;
};

// A line shown over the drawing, in the surface's units.
struct LineOverlay {
  float X1 = 0;
  float Y1 = 0;
  float X2 = 0;
  float Y2 = 0;
  std::uint32_t Colour = 0;  // 0xBBGGRR
  bool Visible = true;
};

// A vertical stroke within one device pixel column of a surface.
struct ColumnStroke {
  int Column = 0;
  float Top = 0;
  float Bottom = 0;
};

// A picture box: a drawing surface with a user coordinate system. x runs from ScaleLeft at
// the inner left edge to ScaleLeft + ScaleWidth at the right edge, y from 0 at the top to
// ScaleHeight at the bottom. Drawing goes through a pen (CurrentX, CurrentY) that every
// segment leaves at its end point.
//
// With AutoRedraw on, drawing is kept in a backing image that repaints survive. With it
// off, drawing goes to a scratch image standing in for the screen, which shows until
// AutoRedraw comes back on; the backing image is then shown again as it was, for the full
// redraw that follows to rebuild.
class PlotSurface : public QFrame {
  Q_OBJECT

 public:
  explicit PlotSurface(QWidget* parent = nullptr);

  float ScaleWidth() const { return scaleWidth_; }
  float ScaleHeight() const { return scaleHeight_; }
  float ScaleLeft() const { return scaleLeft_; }
  void SetScaleWidth(float width);
  void SetScaleHeight(float height);
  void SetScaleLeft(float left);

  float CurrentX() const { return currentX_; }
  float CurrentY() const { return currentY_; }
  void SetCurrentX(float x) { currentX_ = x; }
  void SetCurrentY(float y) { currentY_ = y; }

  std::uint32_t ForeColor() const { return foreColor_; }
  void SetForeColor(std::uint32_t bgr) { foreColor_ = bgr; }
  void SetBackColor(std::uint32_t bgr);
  // The colour Cls fills with: the one set, else the theme's window colour.
  QColor BackColour() const;
  DrawStyle Style() const { return drawStyle_; }
  void SetDrawStyle(DrawStyle style) { drawStyle_ = style; }
  bool AutoRedraw() const { return autoRedraw_; }
  void SetAutoRedraw(bool on);

  // Erases all drawing and puts the pen at the top-left corner.
  void Cls();
  // A segment in the current style; the pen ends at `to`.
  void Line(QPointF from, QPointF to, std::uint32_t colour);
  // A segment from the pen.
  void LineTo(QPointF to, std::uint32_t colour);
  // Segments from the pen through each point in turn, as that many LineTo calls.
  void LineThrough(std::span<const QPointF> points, std::uint32_t colour);
  // Vertical strokes, one per device pixel column, from Top to Bottom in the surface's units;
  // the pen does not move.
  void StrokeColumns(std::span<const ColumnStroke> strokes, std::uint32_t colour);
  // How many device pixel columns the drawing has.
  int PixelColumns() const;
  // The box form: a rectangle outline with these opposite corners.
  void Box(QPointF corner1, QPointF corner2, std::uint32_t colour);
  // One dot in ForeColor; the pen moves there.
  void PSet(QPointF point);
  // Text with its top-left at the pen in ForeColor; the pen then goes to x = 0 of the next line.
  void Print(const QString& text);
  // The height of a line of text, in the surface's units.
  float TextHeight() const;

  const RectOverlay& Shape() const { return shape_; }
  void SetShape(const RectOverlay& shape);
  const LineOverlay& OverlayLine() const { return line_; }
  void SetOverlayLine(const LineOverlay& line);

  // Accepting file drops; a refused drag shows the "no drop" pointer.
  void SetFileDropsEnabled(bool enabled) { fileDropsEnabled_ = enabled; }

  // What the screen shows now: the drawing with the overlays on top, at pixel resolution.
  QImage Composed() const;
  // The drawing alone.
  const QImage& Drawing() const { return autoRedraw_ ? backing_ : scratch_; }

  QPointF ToPixels(QPointF user) const;
  QPointF ToUser(QPointF pixels) const;

 signals:
  void MousePressed(Qt::MouseButton button, Qt::MouseButtons buttons, float x, float y);
  void MouseMoved(Qt::MouseButtons buttons, float x, float y);
  void MouseReleased(Qt::MouseButton button, float x, float y);
  void Dropped(const QMimeData* data);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QImage& Target();
  // The widget pixels the overlay line covers, empty while it is hidden.
  QRect OverlayLineArea() const;
  void PaintOverlays(QPainter& painter) const;
  // A solid polyline with many points per pixel column, drawn as one run of rows a column.
  static void FillColumnSpans(QImage& target, const QPolygonF& polyline, std::uint32_t colour);
  void FitImagesToSize();
  QSize DeviceSize() const;
  void DrawSegment(QPointF from, QPointF to, std::uint32_t colour);
  float UnitsPerPixelY() const;

  float scaleWidth_ = 1;
  float scaleHeight_ = 1;
  float scaleLeft_ = 0;
  float currentX_ = 0;
  float currentY_ = 0;
  std::uint32_t foreColor_ = 0;
  bool hasBackColour_ = false;
  std::uint32_t backColour_ = 0;
  DrawStyle drawStyle_ = DrawStyle::Solid;
  bool autoRedraw_ = true;
  bool fileDropsEnabled_ = false;
  QImage backing_;
  QImage scratch_;
  RectOverlay shape_{0, 0, 0, 0, 0, false};
  LineOverlay line_{0, 0, 0, 0, 0, false};
};

}  // namespace tapirex::platform
