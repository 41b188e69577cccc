#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recovery/scan.h"
#include "state/module1.h"
#include "ui/contents_pane.h"
#include "ui/results_log.h"
#include "ui/scan_panel.h"
#include "view/marker_spans.h"

class QMenuBar;
class QPushButton;
class QWidget;

namespace tapirex::ui {

class BlockMarkers;
class ConvertSession;
class Form1;
class ScanPrompts;
class ScanWorker;

// Whole-tape recovery in the main window: the Scan button and Ctrl+R, the scan on its
// worker thread, the programs panel, the block markers on both plots, choosing a program's
// block for the Convert dialog, saving every program, and a queue of recordings scanned
// one after the other.
//
// While a scan reads the recording nothing may change it: recordings dropped or opened
// meanwhile wait in the queue, Filter and Amplifier are disabled and Undo waits until it
// ends.
class ScanController final : public QObject {
  Q_OBJECT

 public:
  ScanController(Form1& window, state::Module1& module, ConvertSession& session);
  ~ScanController() override;

  ScanPanel& Panel() const { return *panel_; }
  QPushButton& ScanButton() const { return *scanButton_; }
  BlockMarkers& WaveformMarkers() const { return *waveformMarkers_; }
  BlockMarkers& OverviewMarkers() const { return *overviewMarkers_; }
  // Puts other answers in place of the real dialogs; nullptr brings the dialogs back.
  void SetPrompts(ScanPrompts* prompts);

  // A scan is under way or recordings wait for one.
  bool Busy() const;

  // A recording dropped on the waveform or opened: while a scan is under way or others
  // wait, it joins the queue (true); otherwise the caller loads it as usual (false).
  bool TakeRecording(const std::string& path);
  // Recordings to load and scan one after the other, after any that wait already.
  void QueueRecordings(const std::vector<std::string>& paths);

  // Scans the loaded recording.
  void ScanLoaded();
  void Cancel();
  // Chooses a folder and writes the programs into it, asking before replacing a file.
  void SaveAll();
  // Asks for recordings and queues them.
  void ChooseAndScan();

  // Moves the view to block `block` (0 header, 1 body) of the program and selects it.
  void ChooseBlock(const ProgramKey& key, int block);
  // Moves the view over the whole program; the selection stays where it is.
  void ShowProgram(const ProgramKey& key);
  // What a row's context menu does.
  void Act(ProgramKey key, ProgramAction action);
  // Takes every recording out of the panel and its markers off the plots.
  void Clear();
  // Shows what the program holds in the Contents tab.
  void ShowContents(const ProgramKey& key);
  // Selects on the recording the body bytes of the program in the Contents tab.
  void SelectBodyBytes(std::size_t offset, std::size_t length);

  // The Tape menu: Scan (Ctrl+R), Scan Recordings… (Ctrl+Shift+R) and Save All Programs…,
  // their shortcuts working anywhere in the window.
  void AddTapeMenu(QMenuBar& menuBar);

 signals:
  // A scan has ended, finished or cancelled, and the queue has moved on.
  void ScanEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct ScannedRecording {
    std::string Path;
    std::string BaseName;
    int SampleRate = 0;
    std::shared_ptr<const recovery::ScanResult> Scan;
    std::vector<view::Marker> Markers;
    std::uint64_t Generation = 0;  // the recording as loaded when scanned or last chosen
  };

  ScanPrompts& Prompts() const;
  // The window's status line.
  void Say(const QString& text, ResultKind kind = ResultKind::Scan);
  const recovery::TapeProgram* ProgramOf(const ProgramKey& key) const;
  // The folder each recording's images go into under `folder`: `folder` itself for one,
  // a folder of its own for each of several.
  std::vector<std::string> SaveFolders(const std::string& folder) const;
  void ShowPanel();
  void SetRecordingLocked(bool locked);
  void Finished(std::shared_ptr<const recovery::ScanResult> result);
  void LoadNextQueued();
  const ScannedRecording* Shown() const;
  void ShowMarkersOf(int recording);
  bool EnsureLoaded(int recording);
  bool MarkerChosen(double position, double reachSamples);
  // Asks where to write `bytes` (offering `start`) and writes them; false when cancelled
  // or failed, the status line saying which.
  bool SaveBytes(const QString& start, const std::vector<std::uint8_t>& bytes, const QString& what,
                 QWidget* parent);

  Form1& window_;
  state::Module1& module_;
  ConvertSession& session_;
  ScanPanel* panel_ = nullptr;
  ContentsPane* contents_ = nullptr;
  std::optional<ProgramKey> contentsKey_;  // the program the Contents tab shows
  QPushButton* scanButton_ = nullptr;
  BlockMarkers* waveformMarkers_ = nullptr;
  BlockMarkers* overviewMarkers_ = nullptr;
  std::unique_ptr<ScanWorker> worker_;
  ScanPrompts* prompts_ = nullptr;
  std::vector<ScannedRecording> recordings_;
  std::optional<int> shown_;  // the recording whose markers are on the plots
  std::deque<std::string> queue_;
  std::string scanningBaseName_;
  std::string scanningPath_;
  QString titleBeforeScan_;
  bool panelShown_ = false;
};

}  // namespace tapirex::ui
