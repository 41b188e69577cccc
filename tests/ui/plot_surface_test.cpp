// The plot surface: its fast path for dense traces paints what a stroked polyline would, and
// a moving overlay line repaints only the columns it touches.

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QtTest>
#include <cmath>

#include "platform/column_spans.h"
#include "platform/plot_surface.h"

namespace tapirex::platform::test {

// Collects the region of every paint of the widget it watches.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QRegion& painted) : painted_(painted) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted_ += static_cast<QPaintEvent*>(event)->region();
    return false;
  }

 private:
  QRegion& painted_;
};

int CountBlack(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == 0;
  return count;
}

class PlotSurfaceTest : public QObject {
  Q_OBJECT

 private slots:
  void SpansCoverTheRowsEachSegmentCrosses() {
    // Down from row 2 to row 8 across column 0, then up to row 4 at the start of column 2.
    const QPointF polyline[] = {{0.5, 2.5}, {1.0, 8.5}, {2.0, 4.5}};
    const auto spans = ColumnSpansOf(polyline, 4, 10);
    QCOMPARE(spans[0].Top, 2);
    QCOMPARE(spans[0].Bottom, 8);
    QCOMPARE(spans[1].Top, 4);
    QCOMPARE(spans[1].Bottom, 8);
    QCOMPARE(spans[2].Top, 4);
    QCOMPARE(spans[2].Bottom, 4);
    QVERIFY(spans[3].Top > spans[3].Bottom);  // nothing there
  }

  void SpansStayInsideTheSurface() {
    const QPointF polyline[] = {{-5, -40}, {3, 400}, {90, 5}, {NAN, 1}, {2, 2}};
    for (const ColumnSpan& span : ColumnSpansOf(polyline, 6, 10)) {
      if (span.Top > span.Bottom) continue;
      QVERIFY(span.Top >= 0 && span.Bottom <= 9);
    }
  }

  void DenseTraceCoversThePixelsOfAStrokedPolyline() {
    // A zig-zag with many points per column, as a wide view of a tape signal draws.
    QPolygonF polyline;
    for (int i = 0; i < 2000; ++i) polyline << QPointF(i * 100.0 / 2000, 20 + 15 * std::sin(i * 1.3));
    QImage stroked(100, 40, QImage::Format_RGB32);
    stroked.fill(Qt::white);
    QPainter painter(&stroked);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawPolyline(polyline);
    painter.end();

    const auto spans = ColumnSpansOf(std::span(polyline.constData(), 2000), 100, 40);
    int missed = 0;
    for (int x = 0; x < 100; ++x) {
      for (int y = 0; y < 40; ++y) {
        const bool inSpan = y >= spans[x].Top && y <= spans[x].Bottom;
        if (stroked.pixel(x, y) == qRgb(0, 0, 0) && !inSpan) ++missed;
      }
    }
    // The stroker may round a segment end into the neighbouring pixel, rarely.
    QVERIFY2(missed <= 4, qPrintable(QString::number(missed)));
  }

  void DrawingKeepsTheScreensPixelRatio() {
    PlotSurface surface;
    surface.resize(300, 100);
    surface.SetScaleWidth(300);
    surface.SetScaleHeight(255);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    // Run a second time under QT_SCALE_FACTOR=2 (see CMakeLists.txt).
    const qreal ratio = qEnvironmentVariableIntValue("QT_SCALE_FACTOR") == 2 ? 2 : 1;
    QCOMPARE(surface.devicePixelRatioF(), ratio);
    surface.Line({0, 0}, {300, 255}, 0);
    QCOMPARE(surface.Drawing().size(), surface.contentsRect().size() * ratio);
    QCOMPARE(surface.PixelColumns(), qRound(surface.contentsRect().width() * ratio));
    // A one-pixel line is one device pixel wide: one black pixel per device column.
    const int black = CountBlack(surface.Drawing());
    QVERIFY2(black <= surface.Drawing().width() + 4, qPrintable(QString::number(black)));
    QCOMPARE(surface.grab().toImage().size(), surface.size() * ratio);
  }

  void MovingTheOverlayLineRepaintsOnlyTheColumnsItLeavesAndEnters() {
    PlotSurface surface;
    surface.resize(800, 200);
    surface.SetScaleWidth(800);
    surface.SetScaleHeight(255);
    surface.SetOverlayLine({100, 0, 100, 255, 0, true});
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QRegion painted;
    PaintRecorder recorder(painted);
    surface.installEventFilter(&recorder);
    QCoreApplication::processEvents();
    painted = QRegion();  // only what the move asks for from here on
    surface.SetOverlayLine({600, 0, 600, 255, 0, true});
    QTRY_VERIFY(!painted.isEmpty());
    const QRect whole = surface.contentsRect();
    for (const QRect& part : painted) QVERIFY2(part.width() <= 6, qPrintable(QString::number(part.width())));
    QVERIFY(painted.contains(
        QPoint(surface.ToPixels({100, 0}).toPoint().x() + whole.left(), whole.center().y())));
    QVERIFY(painted.contains(
        QPoint(surface.ToPixels({600, 0}).toPoint().x() + whole.left(), whole.center().y())));
    QVERIFY(!painted.contains(whole.center() + QPoint(-50, 0)));

    // What the widget paints is the drawing with the overlays, as composed for the tests.
    surface.SetShape({300, 0, 100, 255, 0x8080FF, true});
    surface.Line({0, 10}, {800, 200}, 0);
    const QImage screen = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = surface.devicePixelRatioF();
    QCOMPARE(screen.copy(QRect(whole.topLeft() * ratio, whole.size() * ratio)), surface.Composed());
  }
};

}  // namespace tapirex::platform::test

QTEST_MAIN(tapirex::platform::test::PlotSurfaceTest)
#include "plot_surface_test.moc"
