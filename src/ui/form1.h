#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/drop_handler.h"
#include "platform/plot_surface.h"
#include "state/module1.h"
#include "ui/results_log.h"
#include "view/view_navigation.h"
#include "view/waveform_envelope.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QMimeData;
class QPushButton;
class QScrollBar;
class QSplitter;

namespace tapirex::ui {

class ConvertSession;
class Form2;
class ScanController;
class SelectionPlayer;

// The main window's controls under their designer names.
struct Form1Controls {
  QLabel* Label2 = nullptr;                   // pointer read-out
  QLabel* Label1 = nullptr;                   // selection read-out
  std::array<QPushButton*, 2> Command4{};     // "Zoom", "Fit"
  QPushButton* Command2 = nullptr;            // "Filter"
  QPushButton* Command3 = nullptr;            // "Amplifier"
  QPushButton* Command1 = nullptr;            // "Convert"
  platform::PlotSurface* Picture2 = nullptr;  // overview bar
  QScrollBar* VScroll1 = nullptr;             // zoom bar
  platform::PlotSurface* Picture1 = nullptr;  // waveform view, with Shape1 and Line1
  QScrollBar* HScroll1 = nullptr;             // position bar
};

// The main window: the waveform view with its overview bar, navigation and selection, the
// buttons of the conditioning tools and the Convert dialog. Closing it ends the program.
class Form1 final : public QWidget, public intake::DropTarget {
  Q_OBJECT

 signals:
  // Another recording (or the same one again) was loaded in place of the one shown.
  void RecordingLoaded();

 public:
  explicit Form1(state::Module1& module);
  ~Form1() override;

  const Form1Controls& Ui() const { return ui_; }
  // The area that holds the designed controls, between the menu bar and the lower lines.
  QWidget& Client() const;
  QLabel& HeaderLine() const { return *headerLine_; }
  QStatusBar& StatusBar() const { return *statusBar_; }
  QMenuBar& MenuBar() const { return *menuBar_; }
  ConvertSession& Session() { return *session_; }
  ScanController& Scan() { return *scan_; }
  ResultsLog& Log() const { return *log_; }
  // Listen > Play Selection, or Space: plays the selection (the view when nothing is
  // selected) with a cursor following it; again to stop.
  void PlayOrStop();
  QAction& PlayAction() const { return *playAction_; }
  SelectionPlayer& Player() const { return *player_; }
  // Puts `text` in the status line, with a tooltip holding all of it, and in the log.
  void Report(ResultKind kind, const QString& text);
  // The status line alone, for what is no result (a selection made).
  void ShowStatus(const QString& text);
  Form2* AmplifierDialog() const;

  // Shows `panel` below the designed controls, the two divided by a splitter: the window
  // grows by `heightPixels` where the screen has room, else the panel takes that room from
  // the waveform view.
  void ShowPanel(QWidget& panel, int heightPixels);
  QSplitter& Splitter() const { return *splitter_; }

  // Repaints the waveform view and the overview bar from the recording state.
  void DRAW();
  // The samples were changed in place (filter, amplifier, undo): redraws from them.
  void SamplesChanged();
  // Keeps WaveData[first..last] as they are now for Undo (Ctrl+Z), before `what` changes
  // them; Redo (Ctrl+Shift+Z) brings the change back. Up to kUndoSteps steps or
  // kUndoBytes of samples are kept, the oldest dropped first.
  void RememberSamples(std::int64_t first, std::int64_t last, const QString& what);
  static constexpr std::size_t kUndoSteps = 100;
  static constexpr std::size_t kUndoBytes = std::size_t{256} << 20;

  // The selection rectangle Shape1, in the view's units.
  const platform::RectOverlay& Selection() const;

  // Shows `window` and puts the selection over sample positions `start` to `end`.
  void ShowAndSelect(view::ViewWindow window, double start, double end);
  // Shows `window`; the selection and the cursor stay on the samples they are over.
  void ShowWindow(view::ViewWindow window);

  // Loads a recording as a drop of that one file would. Ignored while a decoder run is under way.
  void OpenRecording(const QString& path);
  // Loads `path` now, as a drop of that one file does, failures shown as a drop shows them;
  // true when the recording was replaced.
  bool LoadRecording(const std::string& path);
  // The file the recording shown was loaded from; empty before the first load.
  const std::string& RecordingPath() const { return recordingPath_; }

  // DropTarget.
  void SetViewWidths(float widthSamples) override;
  void Redraw() override { DRAW(); }
  void Warn(const std::string& message) override;
  bool MztMode() const override;
  void SetPassButtons(bool infoEnabled, bool bodyEnabled) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BuildLowerLines();
  void ArrangeWindow();
  // Where the window was and how it was divided when it last closed.
  void RestoreGeometry();
  void SaveGeometry() const;
  void FillRecentMenu();
  QStringList RecentFiles() const;
  void RememberRecent(const QString& path);
  void ShowAbout();
  void Undo();
  void Redo();
  void ForgetUndo();
  void ShowUndoState();
  void ConnectHandlers();
  void LayOut();
  bool HandleKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void SetViewWidth(float width);
  void Intake(const std::vector<std::string>* fileList);
  void DropOnView(const QMimeData* data);
  void ChooseRecording();
  void PressOnView(float x);
  void MoveOverView(Qt::MouseButtons buttons, float x);
  void PressOnOverview(float x);
  void MoveOverOverview(float x);
  void ReleaseOverview();
  void ScrollThumb(int value);
  void ScrollChanged(int value);
  void ZoomLevelChanged(int level);
  void ZoomToSelection();
  void Fit();
  void Filter();
  void ShowAmplifier();
  // The sample ranges of the recording for the wide views, rebuilt when the samples change.
  const view::SampleRangeIndex& SampleRanges();

  state::Module1& module_;
  Form1Controls ui_;
  QWidget* client_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QAction* undoAction_ = nullptr;
  QAction* redoAction_ = nullptr;
  QAction* playAction_ = nullptr;
  SelectionPlayer* player_ = nullptr;
  QLabel* headerLine_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  ResultsLog* log_ = nullptr;
  // What the intake warned about while loading, shown with the "Loaded" line.
  std::vector<std::string> loadWarnings_;
  std::string recordingPath_;
  std::unique_ptr<ConvertSession> session_;
  std::unique_ptr<ScanController> scan_;
  QPointer<Form2> amplifier_;
  // 0 while no button is held on the overview bar; else the press position, rounded.
  std::int32_t overviewDrag_ = 0;
  // What a filter or amplifier changed: the samples as they were before, and after once
  // undone.
  struct UndoStep {
    QString What;
    std::int64_t First = 0;
    std::vector<std::uint8_t> Before;
    std::vector<std::uint8_t> After;
    std::uint64_t Generation = 0;
  };
  std::deque<UndoStep> undo_;
  std::vector<UndoStep> redo_;
  view::SampleRangeIndex sampleRanges_;
  bool rangesStale_ = true;
  std::uint64_t rangesGeneration_ = 0;
  const std::uint8_t* rangesData_ = nullptr;
  std::size_t rangesSize_ = 0;
};

}  // namespace tapirex::ui
