#include "ui/block_markers.h"

#include <QEvent>
#include <QPainter>

#include "platform/plot_surface.h"

namespace tapirex::ui {
namespace {

constexpr int kStripPixels = 8;
constexpr int kTintAlpha = 60;
constexpr double kMinimumPixels = 2;

}  // namespace

BlockMarkers::BlockMarkers(platform::PlotSurface& surface, Look look,
                           std::function<std::optional<double>()> offset)
    : QWidget(&surface), surface_(surface), look_(look), offset_(std::move(offset)) {
  setObjectName(look == Look::Waveform ? QStringLiteral("WaveformMarkers")
                                       : QStringLiteral("OverviewMarkers"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setGeometry(surface.contentsRect());
  surface.installEventFilter(this);
  show();
}

QColor BlockMarkers::ColourOf(view::MarkerKind kind) {
  switch (kind) {
    case view::MarkerKind::Leader: return {46, 160, 67};
    case view::MarkerKind::Mark: return {255, 140, 0};
    case view::MarkerKind::Data: return {30, 110, 230};
    case view::MarkerKind::SecondCopy: return {150, 80, 200};
    case view::MarkerKind::Damaged: return {230, 0, 0};
  }
  return Qt::gray;
}

void BlockMarkers::SetMarkers(std::vector<view::Marker> markers) {
  markers_ = std::move(markers);
  if (current_ && !view::ProgramExtent(markers_, *current_)) current_.reset();
  update();
}

void BlockMarkers::SetCurrentProgram(std::optional<int> program) {
  current_ = program;
  update();
}

bool BlockMarkers::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &surface_ && event->type() == QEvent::Resize) setGeometry(surface_.contentsRect());
  return QWidget::eventFilter(watched, event);
}

void BlockMarkers::paintEvent(QPaintEvent*) {
  const double width = surface_.ScaleWidth();
  const std::optional<double> shownOffset = offset_();
  if (markers_.empty() || !shownOffset || !(width > 0) || this->width() <= 0) return;
  const double pixelsPerUnit = this->width() / width;
  const double offset = *shownOffset;
  const auto toPixels = [&](float units) { return units * pixelsPerUnit; };
  QPainter painter(this);
  const int h = height();
  const bool waveform = look_ == Look::Waveform;
  const QRectF band = waveform ? QRectF(0, h - kStripPixels, this->width(), kStripPixels)
                               : QRectF(0, h / 2.0, this->width(), h - h / 2.0);

  if (current_) {
    if (const auto extent = view::ProgramExtent(markers_, *current_)) {
      const std::vector<view::Marker> whole = {{*extent, view::MarkerKind::Data, *current_, 0}};
      for (const view::MarkerRun& run :
           view::VisibleMarkers(whole, offset, width, kMinimumPixels / pixelsPerUnit)) {
        const QRectF area(toPixels(run.Left), 0, toPixels(run.Right) - toPixels(run.Left), h);
        if (waveform)
          painter.fillRect(area, QColor(255, 220, 0, kTintAlpha));
        else
          painter.fillRect(QRectF(area.left(), h - 2, area.width(), 2), Qt::white);
      }
    }
  }
  for (const view::MarkerRun& run :
       view::VisibleMarkers(markers_, offset, width, kMinimumPixels / pixelsPerUnit)) {
    const double left = toPixels(run.Left);
    const double right = toPixels(run.Right);
    QColor colour = ColourOf(run.Kind);
    if (current_ && run.Program != *current_ && run.Kind != view::MarkerKind::Damaged)
      colour = colour.darker(140);
    if (waveform && run.Kind == view::MarkerKind::Damaged) {
      QColor tint = colour;
      tint.setAlpha(kTintAlpha);
      painter.fillRect(QRectF(left, 0, right - left, h - kStripPixels), tint);
    }
    painter.fillRect(QRectF(left, band.top(), right - left, band.height() - (waveform || !current_ ? 0 : 2)),
                     colour);
  }
}

}  // namespace tapirex::ui
