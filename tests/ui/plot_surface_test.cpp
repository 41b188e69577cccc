// The plot surface's fast path for dense traces must paint what a stroked polyline would.

#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>

#include "platform/column_spans.h"

namespace tapirex::platform::test {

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
};

}  // namespace tapirex::platform::test

QTEST_MAIN(tapirex::platform::test::PlotSurfaceTest)
#include "plot_surface_test.moc"
