#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

#include "decoder/decode_settings.h"
#include "state/module1.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

namespace tapirex::platform {
class PlotSurface;
}

namespace tapirex::ui {

class ConvertSession;

// The Convert dialog's controls under their designer names.
struct Form18Controls {
  QCheckBox* Check1 = nullptr;             // "Reverse "
  QCheckBox* Check3 = nullptr;             // "ErrorWaveDisp"
  std::array<QPushButton*, 3> Command1{};  // "Info", "Body", "Start "
  std::array<QLabel*, 2> Label2{};         // "Threshold", "DifferenceRatio "
  QCheckBox* Check2 = nullptr;             // "MZT Oot Mode"
  QLabel* Label5 = nullptr;                // threshold text
  QScrollBar* VScroll1 = nullptr;
  QLabel* Label6 = nullptr;  // ratio text
  QScrollBar* VScroll2 = nullptr;
  QLabel* Label7 = nullptr;                   // bit-rate estimate, kept hidden
  QLabel* Label3 = nullptr;                   // progress
  QLabel* Label1 = nullptr;                   // result line
  QLabel* Label4 = nullptr;                   // pulse averages
  QPlainTextEdit* Text1 = nullptr;            // hex dump
  platform::PlotSurface* Picture1 = nullptr;  // error plot
  QGroupBox* Frame1 = nullptr;                // "Expert Transformation ", out of sight
  QLineEdit* Text2 = nullptr;
  std::array<QLabel*, 2> Label8{};
  std::array<QFrame*, 2> Line1{};
};

// The Convert dialog: the decoder's settings, its pass buttons, the labels and text box it
// reports on, and the error plot. Closing it deletes it; the session keeps what outlives it.
class Form18 final : public QDialog {
  Q_OBJECT

 public:
  Form18(ConvertSession& session, const state::Module1& module, QWidget* parent);

  const Form18Controls& Ui() const { return ui_; }

  // What a run reads from the controls when it starts (the selection is the main window's).
  decoder::DecodeSettings Settings() const;

  // The error plot: 300 samples around `position`, the threshold and the centre line.
  void E_DSP(std::int32_t position);

  // A line below the designed controls about the run just ended (empty: none), with an
  // offer to save the scan's bytes when `offerSave`.
  void ShowScanNote(const QString& text, bool offerSave);
  QLabel& ScanNote() const { return *noteText_; }
  QPushButton& SaveScanBytesButton() const { return *saveBytes_; }

 signals:
  void Closing();
  void SaveScanBytesRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void BuildControls();
  void BuildExpertFrame();
  void BuildNote();
  void ConnectHandlers();
  void SetOuterHeight(int outerHeightTwips);
  void PlaceNote();
  void RedrawErrorWaveIfAny();

  ConvertSession& session_;
  const state::Module1& module_;
  Form18Controls ui_;
  QWidget* note_ = nullptr;
  QLabel* noteText_ = nullptr;
  QPushButton* saveBytes_ = nullptr;
  int designedHeight_ = 0;  // pixels, without the note
};

}  // namespace tapirex::ui
