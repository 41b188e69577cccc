#include "ui/form1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "conditioning/smoothing_filter.h"
#include "intake/audio_extensions.h"
#include "platform/colour.h"
#include "platform/prompts.h"
#include "platform/screen_fit.h"
#include "ui/audio_file_filter.h"
#include "ui/control_factory.h"
#include "ui/convert_session.h"
#include "ui/decimal_separator.h"
#include "ui/form18.h"
#include "ui/form2.h"
#include "ui/last_folders.h"
#include "ui/layout_twips.h"
#include "ui/scan_controller.h"
#include "ui/selection_player.h"
#include "view/readout_text.h"
#include "view/view_navigation.h"
#include "view/waveform_envelope.h"
#include "view/waveform_trace.h"

namespace tapirex::ui {
namespace {

using namespace form1_layout;

constexpr std::uint32_t kSelectionFill = 0x8080FF;  // light red, shown by exclusive-or
constexpr float kBottomLabelY = 230;
// A selection narrower than this plays the whole view instead.
constexpr double kMinimumPlayedSamples = 10;
constexpr int kDialogGapPixels = 8;
constexpr int kRecentFiles = 8;
const QString kCaption = QStringLiteral("Tapirex(MZ-700/2000) Ver 1.05");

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

// Files as given, with each folder among them replaced by the audio files in it, by name.
std::vector<std::string> AudioFilesIn(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    const QString name = QFile::decodeName(QByteArray::fromStdString(path));
    if (!QFileInfo(name).isDir()) {
      files.push_back(path);
      continue;
    }
    const QFileInfoList entries = QDir(name).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
      const std::string file = LocalPath(entry.filePath());
      if (intake::HasAudioExtension(file)) files.push_back(file);
    }
  }
  return files;
}

}  // namespace

Form1::Form1(state::Module1& module) : module_(module) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(kCaption);
  UseDesignFont(*this);
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("Form1Client"));
  BuildControls();
  session_ = std::make_unique<ConvertSession>(module_, *ui_.Picture1, *this);
  log_ = new ResultsLog(this);
  scan_ = std::make_unique<ScanController>(*this, module_, *session_);
  BuildMenus();
  BuildLowerLines();
  ArrangeWindow();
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
  ui_.Label2 = MakeControl<QLabel>(client_, "Label2", kLabel2);
  ui_.Label1 = MakeControl<QLabel>(client_, "Label1", kLabel1);
  ui_.Command4[0] = MakeButton(client_, "Command4_0", kZoom, QStringLiteral("Zoom"));
  ui_.Command4[1] = MakeButton(client_, "Command4_1", kFit, QStringLiteral("Fit"));
  ui_.Command2 = MakeButton(client_, "Command2", kFilter, QStringLiteral("Filter"));
  ui_.Command3 = MakeButton(client_, "Command3", kAmplifier, QStringLiteral("Amplifier"));
  ui_.Command1 = MakeButton(client_, "Command1", kConvert, QStringLiteral("Convert"));

  ui_.Picture2 = MakeControl<platform::PlotSurface>(client_, "Picture2", kPicture2);
  ui_.Picture2->SetBackColor(platform::kBlack);
  ui_.Picture2->SetScaleHeight(1);
  ScaleInTwips(*ui_.Picture2);

  ui_.VScroll1 =
      MakeScrollBar(client_, "VScroll1", kVScroll1, Qt::Vertical, view::kZoomLevelMin, view::kZoomLevelMax);

  ui_.Picture1 = MakeControl<platform::PlotSurface>(client_, "Picture1", kPicture1);
  ui_.Picture1->SetScaleHeight(view::kPlotHeight);
  ScaleInTwips(*ui_.Picture1);
  ui_.Picture1->SetFileDropsEnabled(true);
  // A click on the waveform takes the keys, so that Space plays what was just selected.
  ui_.Picture1->setFocusPolicy(Qt::ClickFocus);
  ui_.Picture1->SetShape({view::kDesignSelection.Left, 0, view::kDesignSelection.Width, view::kPlotHeight,
                          kSelectionFill, true});
  // The decoder's cursor line, hidden until a run shows it.
  ui_.Picture1->SetOverlayLine(
      {kCursorDesignX, 0, kCursorDesignX, view::kPlotHeight, platform::kBlack, false});

  ui_.HScroll1 = MakeScrollBar(client_, "HScroll1", kHScroll1, Qt::Horizontal, 0, view::kScrollRange);
}

void Form1::BuildMenus() {
  menuBar_ = new QMenuBar(this);
  QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
  QAction* open = file->addAction(QStringLiteral("&Open…"), this, &Form1::ChooseRecording);
  open->setShortcut(QKeySequence::Open);
  recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
  connect(recentMenu_, &QMenu::aboutToShow, this, &Form1::FillRecentMenu);
  FillRecentMenu();
  file->addSeparator();
  QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
  quit->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar_->addMenu(QStringLiteral("&Edit"));
  undoAction_ = edit->addAction(QStringLiteral("&Undo"), this, &Form1::Undo);
  undoAction_->setShortcut(QKeySequence::Undo);
  redoAction_ = edit->addAction(QStringLiteral("&Redo"), this, &Form1::Redo);
  redoAction_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  ShowUndoState();

  scan_->AddTapeMenu(*menuBar_);
  player_ = new SelectionPlayer(this);
  QMenu* listen = menuBar_->addMenu(QStringLiteral("&Listen"));
  playAction_ = listen->addAction(QStringLiteral("&Play Selection\tSpace"), this, &Form1::PlayOrStop);
  if (const QString reason = player_->Unavailable(); !reason.isEmpty()) {
    playAction_->setEnabled(false);
    playAction_->setText(QStringLiteral("&Play Selection (%1)").arg(reason));
    playAction_->setToolTip(reason);
    playAction_->setStatusTip(reason);
  }
  listen->setToolTipsVisible(true);
  connect(player_, &SelectionPlayer::Position, this, [this](double position) {
    platform::PlotSurface& view = *ui_.Picture1;
    // The cursor stays in sight: the view pages on when it reaches the right edge.
    if (position < module_.ViewOffset || position > module_.ViewOffset + view.ScaleWidth())
      ShowWindow({static_cast<float>(position), view.ScaleWidth()});
    platform::LineOverlay line = view.OverlayLine();
    line.X1 = line.X2 = static_cast<float>(position - module_.ViewOffset);
    line.Y1 = 0;
    line.Y2 = view.ScaleHeight();
    line.Visible = true;
    view.SetOverlayLine(line);
  });
  connect(player_, &SelectionPlayer::Stopped, this, [this] {
    platform::LineOverlay line = ui_.Picture1->OverlayLine();
    line.Visible = false;
    ui_.Picture1->SetOverlayLine(line);
    playAction_->setText(QStringLiteral("&Play Selection\tSpace"));
  });
  QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
  help->addAction(QStringLiteral("&About Tapirex"), this, &Form1::ShowAbout);
  // Shortcuts work wherever the focus is in the window, menus open or not.
  addActions({open, quit, undoAction_, redoAction_});
}

void Form1::BuildLowerLines() {
  headerLine_ = new QLabel(this);
  headerLine_->setObjectName(QStringLiteral("HeaderLine"));
  headerLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  headerLine_->setContentsMargins(4, 2, 4, 2);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(true);
}

void Form1::ArrangeWindow() {
  // The designed controls keep their places in the client area; the menu bar sits above it
  // and the header and status lines below it, so that none of them covers a control.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);
  // The programs panel of a scan, once shown, comes below the controls, the splitter
  // between them.
  splitter_ = new QSplitter(Qt::Vertical, this);
  splitter_->setObjectName(QStringLiteral("Splitter"));
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(client_);
  splitter_->addWidget(&scan_->Panel());
  splitter_->setStretchFactor(0, 1);
  splitter_->setStretchFactor(1, 1);
  layout->addWidget(splitter_, 1);
  layout->addWidget(headerLine_);
  layout->addWidget(statusBar_);
  // Small enough for a small screen, large enough that every control stays in reach.
  client_->setMinimumSize(
      platform::ClientPixelsForOuterTwips(kOuterWidth + kScanButtonRoom, kMinimumOuterHeight));
  const QSize designed = platform::ClientPixelsForOuterTwips(kOuterWidth + kScanButtonRoom, kOuterHeight);
  resize(designed.width(), designed.height() + menuBar_->sizeHint().height() +
                               headerLine_->sizeHint().height() + statusBar_->sizeHint().height());
  RestoreGeometry();
}

void Form1::RestoreGeometry() {
  const QSettings settings;
  const QByteArray saved = settings.value(QStringLiteral("window/geometry")).toByteArray();
  if (saved.isEmpty() || !restoreGeometry(saved)) return;
  // A screen that has since gone, or shrunk: the window comes back whole on one that is there.
  if (!isMaximized()) setGeometry(platform::FitInside(geometry(), platform::AvailableArea(*this)));
}

void Form1::SaveGeometry() const {
  QSettings settings;
  settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
  if (scan_->Panel().isVisible())
    settings.setValue(QStringLiteral("window/splitter"), splitter_->saveState());
}

void Form1::ShowPanel(QWidget& panel, int heightPixels) {
  const int clientHeight = client_->height();
  panel.show();
  // A window divided before came back with the panel's room already in its height.
  const QByteArray divided = QSettings().value(QStringLiteral("window/splitter")).toByteArray();
  if (divided.isEmpty() && !isMaximized() && !isFullScreen()) {
    const QRect available = platform::AvailableArea(*this);
    const QSize frame = frameGeometry().size();
    const QSize grown = platform::GrownWithin(frame, heightPixels, available);
    resize(width(), height() + grown.height() - frame.height());
    const QRect placed = platform::FitInside(QRect(frameGeometry().topLeft(), grown), available);
    if (placed.topLeft() != frameGeometry().topLeft()) move(placed.topLeft());
  }
  if (divided.isEmpty() || !splitter_->restoreState(divided)) {
    const int total = splitter_->height();
    const int kept = std::min(clientHeight, std::max(client_->minimumHeight(), total - heightPixels));
    splitter_->setSizes({kept, std::max(1, total - kept)});
  }
}

QWidget& Form1::Client() const { return *client_; }

void Form1::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList recent = RecentFiles();
  for (const QString& path : recent)
    // Named with its folder: two tapes called "side a.wav" are told apart.
    recentMenu_
        ->addAction(
            QStringLiteral("%1  (%2)")
                .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
            this, [this, path] { OpenRecording(path); })
        ->setToolTip(path);
  recentMenu_->setEnabled(!recent.isEmpty());
}

QStringList Form1::RecentFiles() const {
  return QSettings().value(QStringLiteral("recentFiles")).toStringList();
}

void Form1::RememberRecent(const QString& path) {
  QStringList recent = RecentFiles();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kRecentFiles) recent.removeLast();
  QSettings().setValue(QStringLiteral("recentFiles"), recent);
  RememberFolder(kOpenFolder, QFileInfo(absolute).absolutePath());
  FillRecentMenu();
}

void Form1::ShowAbout() {
  platform::CurrentPrompts().Message(
      this, QStringLiteral("About Tapirex"),
      QStringLiteral(
          "Tapirex %1\n\nTurns recordings of MZ-700 and MZ-2000 cassette tapes into the bytes they carry.")
          .arg(QStringLiteral(TAPIREX_VERSION)));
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

  connect(session_.get(), &ConvertSession::Status, this,
          [this](const QString& text, ResultKind kind) { Report(kind, text); });
  connect(session_.get(), &ConvertSession::HeaderRead, headerLine_, &QLabel::setText);
}

void Form1::PlayOrStop() {
  if (player_->Playing()) {
    player_->Stop();
    return;
  }
  if (!playAction_->isEnabled()) {
    Report(ResultKind::Warning, player_->Unavailable());
    return;
  }
  // The decoder's cursor line is the player's too: one at a time.
  if (session_->Running()) return;
  const std::int64_t count = std::max(0, module_.SampleCount - state::kWavHeaderLength);
  const platform::RectOverlay& shape = Selection();
  double first = module_.ViewOffset + std::min(shape.Left, shape.Left + shape.Width);
  double last = first + std::abs(shape.Width);
  if (std::abs(shape.Width) < kMinimumPlayedSamples) {
    first = module_.ViewOffset;
    last = first + ui_.Picture1->ScaleWidth();
  }
  const auto from = static_cast<std::int64_t>(std::clamp(first, 0.0, static_cast<double>(count)));
  const auto to = static_cast<std::int64_t>(std::clamp(last, 0.0, static_cast<double>(count)));
  if (to <= from) return;
  QByteArray samples(reinterpret_cast<const char*>(module_.WaveData.data() + from),
                     static_cast<qsizetype>(to - from));
  player_->Play(std::move(samples), module_.SampleRate > 0 ? module_.SampleRate : 22050,
                static_cast<double>(from));
  playAction_->setText(QStringLiteral("&Stop Playing\tSpace"));
}

void Form1::Report(ResultKind kind, const QString& text) {
  ShowStatus(text);
  log_->Add(kind, text);
}

void Form1::ShowStatus(const QString& text) {
  statusBar_->showMessage(text);
  statusBar_->setToolTip(text);
}

void Form1::DRAW() {
  platform::PlotSurface& view = *ui_.Picture1;
  view.Cls();
  // The designed black and blue, but lighter where the theme's background is dark.
  const QColor back = view.BackColour();
  const std::uint32_t traceColour =
      platform::ToBgr(platform::Legible(platform::FromBgr(platform::kBlack), back, platform::kTextContrast));
  const std::uint32_t labelColour =
      platform::ToBgr(platform::Legible(platform::FromBgr(platform::kBlue), back, platform::kTextContrast));
  const float width = view.ScaleWidth();
  view.SetDrawStyle(platform::DrawStyle::Dotted);
  view.Line({width, view::kCentreLevel}, {view.ScaleLeft(), view::kCentreLevel}, labelColour);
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
    view.StrokeColumns(strokes, traceColour);
  } else {
    const auto trace = view::WaveformTrace(module_.WaveData, module_.SampleCount, module_.ViewOffset, width);
    std::vector<QPointF> points;
    points.reserve(trace.size());
    for (const view::TracePoint& point : trace) points.emplace_back(point.X, point.Y);
    view.LineThrough(points, traceColour);
  }

  view.SetForeColor(labelColour);
  view.SetCurrentX(0);
  view.SetCurrentY(0);
  view.Print(QStringLiteral(" 255"));
  // On a low view the label would run past the bottom edge: it keeps its whole height inside.
  view.SetCurrentY(std::min(kBottomLabelY, view.ScaleHeight() - view.TextHeight()));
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

void Form1::ShowWindow(view::ViewWindow window) {
  platform::PlotSurface& view = *ui_.Picture1;
  // The selection is measured from the view's left edge: it moves by as much as the edge.
  const double shift = static_cast<double>(module_.ViewOffset) - window.Offset;
  platform::RectOverlay shape = view.Shape();
  shape.Left = static_cast<float>(shape.Left + shift);
  view.SetShape(shape);
  platform::LineOverlay cursor = view.OverlayLine();
  cursor.X1 = static_cast<float>(cursor.X1 + shift);
  cursor.X2 = static_cast<float>(cursor.X2 + shift);
  view.SetOverlayLine(cursor);
  module_.ViewOffset = window.Offset;
  view.SetScaleWidth(window.Width);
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
  const std::uint64_t generation = module_.RecordingGeneration;
  loadWarnings_.clear();
  const common::Status loaded = intake::HandleDrop(module_, fileList, *this);
  if (!loaded) {
    platform::ShowMessageBox(this, QString::fromStdString(loaded.Failure().Message));
    return;
  }
  if (!fileList || module_.RecordingGeneration == generation) return;
  recordingPath_ = fileList->front();
  const QString path = QFile::decodeName(QByteArray::fromStdString(fileList->front()));
  setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - ") + kCaption);
  RememberRecent(path);
  ForgetUndo();
  headerLine_->clear();
  QString loadedText = QStringLiteral("Loaded %1").arg(QDir::toNativeSeparators(path));
  bool warned = !loadWarnings_.empty();
  for (const std::string& warning : loadWarnings_)
    loadedText += QStringLiteral("; ") + QString::fromStdString(warning);
  if (module_.SampleCount <= state::kWavHeaderLength) {
    loadedText += QStringLiteral("; it holds no samples");
    warned = true;
  }
  Report(warned ? ResultKind::Warning : ResultKind::Load, loadedText);
  emit RecordingLoaded();
}

bool Form1::LoadRecording(const std::string& path) {
  const std::uint64_t generation = module_.RecordingGeneration;
  const std::vector<std::string> files{path};
  Intake(&files);
  return module_.RecordingGeneration != generation;
}

void Form1::Warn(const std::string& message) { loadWarnings_.push_back(message); }

void Form1::DropOnView(const QMimeData* data) {
  std::vector<std::string> files;
  if (data && data->hasUrls()) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) files.push_back(LocalPath(url.toLocalFile()));
  }
  files = AudioFilesIn(files);
  // Several at once are scanned one after the other, as a drop on the panel is.
  if (files.size() > 1) {
    QStringList names;
    for (const std::string& file : files) names << QFile::decodeName(QByteArray::fromStdString(file));
    Report(ResultKind::Scan,
           QStringLiteral("Dropped %1 recordings on the waveform: each is loaded and scanned in "
                          "turn: %2")
               .arg(files.size())
               .arg(names.join(QStringLiteral(", "))));
    scan_->QueueRecordings(files);
    return;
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
  const QString path = platform::CurrentPrompts().OpenFileName(this, QStringLiteral("Open recording"),
                                                               AudioFileFilter(), LastFolder(kOpenFolder));
  if (!path.isEmpty()) OpenRecording(path);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    LayOut();
    return false;
  }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Space plays, unless it goes to a control that Space works itself (a focused button).
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier &&
        !(watched->inherits("QAbstractButton") || watched->inherits("QLineEdit") ||
          watched->inherits("QAbstractItemView") || watched->inherits("QPlainTextEdit") ||
          watched->inherits("QAbstractScrollArea"))) {
      PlayOrStop();
      return true;
    }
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

// Zoom and Fit keep the selection over the samples it was dragged over: it is what a row of
// the programs panel chose, and what Info and Body then decode.
void Form1::ZoomLevelChanged(int level) { ShowWindow({module_.ViewOffset, view::ZoomLevelWidth(level)}); }

void Form1::ZoomToSelection() {
  const platform::RectOverlay& shape = Selection();
  ShowWindow(
      view::ZoomToSelection({module_.ViewOffset, ui_.Picture1->ScaleWidth()}, {shape.Left, shape.Width}));
}

void Form1::Fit() {
  ShowWindow(view::Fit({module_.ViewOffset, ui_.Picture1->ScaleWidth()}, module_.SampleCount));
}

void Form1::Filter() {
  const platform::RectOverlay& shape = Selection();
  // The filter writes within the selection's samples; a sample each side covers the rounding.
  const double left = static_cast<double>(module_.ViewOffset) + shape.Left;
  const auto first = static_cast<std::int64_t>(std::floor(std::min(left, left + shape.Width))) - 1;
  const auto last = static_cast<std::int64_t>(std::ceil(std::max(left, left + shape.Width))) + 1;
  std::vector<UndoStep> redo = std::move(redo_);
  RememberSamples(first, last, QStringLiteral("Filter"));
  if (conditioning::SmoothSelection(module_, shape.Left, shape.Width)) {
    SamplesChanged();
  } else {
    // Nothing changed: what could be undone and redone before still can.
    undo_.pop_back();
    redo_ = std::move(redo);
    ShowUndoState();
  }
}

void Form1::RememberSamples(std::int64_t first, std::int64_t last, const QString& what) {
  const std::vector<std::uint8_t>& wave = module_.WaveData;
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, static_cast<std::int64_t>(wave.size()) - 1);
  UndoStep step;
  step.What = what;
  step.First = first;
  step.Generation = module_.RecordingGeneration;
  if (first <= last) step.Before.assign(wave.begin() + first, wave.begin() + last + 1);
  undo_.push_back(std::move(step));
  redo_.clear();
  std::size_t bytes = 0;
  for (const UndoStep& kept : undo_) bytes += kept.Before.size();
  while (undo_.size() > kUndoSteps || (undo_.size() > 1 && bytes > kUndoBytes)) {
    bytes -= undo_.front().Before.size();
    undo_.pop_front();
  }
  ShowUndoState();
}

namespace {

// Swaps the samples of `kept` into the recording at `first`, keeping what was there in
// `replaced`; false when they no longer fit, which leaves the recording as it is.
bool PutBack(std::vector<std::uint8_t>& wave, std::int64_t first, const std::vector<std::uint8_t>& kept,
             std::vector<std::uint8_t>& replaced) {
  if (first < 0 || first + static_cast<std::int64_t>(kept.size()) > static_cast<std::int64_t>(wave.size()))
    return false;
  replaced.assign(wave.begin() + first, wave.begin() + first + static_cast<std::int64_t>(kept.size()));
  std::copy(kept.begin(), kept.end(), wave.begin() + first);
  return true;
}

}  // namespace

void Form1::Undo() {
  // A scan reads the samples on its own thread: like the tools, undo waits until it ends.
  if (undo_.empty() || scan_->Busy()) return;
  UndoStep step = std::move(undo_.back());
  undo_.pop_back();
  // Samples of a recording that has since been replaced are not put back into another.
  if (step.Generation != module_.RecordingGeneration ||
      !PutBack(module_.WaveData, step.First, step.Before, step.After)) {
    ForgetUndo();
    return;
  }
  redo_.push_back(std::move(step));
  SamplesChanged();
  ShowUndoState();
}

void Form1::Redo() {
  if (redo_.empty() || scan_->Busy()) return;
  UndoStep step = std::move(redo_.back());
  redo_.pop_back();
  if (step.Generation != module_.RecordingGeneration ||
      !PutBack(module_.WaveData, step.First, step.After, step.Before)) {
    ForgetUndo();
    return;
  }
  undo_.push_back(std::move(step));
  SamplesChanged();
  ShowUndoState();
}

void Form1::ForgetUndo() {
  undo_.clear();
  redo_.clear();
  ShowUndoState();
}

void Form1::ShowUndoState() {
  undoAction_->setEnabled(!undo_.empty());
  undoAction_->setText(undo_.empty() ? QStringLiteral("&Undo")
                                     : QStringLiteral("&Undo %1").arg(undo_.back().What));
  redoAction_->setEnabled(!redo_.empty());
  redoAction_->setText(redo_.empty() ? QStringLiteral("&Redo")
                                     : QStringLiteral("&Redo %1").arg(redo_.back().What));
}

void Form1::ShowAmplifier() {
  if (!amplifier_) {
    amplifier_ = new Form2(*this, module_);
    // Below the main window's right end, clear of the Convert dialog, on the same screen.
    const QRect frame = frameGeometry();
    platform::PlaceOnScreenOf(
        *amplifier_, {frame.right() - amplifier_->width(), frame.bottom() + kDialogGapPixels}, *this);
  }
  amplifier_->show();
  amplifier_->raise();
  amplifier_->activateWindow();
}

void Form1::LayOut() {
  if (windowState() & Qt::WindowMinimized) return;
  const double outerWidth = platform::OuterWidthTwips(*client_);
  const double outerHeight = platform::OuterHeightTwips(*client_);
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
  DRAW();
}

void Form1::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  session_->Shutdown();
  if (amplifier_) amplifier_->close();
  event->accept();
}

}  // namespace tapirex::ui
