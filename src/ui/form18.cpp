#include "ui/form18.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <vector>

#include "platform/colour.h"
#include "platform/plot_surface.h"
#include "ui/control_factory.h"
#include "ui/convert_session.h"
#include "ui/decimal_separator.h"
#include "ui/layout_twips.h"
#include "view/dialog_captions.h"
#include "view/waveform_trace.h"

namespace tapirex::ui {
namespace {

using namespace form18_layout;

// The handlers redraw the error plot only around positions this far in, so that the
// plot's 150 samples to the left exist.
constexpr std::int32_t kRedrawAbove = 300;

// The designed fonts are Japanese Windows fonts; where they are missing, the nearest
// proportional or fixed-pitch face stands in.
QFont CaptionFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(kLabelFontPoints);
  return font;
}

QFont DumpFont() {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("Noto Sans Mono CJK JP"),
                    QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(kDumpFontPoints);
  return font;
}

// A caption box: white, single border, the text right-aligned.
QLabel* MakeValueLabel(QWidget* parent, const char* name, const TwipsRect& place, const QString& text) {
  QLabel* label = MakeCaptioned<QLabel>(parent, name, place, text);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setAutoFillBackground(true);
  // White with black text whatever the theme: a dark theme's light text would vanish on it.
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  label->setFont(CaptionFont());
  return label;
}

QLabel* MakeReportLabel(QWidget* parent, const char* name, const TwipsRect& place) {
  QLabel* label = MakeCaptioned<QLabel>(parent, name, place, QString());
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  return label;
}

QScrollBar* MakeScrollBar(QWidget* parent, const char* name, const TwipsRect& place, int max, int value) {
  QScrollBar* bar = MakeControl<QScrollBar>(parent, name, place);
  bar->setOrientation(Qt::Vertical);
  bar->setRange(0, max);
  bar->setSingleStep(1);
  bar->setPageStep(1);
  bar->setValue(value);
  return bar;
}

}  // namespace

Form18::Form18(ConvertSession& session, const state::Module1& module, QWidget* parent)
    : QDialog(parent), session_(session), module_(module) {
  setObjectName(QStringLiteral("Form18"));
  setWindowTitle(QStringLiteral("Convert"));
  UseDesignFont(*this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  designedHeight_ = platform::TwipsToPixelsY(kClientHeight);
  setFixedSize(platform::TwipsToPixelsX(kClientWidth), designedHeight_);
  BuildControls();
  BuildExpertFrame();
  BuildNote();
  ConnectHandlers();
}

void Form18::BuildNote() {
  note_ = new QWidget(this);
  note_->setObjectName(QStringLiteral("ScanNote"));
  auto* layout = new QHBoxLayout(note_);
  layout->setContentsMargins(6, 2, 6, 4);
  noteText_ = new QLabel(note_);
  noteText_->setWordWrap(true);
  noteText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  saveBytes_ = new QPushButton(QStringLiteral("Save the scan's bytes…"), note_);
  saveBytes_->setAutoDefault(false);
  layout->addWidget(noteText_, 1);
  layout->addWidget(saveBytes_);
  connect(saveBytes_, &QPushButton::clicked, this, &Form18::SaveScanBytesRequested);
  note_->hide();
}

void Form18::ShowScanNote(const QString& text, bool offerSave) {
  noteText_->setText(text);
  saveBytes_->setVisible(offerSave);
  note_->setVisible(!text.isEmpty());
  PlaceNote();
}

void Form18::PlaceNote() {
  const int noteHeight = note_->isVisibleTo(this) ? note_->sizeHint().height() : 0;
  setFixedHeight(designedHeight_ + noteHeight);
  note_->setGeometry(0, designedHeight_, width(), noteHeight);
}

void Form18::BuildControls() {
  ui_.Check1 = MakeCaptioned<QCheckBox>(this, "Check1", kCheck1, QStringLiteral("Reverse "));
  ui_.Check3 = MakeCaptioned<QCheckBox>(this, "Check3", kCheck3, QStringLiteral("ErrorWaveDisp"));
  ui_.Command1[decoder::kInfoPass] = MakeButton(this, "Command1_0", kInfo, QStringLiteral("Info"));
  ui_.Command1[decoder::kBodyPass] = MakeButton(this, "Command1_1", kBody, QStringLiteral("Body"));
  ui_.Label2[0] = MakeCaptioned<QLabel>(this, "Label2_0", kLabel2Threshold, QStringLiteral("Threshold"));
  ui_.Label2[1] = MakeCaptioned<QLabel>(this, "Label2_1", kLabel2Ratio, QStringLiteral("DifferenceRatio "));
  for (QLabel* heading : ui_.Label2) heading->setAlignment(Qt::AlignCenter);
  ui_.Check2 = MakeCaptioned<QCheckBox>(this, "Check2", kCheck2, QStringLiteral("MZT Oot Mode"));
  ui_.Label5 = MakeValueLabel(this, "Label5", kLabel5, QStringLiteral("120"));
  ui_.VScroll1 =
      MakeScrollBar(this, "VScroll1", kVScroll1, view::kThresholdScrollMax, view::kThresholdScrollDesign);
  ui_.Label6 = MakeValueLabel(
      this, "Label6", kLabel6,
      QString::fromStdString(view::RatioCaption(view::kRatioScrollDesign, DecimalSeparator())));
  ui_.VScroll2 = MakeScrollBar(this, "VScroll2", kVScroll2, view::kRatioScrollMax, view::kRatioScrollDesign);
  ui_.Label7 = MakeCaptioned<QLabel>(this, "Label7", kLabel7, QString());
  ui_.Label7->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  ui_.Label7->hide();
  ui_.Label3 = MakeReportLabel(this, "Label3", kLabel3);
  ui_.Label1 = MakeReportLabel(this, "Label1", kLabel1);
  ui_.Label4 = MakeReportLabel(this, "Label4", kLabel4);
  ui_.Text1 = MakeControl<QPlainTextEdit>(this, "Text1", kText1);
  ui_.Text1->setFont(DumpFont());
  ui_.Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ui_.Text1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  ui_.Picture1 = MakeControl<platform::PlotSurface>(this, "Picture1", kPicture1);
  ui_.Picture1->SetBackColor(0xFFFFFF);
  ui_.Picture1->SetScaleHeight(view::kPlotHeight);
  ui_.Picture1->SetScaleWidth(
      static_cast<float>(platform::PixelsToTwipsX(ui_.Picture1->contentsRect().width())));
}

void Form18::BuildExpertFrame() {
  ui_.Frame1 = MakeControl<QGroupBox>(this, "Frame1", kFrame1);
  ui_.Frame1->setTitle(QStringLiteral("Expert Transformation "));
  QWidget* frame = ui_.Frame1;
  ui_.Command1[decoder::kStartPass] = MakeButton(frame, "Command1_2", kStart, QStringLiteral("Start "));
  ui_.Text2 = MakeControl<QLineEdit>(frame, "Text2", kText2);
  ui_.Text2->setText(QStringLiteral("21"));
  ui_.Text2->setAlignment(Qt::AlignRight);
  ui_.Label8[0] =
      MakeCaptioned<QLabel>(frame, "Label8_0", kLabel8Disregard, QStringLiteral("Disregard Pulse "));
  ui_.Label8[1] =
      MakeCaptioned<QLabel>(frame, "Label8_1", kLabel8Note, QStringLiteral("SHARP Format Info(41) Body(21)"));
  ui_.Line1[1] = MakeControl<QFrame>(frame, "Line1_1", kLine1Upper);
  ui_.Line1[0] = MakeControl<QFrame>(frame, "Line1_0", kLine1Lower);
  for (QFrame* line : ui_.Line1) line->setFrameShape(QFrame::HLine);
  // Out of sight, so out of the keyboard's reach too: tabbing onto an unseen button would
  // only confuse.
  for (QWidget* child : frame->findChildren<QWidget*>()) child->setFocusPolicy(Qt::NoFocus);
}

void Form18::ConnectHandlers() {
  for (std::size_t index = 0; index < ui_.Command1.size(); ++index) {
    connect(ui_.Command1[index], &QPushButton::clicked, this,
            [this, index] { session_.RequestPass(static_cast<std::int16_t>(index)); });
  }
  connect(ui_.Check1, &QCheckBox::toggled, this, [this] { RedrawErrorWaveIfAny(); });
  connect(ui_.Check2, &QCheckBox::toggled, this, [this](bool mzt) {
    ui_.Command1[decoder::kInfoPass]->setEnabled(true);
    ui_.Command1[decoder::kBodyPass]->setEnabled(!mzt);
  });
  connect(ui_.Check3, &QCheckBox::toggled, this,
          [this](bool shown) { SetOuterHeight(shown ? kOuterHeightWithPlot : kOuterHeightWithoutPlot); });
  connect(ui_.VScroll1, &QScrollBar::valueChanged, this, [this](int value) {
    ui_.Label5->setText(QString::fromStdString(view::ThresholdCaption(value)));
    RedrawErrorWaveIfAny();
  });
  connect(ui_.VScroll2, &QScrollBar::valueChanged, this, [this](int value) {
    ui_.Label6->setText(QString::fromStdString(view::RatioCaption(value, DecimalSeparator())));
  });
}

void Form18::SetOuterHeight(int outerHeightTwips) {
  designedHeight_ = platform::TwipsToPixelsY(outerHeightTwips - platform::kFrameHeightTwips);
  PlaceNote();
}

void Form18::RedrawErrorWaveIfAny() {
  if (session_.ErrorPosition() > kRedrawAbove) E_DSP(session_.ErrorPosition());
}

decoder::DecodeSettings Form18::Settings() const {
  decoder::DecodeSettings settings;
  settings.ThresholdText = ui_.Label5->text().toStdString();
  settings.RatioText = ui_.Label6->text().toStdString();
  settings.Reverse = ui_.Check1->isChecked();
  return settings;
}

void Form18::E_DSP(std::int32_t position) {
  platform::PlotSurface& plot = *ui_.Picture1;
  const bool reverse = ui_.Check1->isChecked();
  plot.Cls();
  plot.SetScaleWidth(static_cast<float>(view::kErrorWaveSamples));

  plot.SetDrawStyle(platform::DrawStyle::Dotted);
  plot.Line({view::kErrorWaveSamples, view::kCentreLevel}, {0, view::kCentreLevel}, platform::kBlue);
  const float thresholdY = view::ThresholdLineY(ui_.Label5->text().toStdString(), DecimalSeparator());
  plot.Line({view::kErrorWaveSamples, thresholdY}, {0, thresholdY}, platform::kRed);
  plot.Line({view::kErrorWaveHalf, view::kPlotHeight}, {view::kErrorWaveHalf, 0}, platform::kRed);
  plot.PSet({0, view::kCentreLevel});

  plot.SetDrawStyle(platform::DrawStyle::Solid);
  const auto heights = view::ErrorWaveHeights(module_.WaveData, position, reverse);
  // A sample outside the recording leaves a gap; the trace goes on from the next one.
  std::vector<QPointF> piece;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    if (!heights[i]) {
      plot.LineThrough(piece, platform::kBlack);
      piece.clear();
      continue;
    }
    const QPointF point(static_cast<double>(i + 1), *heights[i]);
    if (piece.empty() && i > 0 && !heights[i - 1]) {
      plot.SetCurrentX(static_cast<float>(point.x()));
      plot.SetCurrentY(static_cast<float>(point.y()));
    }
    piece.push_back(point);
  }
  plot.LineThrough(piece, platform::kBlack);

  plot.SetForeColor(platform::kBlue);
  plot.SetCurrentX(0);
  plot.SetCurrentY(0);
  plot.Print(QStringLiteral(" 255"));
  plot.SetCurrentY(230);
  plot.Print(QStringLiteral(" 0"));
}

void Form18::done(int result) {
  emit Closing();
  QDialog::done(result);
}

void Form18::closeEvent(QCloseEvent* event) {
  emit Closing();
  QDialog::closeEvent(event);
}

}  // namespace tapirex::ui
