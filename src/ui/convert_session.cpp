#include "ui/convert_session.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "decoder/decode_run.h"
#include "platform/plot_surface.h"
#include "platform/prompts.h"
#include "platform/screen_fit.h"
#include "ui/decimal_separator.h"
#include "ui/form18.h"
#include "view/header_line.h"

namespace tapirex::ui {
namespace {

constexpr int kGapPixels = 8;
constexpr int kFrameMilliseconds = 16;
constexpr qint64 kYieldNanoseconds = 1000000;
const QString kStoppedText = QStringLiteral("stopped");
const QString kScanVerifiedText =
    QStringLiteral("the scan verified this block; the classic decoder could not");

}  // namespace

ConvertSession::ConvertSession(state::Module1& module, platform::PlotSurface& waveformView,
                               QWidget& mainWindow)
    : module_(module), waveformView_(waveformView), mainWindow_(mainWindow) {
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kFrameMilliseconds);
  connect(&showTimer_, &QTimer::timeout, this, &ConvertSession::ShowPending);
}

ConvertSession::~ConvertSession() { delete dialog_.data(); }

Form18& ConvertSession::ShowDialog() {
  if (!dialog_) {
    dialog_ = new Form18(*this, module_, &mainWindow_);
    // Forget the dialog as soon as it closes, so that a show during a run makes a fresh one
    // instead of bringing back the one about to be deleted.
    connect(dialog_, &Form18::Closing, this, [this] {
      dialog_ = nullptr;
      Stop();
    });
    // Beside the main window rather than over the waveform it works on.
    platform::PlaceOnScreenOf(*dialog_, mainWindow_.frameGeometry().bottomLeft() + QPoint(0, kGapPixels),
                              mainWindow_);
    connect(dialog_, &Form18::SaveScanBytesRequested, this, &ConvertSession::ScanBytesWanted);
    if (choice_) dialog_->Ui().Check1->setChecked(choice_->Inverted);
  }
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
  return *dialog_;
}

void ConvertSession::RequestPass(std::int16_t passIndex) {
  if (running_ || pending_ || shuttingDown_) return;
  pending_ = true;
  emit RunningChanged(true);
  QTimer::singleShot(0, this, [this, passIndex] { RunPass(passIndex); });
}

void ConvertSession::RunPass(std::int16_t passIndex) {
  pending_ = false;
  if (!dialog_ || shuttingDown_) {
    emit RunningChanged(false);
    return;
  }
  decoder::DecodeSettings settings = dialog_->Settings();
  const platform::RectOverlay& selection = waveformView_.Shape();
  settings.SelLeft = selection.Left;
  settings.SelWidth = selection.Width;
  settings.PassIndex = passIndex;
  settings.DecimalSeparator = DecimalSeparator();

  running_ = true;
  stopRequested_ = false;
  written_.clear();
  struct EndOfRun {
    ConvertSession& session;
    ~EndOfRun() {
      session.running_ = false;
      emit session.RunningChanged(false);
    }
  } endOfRun{*this};
  // The decoder leaves a selection outside the recording without a word; a person who
  // pressed the button should hear why nothing happened.
  const double start = static_cast<double>(module_.ViewOffset) + selection.Left;
  const double end = start + selection.Width;
  if (dialog_) dialog_->ShowScanNote({}, false);
  const decoder::RunOutcome outcome = decoder::RunDecoder(module_, settings, *this, errorPosition_);
  if (outcome == decoder::RunOutcome::WindowTooShort) ShowMessage(decoder::kWindowTooShortText);
  QStringList said;
  // The dialog stays silent about a run that found no block; the status line says why.
  if (outcome == decoder::RunOutcome::TooFewBytes)
    said << QStringLiteral(
                "%1 found fewer than 5 bytes between samples %2 and %3: no leader and tape mark "
                "the decoder could lock on (try Reverse, another threshold, or a selection "
                "from just before the leader)")
                .arg(passIndex == decoder::kBodyPass ? QStringLiteral("Body") : QStringLiteral("Info"))
                .arg(static_cast<qint64>(start))
                .arg(static_cast<qint64>(end));
  if (NoteScanDisagreement(passIndex, outcome, start, end))
    said << QStringLiteral("the scan verified %1; the classic decoder could not read it").arg(choice_->What);
  if (!said.isEmpty()) {
    said.front()[0] = said.front()[0].toUpper();
    emit Status(said.join(QStringLiteral("; ")), ResultKind::Warning);
  }
  if (outcome == decoder::RunOutcome::Stopped) {
    if (dialog_) dialog_->Ui().Label1->setText(kStoppedText);
    emit Status(kStoppedText, ResultKind::Warning);
  }
}

void ConvertSession::SetScanChoice(std::optional<ScanChoice> choice) {
  choice_ = std::move(choice);
  if (!dialog_) return;
  dialog_->ShowScanNote({}, false);
  if (choice_) dialog_->Ui().Check1->setChecked(choice_->Inverted);
}

bool ConvertSession::NoteScanDisagreement(std::int16_t passIndex, decoder::RunOutcome outcome, double start,
                                          double end) {
  if (!dialog_ || !choice_ || !choice_->Verified) return false;
  if (outcome == decoder::RunOutcome::ChecksumOk || outcome == decoder::RunOutcome::Stopped) return false;
  // The Start button reads as Info does.
  const std::int16_t pass = passIndex == decoder::kBodyPass ? decoder::kBodyPass : decoder::kInfoPass;
  // Half a sample either way: the selection was put there as a float.
  constexpr double kSameSelection = 0.5;
  if (pass != choice_->PassIndex || std::abs(start - choice_->Start) > kSameSelection ||
      std::abs(end - choice_->End) > kSameSelection)
    return false;
  dialog_->ShowScanNote(kScanVerifiedText, !choice_->Bytes.empty());
  return true;
}

void ConvertSession::Stop() {
  if (running_) stopRequested_ = true;
}

void ConvertSession::Shutdown() {
  shuttingDown_ = true;
  if (dialog_) dialog_->close();
}

void ConvertSession::SetCursorVisible(bool visible) {
  ShowPending();
  platform::LineOverlay line = waveformView_.OverlayLine();
  line.Visible = visible;
  waveformView_.SetOverlayLine(line);
}

void ConvertSession::ShowCursor() { SetCursorVisible(true); }
void ConvertSession::HideCursor() { SetCursorVisible(false); }

void ConvertSession::MoveCursor(float x) {
  pendingCursorX_ = x;
  ShowWhenDue();
}

void ConvertSession::SetProgressText(const std::string& text) {
  pendingProgress_ = text;
  ShowWhenDue();
}

void ConvertSession::ShowWhenDue() {
  if (!sinceShown_.isValid() || sinceShown_.elapsed() >= kFrameMilliseconds)
    ShowPending();
  else if (!showTimer_.isActive())
    showTimer_.start();
}

void ConvertSession::ShowPending() {
  showTimer_.stop();
  sinceShown_.start();
  if (pendingCursorX_) {
    platform::LineOverlay line = waveformView_.OverlayLine();
    line.X1 = *pendingCursorX_;
    line.X2 = *pendingCursorX_;
    line.Y1 = 0;
    line.Y2 = waveformView_.ScaleHeight();
    waveformView_.SetOverlayLine(line);
    pendingCursorX_.reset();
  }
  if (pendingProgress_) {
    if (dialog_) dialog_->Ui().Label3->setText(QString::fromStdString(*pendingProgress_));
    pendingProgress_.reset();
  }
}

void ConvertSession::ClearDump() {
  if (dialog_) dialog_->Ui().Text1->clear();
}

void ConvertSession::AppendDump(const std::string& text) {
  if (!dialog_) return;
  QPlainTextEdit& dump = *dialog_->Ui().Text1;
  QTextCursor end = dump.textCursor();
  end.movePosition(QTextCursor::End);
  end.insertText(QString::fromStdString(text).remove(QLatin1Char('\r')));
}

void ConvertSession::ClearErrorWave() {
  if (dialog_) dialog_->Ui().Picture1->Cls();
}

void ConvertSession::ShowErrorWave(std::int32_t position) {
  if (dialog_) dialog_->E_DSP(position);
}

void ConvertSession::SetRateText(const std::string& text) {
  if (dialog_) dialog_->Ui().Label7->setText(QString::fromStdString(text));
}

void ConvertSession::SetAveragesText(const std::string& text) {
  if (dialog_) dialog_->Ui().Label4->setText(QString::fromStdString(text));
}

void ConvertSession::SetResultText(const std::string& text) {
  ShowPending();
  if (dialog_) dialog_->Ui().Label1->setText(QString::fromStdString(text));
}

void ConvertSession::Beep() {
  if (!shuttingDown_) QApplication::beep();
}

void ConvertSession::ShowMessage(const std::string& text) {
  if (shuttingDown_) return;
  QWidget* parent = dialog_ ? static_cast<QWidget*>(dialog_.data()) : &mainWindow_;
  platform::ShowMessageBox(parent, QString::fromStdString(text));
}

void ConvertSession::ShowFailure(const std::string& text) { ShowMessage(text); }

void ConvertSession::FileWritten(const std::string& path, std::uint64_t sizeBytes) {
  const QString shown = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
  QString line = QStringLiteral("Wrote %1 (%2 bytes)").arg(shown).arg(sizeBytes);
  if (shown.endsWith(QStringLiteral(".bad.dat")))
    line += QStringLiteral(": the block did not verify, so the file already there was kept");
  written_ << line;
  emit Status(written_.join(QStringLiteral("; ")), ResultKind::Save);
}

void ConvertSession::BlockRead(std::int16_t passIndex, std::span<const std::uint8_t> data, bool verified) {
  if (passIndex != decoder::kInfoPass) return;
  const std::string line = view::HeaderLine(data, verified);
  if (!line.empty()) emit HeaderRead(QStringLiteral("Header: ") + QString::fromStdString(line));
}

void ConvertSession::SetPassButtons(bool infoEnabled, bool bodyEnabled) {
  // A dialog made later starts with both enabled, which is also what every state without
  // an open dialog (MZT mode off) asks for.
  if (!dialog_) return;
  dialog_->Ui().Command1[decoder::kInfoPass]->setEnabled(infoEnabled);
  dialog_->Ui().Command1[decoder::kBodyPass]->setEnabled(bodyEnabled);
}

bool ConvertSession::MztMode() { return dialog_ && dialog_->Ui().Check2->isChecked(); }

void ConvertSession::YieldToEvents() {
  // Every byte asks; the events run at most every millisecond, which no one can tell from
  // every byte, and a 40 KB block no longer spends most of its time polling.
  if (sinceYield_.isValid() && sinceYield_.nsecsElapsed() < kYieldNanoseconds) return;
  sinceYield_.start();
  QCoreApplication::processEvents();
}

}  // namespace tapirex::ui
