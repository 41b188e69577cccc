#include "ui/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QUrl>

#include "conditioning/smoothing_filter.h"
#include "platform/colour.h"
#include "platform/prompts.h"
#include "ui/control_factory.h"
#include "ui/convert_session.h"
#include "ui/decimal_separator.h"
#include "ui/form18.h"
#include "ui/form2.h"
#include "ui/layout_twips.h"
#include "ui/scan_controller.h"
#include "view/readout_text.h"
#include "view/view_navigation.h"
#include "view/waveform_envelope.h"
#include "view/waveform_trace.h"

namespace tapirex::ui {
namespace {

using namespace form1_layout;

constexpr std::uint32_t kSelectionFill = 0x8080FF;  // light red, shown by exclusive-or
constexpr float kBottomLabelY = 230;
constexpr int kDialogGapPixels = 8;

QScrollBar* MakeScrollBar(QWidget* parent, const char* name, const TwipsRect& place,
                          Qt::Orientation orientation, int min, int max) {
  QScrollBar* bar = MakeControl<QScrollBar>(parent, name, place);
  bar->setOrientation(orientation);
  bar->setRange(min, max);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setValue(0);
  // Change only when the value is set, Scroll (sliderMoved) while the thumb is dragged.
  bar->setTracking(false);
  return bar;
}

// A plot surface's first scale: one unit per twip of its inner width.
void ScaleInTwips(platform::PlotSurface& surface) {
  surface.SetScaleWidth(static_cast<float>(platform::PixelsToTwipsX(surface.contentsRect().width())));
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

Form1::Form1(state::Module1& module) : module_(module) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tapirex(MZ-700/2000) Ver 1.05"));
  UseDesignFont(*this);
  resize(platform::ClientPixelsForOuterTwips(kOuterWidth + kScanButtonRoom, kOuterHeight));
  BuildControls();
  session_ = std::make_unique<ConvertSession>(module_, *ui_.Picture1, *this);
  scan_ = std::make_unique<ScanController>(*this, module_, *session_);
  ConnectHandlers();
  // Form1 sees every key of its window before the focused control does.
  qApp->installEventFilter(this);
}

Form1::~Form1() {
  qApp->removeEventFilter(this);
  // The Amplifier dialog has no owner, so nothing else would delete one still open.
  delete amplifier_.data();
}

void Form1::BuildControls() {
  ui_.Label2 = MakeControl<QLabel>(this, "Label2", kLabel2);
  ui_.Label1 = MakeControl<QLabel>(this, "Label1", kLabel1);
  ui_.Command4[0] = MakeButton(this, "Command4_0", kZoom, QStringLiteral("Zoom"));
  ui_.Command4[1] = MakeButton(this, "Command4_1", kFit, QStringLiteral("Fit"));
  ui_.Command2 = MakeButton(this, "Command2", kFilter, QStringLiteral("Filter"));
  ui_.Command3 = MakeButton(this, "Command3", kAmplifier, QStringLiteral("Amplifier"));
  ui_.Command1 = MakeButton(this, "Command1", kConvert, QStringLiteral("Convert"));

  ui_.Picture2 = MakeControl<platform::PlotSurface>(this, "Picture2", kPicture2);
  ui_.Picture2->SetBackColor(platform::kBlack);
  ui_.Picture2->SetScaleHeight(1);
  ScaleInTwips(*ui_.Picture2);

  ui_.VScroll1 =
      MakeScrollBar(this, "VScroll1", kVScroll1, Qt::Vertical, view::kZoomLevelMin, view::kZoomLevelMax);

  ui_.Picture1 = MakeControl<platform::PlotSurface>(this, "Picture1", kPicture1);
  ui_.Picture1->SetScaleHeight(view::kPlotHeight);
  ScaleInTwips(*ui_.Picture1);
  ui_.Picture1->SetFileDropsEnabled(true);
  ui_.Picture1->SetShape({view::kDesignSelection.Left, 0, view::kDesignSelection.Width, view::kPlotHeight,
                          kSelectionFill, true});
  // The decoder's cursor line, hidden until a run shows it.
  ui_.Picture1->SetOverlayLine(
      {kCursorDesignX, 0, kCursorDesignX, view::kPlotHeight, platform::kBlack, false});

  ui_.HScroll1 = MakeScrollBar(this, "HScroll1", kHScroll1, Qt::Horizontal, 0, view::kScrollRange);
}

void Form1::ConnectHandlers() {
  connect(ui_.Command4[0], &QPushButton::clicked, this, &Form1::ZoomToSelection);
  connect(ui_.Command4[1], &QPushButton::clicked, this, &Form1::Fit);
  connect(ui_.Command2, &QPushButton::clicked, this, &Form1::Filter);
  connect(ui_.Command3, &QPushButton::clicked, this, &Form1::ShowAmplifier);
  connect(ui_.Command1, &QPushButton::clicked, this, [this] { session_->ShowDialog(); });

  connect(ui_.Picture1, &platform::PlotSurface::MousePressed, this,
          [this](Qt::MouseButton, Qt::MouseButtons, float x, float) { PressOnView(x); });
  connect(ui_.Picture1, &platform::PlotSurface::MouseMoved, this,
          [this](Qt::MouseButtons buttons, float x, float) { MoveOverView(buttons, x); });
  connect(ui_.Picture1, &platform::PlotSurface::Dropped, this, &Form1::DropOnView);
  connect(ui_.Picture2, &platform::PlotSurface::MousePressed, this,
          [this](Qt::MouseButton, Qt::MouseButtons, float x, float) { PressOnOverview(x); });
  connect(ui_.Picture2, &platform::PlotSurface::MouseMoved, this,
          [this](Qt::MouseButtons, float x, float) { MoveOverOverview(x); });
  connect(ui_.Picture2, &platform::PlotSurface::MouseReleased, this,
          [this](Qt::MouseButton, float, float) { ReleaseOverview(); });

  connect(ui_.HScroll1, &QScrollBar::sliderMoved, this, &Form1::ScrollThumb);
  connect(ui_.HScroll1, &QScrollBar::valueChanged, this, &Form1::ScrollChanged);
  connect(ui_.VScroll1, &QScrollBar::valueChanged, this, &Form1::ZoomLevelChanged);

  // A new recording under a running decoder would be decoded with the old window and
  // written under the new name, so loading waits until the run has ended.
  connect(session_.get(), &ConvertSession::RunningChanged, this,
          [this](bool running) { ui_.Picture1->SetFileDropsEnabled(!running); });

  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, &Form1::ChooseRecording);
}

void Form1::DRAW() {
  platform::PlotSurface& view = *ui_.Picture1;
  view.Cls();
  const float width = view.ScaleWidth();
  view.SetDrawStyle(platform::DrawStyle::Dotted);
  view.Line({width, view::kCentreLevel}, {view.ScaleLeft(), view::kCentreLevel}, platform::kBlue);
  view.SetDrawStyle(platform::DrawStyle::Solid);

  // Where a pixel column holds several samples, picking one of them would show a signal that
  // is not there: such columns show their lowest to highest sample instead.
  const int columns = view.PixelColumns();
  if (view::SamplesPerColumn(width, columns) > 1) {
    const auto envelope = view::WaveformEnvelope(module_.WaveData, SampleRanges(), module_.SampleCount,
                                                 module_.ViewOffset, width, columns);
    std::vector<platform::ColumnStroke> strokes;
    strokes.reserve(envelope.size());
    for (const view::EnvelopeColumn& column : envelope)
      strokes.push_back({column.Column, column.Top, column.Bottom});
    view.StrokeColumns(strokes, platform::kBlack);
  } else {
    const auto trace = view::WaveformTrace(module_.WaveData, module_.SampleCount, module_.ViewOffset, width);
    std::vector<QPointF> points;
    points.reserve(trace.size());
    for (const view::TracePoint& point : trace) points.emplace_back(point.X, point.Y);
    view.LineThrough(points, platform::kBlack);
  }

  view.SetForeColor(platform::kBlue);
  view.SetCurrentX(0);
  view.SetCurrentY(0);
  view.Print(QStringLiteral(" 255"));
  view.SetCurrentY(kBottomLabelY);
  view.Print(QStringLiteral(" 0"));

  platform::PlotSurface& overview = *ui_.Picture2;
  overview.Cls();
  overview.Box({module_.ViewOffset, 0}, {module_.ViewOffset + view.ScaleWidth(), 1}, platform::kRed);
}

const view::SampleRangeIndex& Form1::SampleRanges() {
  const std::vector<std::uint8_t>& wave = module_.WaveData;
  if (rangesStale_ || rangesGeneration_ != module_.RecordingGeneration || rangesData_ != wave.data() ||
      rangesSize_ != wave.size()) {
    sampleRanges_.Build(wave);
    rangesStale_ = false;
    rangesGeneration_ = module_.RecordingGeneration;
    rangesData_ = wave.data();
    rangesSize_ = wave.size();
  }
  return sampleRanges_;
}

void Form1::SamplesChanged() {
  rangesStale_ = true;
  DRAW();
}

Form2* Form1::AmplifierDialog() const { return amplifier_; }

const platform::RectOverlay& Form1::Selection() const { return ui_.Picture1->Shape(); }

void Form1::SetViewWidth(float width) {
  platform::PlotSurface& view = *ui_.Picture1;
  const float oldWidth = view.ScaleWidth();
  // The selection and the cursor keep their place on the screen.
  platform::RectOverlay shape = view.Shape();
  shape.Left = view::ReexpressForWidth(shape.Left, oldWidth, width);
  shape.Width = view::ReexpressForWidth(shape.Width, oldWidth, width);
  view.SetShape(shape);
  platform::LineOverlay cursor = view.OverlayLine();
  cursor.X1 = view::ReexpressForWidth(cursor.X1, oldWidth, width);
  cursor.X2 = view::ReexpressForWidth(cursor.X2, oldWidth, width);
  view.SetOverlayLine(cursor);
  view.SetScaleWidth(width);
}

void Form1::ShowAndSelect(view::ViewWindow window, double start, double end) {
  module_.ViewOffset = window.Offset;
  SetViewWidth(window.Width);
  platform::RectOverlay shape = ui_.Picture1->Shape();
  shape.Left = static_cast<float>(start - window.Offset);
  shape.Width = static_cast<float>(end - start);
  ui_.Picture1->SetShape(shape);
  ui_.Label1->setText(QString::fromStdString(
      view::SelectionText(module_.ViewOffset, {shape.Left, shape.Width}, DecimalSeparator())));
  DRAW();
}

void Form1::SetViewWidths(float widthSamples) {
  ui_.Picture2->SetScaleWidth(widthSamples);
  SetViewWidth(widthSamples);
}

bool Form1::MztMode() const { return session_->MztMode(); }

void Form1::SetPassButtons(bool infoEnabled, bool bodyEnabled) {
  session_->SetPassButtons(infoEnabled, bodyEnabled);
}

void Form1::Intake(const std::vector<std::string>* fileList) {
  const common::Status loaded = intake::HandleDrop(module_, fileList, *this);
  if (!loaded) platform::ShowMessageBox(this, QString::fromStdString(loaded.Failure().Message));
}

void Form1::DropOnView(const QMimeData* data) {
  std::vector<std::string> files;
  if (data && data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files.push_back(LocalPath(url.toLocalFile()));
  }
  // During a scan the recording must stay as it is: the drop waits its turn.
  if (!files.empty() && scan_->TakeRecording(files.front())) return;
  Intake(files.empty() ? nullptr : &files);
}

void Form1::OpenRecording(const QString& path) {
  if (session_->Running()) return;
  const std::vector<std::string> files{LocalPath(path)};
  if (scan_->TakeRecording(files.front())) return;
  Intake(&files);
}

void Form1::ChooseRecording() {
  if (session_->Running()) return;
  const QString path = platform::CurrentPrompts().OpenFileName(
      this, QStringLiteral("Open recording"), QStringLiteral("WAV recordings (*.wav *.WAV);;All files (*)"));
  if (!path.isEmpty()) OpenRecording(path);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    return HandleKeyDown(key->key(), key->modifiers());
  }
  return QWidget::eventFilter(watched, event);
}

bool Form1::HandleKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const bool anyModifier =
      (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::NoModifier;
  bool consumed = false;
  if (key == Qt::Key_Escape && session_->Running()) {
    session_->Stop();
    return true;
  }
  if (key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
    const auto direction = key == Qt::Key_PageDown ? view::PageDirection::Forward : view::PageDirection::Back;
    module_.ViewOffset = view::PagedOffset({module_.ViewOffset, ui_.Picture1->ScaleWidth()}, direction,
                                           anyModifier, module_.SampleCount);
    consumed = true;
  }
  DRAW();
  return consumed;
}

void Form1::PressOnView(float x) {
  platform::RectOverlay shape = ui_.Picture1->Shape();
  shape.Left = x;
  shape.Top = 0;
  // The control's outer height in twips: far more than the 255 units, so the rectangle
  // reaches past the bottom edge.
  shape.Height = static_cast<float>(platform::PixelsToTwipsY(ui_.Picture1->height()));
  ui_.Picture1->SetShape(shape);
}

void Form1::MoveOverView(Qt::MouseButtons buttons, float x) {
  platform::RectOverlay shape = ui_.Picture1->Shape();
  if (buttons != Qt::NoButton) {
    shape.Width = view::DraggedSelectionWidth(shape.Left, x);
    ui_.Picture1->SetShape(shape);
  }
  const char separator = DecimalSeparator();
  ui_.Label2->setText(QString::fromStdString(view::PositionText(module_.ViewOffset, x, separator)));
  ui_.Label1->setText(
      QString::fromStdString(view::SelectionText(module_.ViewOffset, {shape.Left, shape.Width}, separator)));
}

void Form1::PressOnOverview(float x) {
  ui_.Picture1->Cls();
  ui_.Picture1->SetAutoRedraw(false);
  overviewDrag_ = view::OverviewPressPosition(x);
}

void Form1::MoveOverOverview(float x) {
  if (const auto offset = view::OverviewDragOffset(overviewDrag_, x)) {
    module_.ViewOffset = *offset;
    DRAW();
  }
}

void Form1::ReleaseOverview() {
  ui_.Picture1->SetAutoRedraw(true);
  DRAW();
  overviewDrag_ = 0;
}

void Form1::ScrollThumb(int value) {
  ui_.Picture1->Cls();
  ui_.Picture1->SetAutoRedraw(false);
  module_.ViewOffset = view::ScrolledOffset(value, ui_.Picture1->ScaleWidth());
  DRAW();
}

void Form1::ScrollChanged(int value) {
  ui_.Picture1->SetAutoRedraw(true);
  module_.ViewOffset = view::ScrolledOffset(value, ui_.Picture1->ScaleWidth());
  DRAW();
}

void Form1::ZoomLevelChanged(int level) {
  SetViewWidth(view::ZoomLevelWidth(level));
  DRAW();
}

void Form1::ZoomToSelection() {
  const platform::RectOverlay& shape = Selection();
  const view::ViewWindow zoomed =
      view::ZoomToSelection({module_.ViewOffset, ui_.Picture1->ScaleWidth()}, {shape.Left, shape.Width});
  module_.ViewOffset = zoomed.Offset;
  SetViewWidth(zoomed.Width);
  DRAW();
}

void Form1::Fit() {
  const view::ViewWindow fitted =
      view::Fit({module_.ViewOffset, ui_.Picture1->ScaleWidth()}, module_.SampleCount);
  module_.ViewOffset = fitted.Offset;
  SetViewWidth(fitted.Width);
  DRAW();
}

void Form1::Filter() {
  const platform::RectOverlay& shape = Selection();
  if (conditioning::SmoothSelection(module_, shape.Left, shape.Width)) SamplesChanged();
}

void Form1::ShowAmplifier() {
  if (!amplifier_) {
    amplifier_ = new Form2(*this, module_);
    // Below the main window's right end, clear of the Convert dialog.
    const QRect frame = frameGeometry();
    amplifier_->move(frame.right() - amplifier_->width(), frame.bottom() + kDialogGapPixels);
  }
  amplifier_->show();
  amplifier_->raise();
  amplifier_->activateWindow();
}

void Form1::LayOut() {
  if (windowState() & Qt::WindowMinimized) return;
  const double outerWidth = platform::OuterWidthTwips(*this);
  // The programs panel, once shown, has the bottom of the window to itself.
  const double outerHeight = platform::OuterHeightTwips(*this) - scan_->ReservedHeightTwips();
  QRect view = ui_.Picture1->geometry();
  QRect position = ui_.HScroll1->geometry();
  QRect zoom = ui_.VScroll1->geometry();
  // A dimension that would come out at a twip or less keeps its last size.
  if (const double width = outerWidth - kViewWidthMargin; width > 1) {
    view.setWidth(platform::TwipsToPixelsX(width));
    position.setWidth(view.width());
  }
  if (const double height = outerHeight - kViewHeightMargin; height > 1) {
    view.setHeight(platform::TwipsToPixelsY(height));
    zoom.setHeight(view.height());
  }
  if (const double top = outerHeight - kScrollTopMargin; top > 1)
    position.moveTop(platform::TwipsToPixelsY(top));
  ui_.Picture1->setGeometry(view);
  ui_.HScroll1->setGeometry(position);
  ui_.VScroll1->setGeometry(zoom);

  ui_.Picture1->SetScaleHeight(view::kPlotHeight);
  platform::RectOverlay shape = ui_.Picture1->Shape();
  shape.Height = view::kPlotHeight;
  ui_.Picture1->SetShape(shape);
  QRect overview = ui_.Picture2->geometry();
  overview.setWidth(view.width());
  ui_.Picture2->setGeometry(overview);
  scan_->PlacePanel();
  DRAW();
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void Form1::closeEvent(QCloseEvent* event) {
  session_->Shutdown();
  if (amplifier_) amplifier_->close();
  event->accept();
}

}  // namespace tapirex::ui
