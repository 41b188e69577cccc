#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>

#include "decoder/decoder_report.h"
#include "state/module1.h"

class QWidget;

namespace tapirex::platform {
class PlotSurface;
}

namespace tapirex::ui {

class Form18;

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
  // A line for the main window's status bar: what a run wrote, or that it stopped.
  void Status(const QString& text);
  // The fields of a header block that an Info run has read.
  void HeaderRead(const QString& line);

 private:
  void RunPass(std::int16_t passIndex);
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
  QStringList written_;  // what this run wrote, for the status bar
  std::optional<float> pendingCursorX_;
  std::optional<std::string> pendingProgress_;
  QElapsedTimer sinceShown_;
  QTimer showTimer_;
};

}  // namespace tapirex::ui
