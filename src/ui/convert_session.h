#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoder/decode_run.h"
#include "decoder/decoder_report.h"
#include "state/module1.h"
#include "ui/results_log.h"

class QWidget;

namespace tapirex::platform {
class PlotSurface;
}

namespace tapirex::ui {

class Form18;

// A block the scan read, chosen for the Convert dialog: the selection made over it, and
// what the scan found, so that the dialog can match the scan's polarity and say where the
// decoder disagrees.
struct ScanChoice {
  std::int16_t PassIndex = 0;  // the pass that reads such a block: Info for a header
  double Start = 0;            // the selection made, in samples
  double End = 0;
  bool Inverted = false;
  bool Verified = false;
  std::vector<std::uint8_t> Bytes;  // the scan's reading, without the checksum
  QString What;                     // "the header of \"NAME\""
};

// The decoder's side of the Convert dialog, which outlives the dialog itself: the dialog's
// controls are discarded when it closes, but ErrorPosition and a run that is under way are
// not. Reports go to the dialog while one is open and are dropped while none is; the
// cursor line goes to the main window's waveform view.
//
// A run yields to the event loop after every byte, so anything can happen meanwhile. Runs
// start from the event loop rather than inside a button's click, so that closing the
// dialog mid-run never leaves a destroyed button on the call stack; a pass pressed while a
// run is under way (or about to start) is ignored.
class ConvertSession final : public QObject, public decoder::DecoderReport {
  Q_OBJECT

 public:
  ConvertSession(state::Module1& module, platform::PlotSurface& waveformView, QWidget& mainWindow);
  ~ConvertSession() override;

  // The Convert button: shows the open dialog, or a new one with its designed values.
  Form18& ShowDialog();
  Form18* Dialog() const { return dialog_; }

  // A pass button: queues a run of pass `passIndex` unless one is under way or queued.
  void RequestPass(std::int16_t passIndex);
  bool Running() const { return running_ || pending_; }
  // Esc, or closing the dialog: a run under way ends after its current byte, writes nothing
  // and says "stopped".
  void Stop();

  std::int32_t ErrorPosition() const { return errorPosition_; }

  // The block a row of the programs panel chose; the dialog's Reverse follows it, now and
  // when a dialog opens later. Nothing: no block is chosen.
  void SetScanChoice(std::optional<ScanChoice> choice);
  const std::optional<ScanChoice>& Choice() const { return choice_; }

  // The main window is closing: the dialog closes, and a run under way finishes without
  // sounding or showing anything more.
  void Shutdown();

  // DecoderReport.
  void ShowCursor() override;
  void MoveCursor(float x) override;
  void HideCursor() override;
  void ClearDump() override;
  void AppendDump(const std::string& text) override;
  void ClearErrorWave() override;
  void ShowErrorWave(std::int32_t position) override;
  void SetRateText(const std::string& text) override;
  void SetAveragesText(const std::string& text) override;
  void SetProgressText(const std::string& text) override;
  void SetResultText(const std::string& text) override;
  void Beep() override;
  void ShowMessage(const std::string& text) override;
  void ShowFailure(const std::string& text) override;
  void FileWritten(const std::string& path, std::uint64_t sizeBytes) override;
  void BlockRead(std::int16_t passIndex, std::span<const std::uint8_t> data, bool verified) override;
  void SetPassButtons(bool infoEnabled, bool bodyEnabled) override;
  bool MztMode() override;
  void YieldToEvents() override;
  bool StopRequested() override { return stopRequested_; }

 signals:
  void RunningChanged(bool running);
  // A line for the main window's status bar and log: what a run wrote, or that it stopped.
  void Status(const QString& text, ResultKind kind);
  // The fields of a header block that an Info run has read.
  void HeaderRead(const QString& line);
  // The dialog offered the scan's bytes of the chosen block and the user took the offer.
  void ScanBytesWanted();

 private:
  void RunPass(std::int16_t passIndex);
  // After a run: whether the scan verified the block the run just failed on; if so, the
  // dialog says so.
  bool NoteScanDisagreement(std::int16_t passIndex, decoder::RunOutcome outcome, double start, double end);
  void SetCursorVisible(bool visible);
  // The per-byte reports reach the screen at most once a frame: a run stores tens of
  // thousands of bytes a second, far more than a screen can show.
  void ShowWhenDue();
  void ShowPending();

  state::Module1& module_;
  platform::PlotSurface& waveformView_;
  QWidget& mainWindow_;
  QPointer<Form18> dialog_;
  std::int32_t errorPosition_ = 0;
  bool running_ = false;
  bool pending_ = false;
  bool shuttingDown_ = false;
  bool stopRequested_ = false;
  std::optional<ScanChoice> choice_;
  QStringList written_;  // what this run wrote, for the status bar
  std::optional<float> pendingCursorX_;
  std::optional<std::string> pendingProgress_;
  QElapsedTimer sinceShown_;
  QElapsedTimer sinceYield_;
  QTimer showTimer_;
};

}  // namespace tapirex::ui
