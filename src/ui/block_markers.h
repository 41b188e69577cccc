#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "view/marker_spans.h"

namespace tapirex::platform {
class PlotSurface;
}

namespace tapirex::ui {

// Coloured spans over a plot surface that show where each block's parts lie: leader, tape
// mark, data, second copy, damage in red, the current program picked out. Lies over the
// surface's drawing and lets every mouse event through to it.
class BlockMarkers final : public QWidget {
 public:
  enum class Look {
    Waveform,  // a strip along the bottom edge, damage and the current program tinted over the full height
    Overview,  // the lower half of the bar, the current program underlined
  };

  // `offset` gives the sample position at the surface's left edge each time it is drawn,
  // or nothing while the markers do not belong to the recording shown.
  BlockMarkers(platform::PlotSurface& surface, Look look, std::function<std::optional<double>()> offset);

  void SetMarkers(std::vector<view::Marker> markers);
  const std::vector<view::Marker>& Markers() const { return markers_; }
  void SetCurrentProgram(std::optional<int> program);
  std::optional<int> CurrentProgram() const { return current_; }

  // The colour a kind of span is drawn in.
  static QColor ColourOf(view::MarkerKind kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  platform::PlotSurface& surface_;
  Look look_;
  std::function<std::optional<double>()> offset_;
  std::vector<view::Marker> markers_;
  std::optional<int> current_;
};

}  // namespace tapirex::ui
