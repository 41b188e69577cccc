// The Convert dialog over a real recording: the passes through to "Check Sum Ok" and the
// files beside the recording, MZT mode's buttons, the error waveform, and what a person
// may do while a run yields.

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/twips.h"
#include "state/module1.h"
#include "ui/convert_session.h"
#include "ui/form1.h"
#include "ui/form18.h"
#include "ui/form2.h"
#include "ui_test_support.h"

namespace tapirex::ui::test {
namespace {

// Selections of the fixture recordings, with ViewOffset 0 (see fixtures/README.md).
constexpr float kInfoLeft = 10000, kInfoWidth = 285000;
constexpr float kBodyLeft = 295000, kBodyWidth = 229348;
constexpr int kHeaderLength = 128;

}  // namespace

class ConvertDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<state::Module1> module_;
  std::unique_ptr<Form1> window_;
  std::unique_ptr<QTemporaryDir> folder_;
  QString recording_;

  ConvertSession& Session() { return window_->Session(); }
  Form18& Dialog() { return *Session().Dialog(); }
  QPushButton& Pass(int index) { return *Dialog().Ui().Command1[static_cast<std::size_t>(index)]; }

  void Load(const QString& fixture) {
    recording_ = CopyFixture(*folder_, fixture);
    window_->OpenRecording(recording_);
  }

  void Select(float left, float width) {
    module_->ViewOffset = 0;
    platform::RectOverlay shape = window_->Ui().Picture1->Shape();
    shape.Left = left;
    shape.Width = width;
    window_->Ui().Picture1->SetShape(shape);
  }

  // Presses a pass button and waits until its run has ended.
  void RunPass(int index) {
    QTest::mouseClick(&Pass(index), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!Session().Running(), 60000);
  }

  // Calls `action` once, from inside the next run's first yield.
  void DuringTheRun(std::function<void()> action) {
    auto* poll = new QTimer(this);
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, this, [this, poll, action] {
      if (!window_->Ui().Picture1->OverlayLine().Visible) return;  // the cursor shows while a run is on
      poll->stop();
      poll->deleteLater();
      action();
    });
    poll->start();
  }

  QByteArray Image() { return ReadAll(FixturePath(QStringLiteral("hello.mzf"))); }
  QString Beside(const char* suffix) { return recording_.chopped(4) + QLatin1String(suffix); }

 private slots:
  void init() {
    ForgetSettings();
    folder_ = std::make_unique<QTemporaryDir>();
    module_ = std::make_unique<state::Module1>();
    window_ = std::make_unique<Form1>(*module_);
    window_->show();
    QTest::mouseClick(window_->Ui().Command1, Qt::LeftButton);
    QVERIFY(Session().Dialog());
  }

  void cleanup() { window_.reset(); }

  void dialogStartsWithItsDesignedControls() {
    const Form18Controls& ui = Dialog().Ui();
    QCOMPARE(Dialog().windowTitle(), QStringLiteral("Convert"));
    QCOMPARE(Dialog().size(), QSize(platform::TwipsToPixelsX(5010), platform::TwipsToPixelsY(4560)));
    QCOMPARE(ui.Label5->text(), QStringLiteral("120"));
    QCOMPARE(ui.Label6->text().replace(QLatin1Char(','), QLatin1Char('.')), QStringLiteral("1.50"));
    QCOMPARE(ui.Command1[0]->text(), QStringLiteral("Info"));
    QCOMPARE(ui.Command1[1]->text(), QStringLiteral("Body"));
    QCOMPARE(ui.Command1[2]->text(), QStringLiteral("Start "));
    QCOMPARE(ui.Check2->text(), QStringLiteral("MZT Oot Mode"));
    QVERIFY(!ui.Label7->isVisibleTo(&Dialog()));
    // The expert frame lies beyond the client area.
    QVERIFY(ui.Frame1->x() >= Dialog().width());

    ui.VScroll1->setValue(0);
    QCOMPARE(ui.Label5->text(), QStringLiteral("255"));
    ui.VScroll2->setValue(33);
    QCOMPARE(ui.Label6->text().replace(QLatin1Char(','), QLatin1Char('.')), QStringLiteral("1.67"));
    ui.Check3->setChecked(true);
    QCOMPARE(Dialog().height(), platform::TwipsToPixelsY(7500 - platform::kFrameHeightTwips));
    ui.Check3->setChecked(false);
    QCOMPARE(Dialog().height(), platform::TwipsToPixelsY(4980 - platform::kFrameHeightTwips));
  }

  void infoThenBodyWriteTheBlocksBesideTheRecording() {
    Load(QStringLiteral("hello_u8_22k.wav"));
    MessageAnswerer answerer;
    Select(kInfoLeft, kInfoWidth);
    RunPass(0);
    // The header shows as its 128 bytes in hex.
    QCOMPARE(Dialog().Ui().Text1->toPlainText(),
             QString::fromLatin1(Image().left(kHeaderLength).toHex(' ').toUpper() + ' '));
    QVERIFY2(window_->HeaderLine().text().startsWith(
                 QStringLiteral("Header: \"HELLO\", attribute 01 machine code, size ")),
             qPrintable(window_->HeaderLine().text()));
    QVERIFY(window_->HeaderLine().text().endsWith(QStringLiteral(", verified")));
    QCOMPARE(window_->StatusBar().currentMessage(),
             QStringLiteral("Wrote %1 (128 bytes)").arg(QDir::toNativeSeparators(Beside("_HED.dat"))));
    Select(kBodyLeft, kBodyWidth);
    RunPass(1);
    QCOMPARE(window_->StatusBar().currentMessage(), QStringLiteral("Wrote %1 (%2 bytes)")
                                                        .arg(QDir::toNativeSeparators(Beside("_DAT.dat")))
                                                        .arg(Image().size() - kHeaderLength));
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Check Sum Ok"), QStringLiteral("Check Sum Ok")}));
    QCOMPARE(answerer.Captions.first(), QStringLiteral("Tapirex"));
    QCOMPARE(ReadAll(Beside("_HED.dat")), Image().left(kHeaderLength));
    QCOMPARE(ReadAll(Beside("_DAT.dat")), Image().mid(kHeaderLength));
    QVERIFY(Dialog().Ui().Label1->text().contains(QStringLiteral(" Byte ")));
    QVERIFY(!Dialog().Ui().Label4->text().isEmpty());
    QVERIFY(!window_->Ui().Picture1->OverlayLine().Visible);
    QCOMPARE(module_->PassOk[0], 1);
    QCOMPARE(module_->PassOk[1], 1);
  }

  void aSelectionOutsideTheRecordingSaysSo() {
    Load(QStringLiteral("hello_u8_22k.wav"));
    MessageAnswerer answerer;
    Select(static_cast<float>(module_->SampleCount) + 1000, 500);
    RunPass(0);
    QTRY_COMPARE(answerer.Texts.size(), 1);
    QVERIFY(answerer.Texts.first().contains(QStringLiteral("fewer than 10 samples")));
    QVERIFY(ReadAll(Beside("_HED.dat")).isEmpty());
  }

  void longBlocksShowTheirHexDump() {
    Load(QStringLiteral("two_programs.wav"));
    MessageAnswerer answerer;
    Select(kBodyLeft, 586000);
    RunPass(1);
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Check Sum Ok")}));
    const QString dump = Dialog().Ui().Text1->toPlainText();
    QCOMPARE(dump.count(QLatin1Char(' ')), 256);  // the block's first 256 bytes, "XX " each
    QVERIFY(!dump.contains(QLatin1Char('\r')));
  }

  void mztModeLeadsThroughHeaderThenBody() {
    Load(QStringLiteral("hello_u8_22k.wav"));
    MessageAnswerer answerer;
    Dialog().Ui().Check2->setChecked(true);
    QVERIFY(Pass(0).isEnabled());
    QVERIFY(!Pass(1).isEnabled());

    Select(kInfoLeft, kInfoWidth);
    RunPass(0);
    QVERIFY(!Pass(0).isEnabled());
    QVERIFY(Pass(1).isEnabled());
    QVERIFY(!QFile::exists(Beside("_HED.dat")));

    Select(kBodyLeft, kBodyWidth);
    RunPass(1);
    QCOMPARE(ReadAll(Beside(".mzt")), Image());
    QVERIFY(Pass(0).isEnabled());
    QVERIFY(!Pass(1).isEnabled());

    // A new drop asks for the header again.
    Pass(1).setEnabled(true);
    QVERIFY(DropFiles(*window_->Ui().Picture1, {recording_}));
    QVERIFY(Pass(0).isEnabled());
    QVERIFY(!Pass(1).isEnabled());

    // Clearing the mode enables both.
    Dialog().Ui().Check2->setChecked(false);
    QVERIFY(Pass(0).isEnabled());
    QVERIFY(Pass(1).isEnabled());
    QCOMPARE(answerer.Texts.size(), 2);
  }

  void failedRunDrawsTheErrorWaveform() {
    Load(QStringLiteral("hello_very_noisy.wav"));
    MessageAnswerer answerer;
    QFile good(Beside("_DAT.dat"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("a body that verified");
    good.close();
    Select(kBodyLeft, kBodyWidth);
    RunPass(1);
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Data Error")}));
    // The failed block went beside the good one, and the status bar says so.
    QCOMPARE(ReadAll(Beside("_DAT.dat")), QByteArray("a body that verified"));
    QVERIFY(QFile::exists(Beside("_DAT.bad.dat")));
    QVERIFY(window_->StatusBar().currentMessage().contains(QStringLiteral("_DAT.bad.dat")));
    QVERIFY(window_->StatusBar().currentMessage().contains(QStringLiteral("did not verify")));
    const std::int32_t position = Session().ErrorPosition();
    QVERIFY(position > kBodyLeft && position < kBodyLeft + kBodyWidth);
    QVERIFY(Dialog().Ui().Label1->text().startsWith(QStringLiteral("Error Position =")));
    QVERIFY(Dialog().Ui().Label1->text().endsWith(QString::number(position)));

    platform::PlotSurface& plot = *Dialog().Ui().Picture1;
    QCOMPARE(plot.ScaleWidth(), 300.0f);
    const QImage failed = plot.Drawing().copy();
    QVERIFY(CountPixels(failed, qRgb(0, 0, 0)) > 300);   // the trace
    QVERIFY(CountPixels(failed, qRgb(255, 0, 0)) > 20);  // threshold line and marker
    Dialog().Ui().Check3->setChecked(true);              // the plot was kept while hidden
    QCOMPARE(plot.Drawing(), failed);

    // Reverse flips the trace; the threshold scroll bar moves the threshold line.
    Dialog().Ui().Check1->setChecked(true);
    QVERIFY(plot.Drawing() != failed);
    Dialog().Ui().Check1->setChecked(false);
    QCOMPARE(plot.Drawing(), failed);
    Dialog().Ui().VScroll1->setValue(200);
    QVERIFY(plot.Drawing() != failed);

    // ErrorPosition outlives the dialog: a new one redraws around it on Reverse.
    Dialog().close();
    QVERIFY(!Session().Dialog());
    QTest::mouseClick(window_->Ui().Command1, Qt::LeftButton);
    QCOMPARE(Session().ErrorPosition(), position);
    QCOMPARE(Dialog().Ui().Label5->text(), QStringLiteral("120"));
    Dialog().Ui().Check1->setChecked(true);
    QVERIFY(CountPixels(Dialog().Ui().Picture1->Drawing(), qRgb(0, 0, 0)) > 300);
  }

  void reverseDrawsNothingBeforeAnyRun() {
    Dialog().Ui().Check1->setChecked(true);
    Dialog().Ui().VScroll1->setValue(10);
    QCOMPARE(CountPixels(Dialog().Ui().Picture1->Drawing(), qRgb(0, 0, 0)), 0);
  }

  void aSecondPassDuringARunIsIgnored() {
    Load(QStringLiteral("hello_u8_22k.wav"));
    MessageAnswerer answerer;
    Select(kInfoLeft, kInfoWidth);
    bool pressed = false;
    DuringTheRun([&] {
      QTest::mouseClick(&Pass(0), Qt::LeftButton);
      QTest::mouseClick(&Pass(1), Qt::LeftButton);
      pressed = true;
    });
    RunPass(0);
    QVERIFY(pressed);
    QTest::qWait(50);
    QVERIFY(!Session().Running());
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Check Sum Ok")}));
    QVERIFY(!QFile::exists(Beside("_DAT.dat")));
  }

  void escapeOrClosingTheDialogStopsARun_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("Esc in the main window") << false;
    QTest::newRow("closing the dialog") << true;
  }

  void escapeOrClosingTheDialogStopsARun() {
    QFETCH(bool, close);
    Load(QStringLiteral("hello_u8_22k.wav"));
    MessageAnswerer answerer;
    QStringList status;
    connect(&Session(), &ConvertSession::Status, this, [&](const QString& text) { status << text; });
    Select(kInfoLeft, kInfoWidth);
    DuringTheRun([&] {
      if (close)
        Dialog().close();
      else
        QTest::keyClick(window_.get(), Qt::Key_Escape);
    });
    RunPass(0);
    QVERIFY(answerer.Texts.isEmpty());
    QVERIFY(!QFile::exists(Beside("_HED.dat")));
    QCOMPARE(module_->PassOk[0], 0);
    QVERIFY(!window_->Ui().Picture1->OverlayLine().Visible);
    QCOMPARE(status, QStringList({QStringLiteral("stopped")}));
    if (close) {
      QVERIFY(!Session().Dialog());
    } else {
      QCOMPARE(Dialog().Ui().Label1->text(), QStringLiteral("stopped"));
      // The next run is not stopped by the last one's request.
      RunPass(0);
      QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Check Sum Ok")}));
      QCOMPARE(ReadAll(Beside("_HED.dat")), Image().left(kHeaderLength));
    }
  }

  void loadsWaitAndToolsActInPlaceDuringARun() {
    Load(QStringLiteral("hello_u8_22k.wav"));
    const QString other = CopyFixture(*folder_, QStringLiteral("hello_noisy.wav"));
    MessageAnswerer answerer;
    Select(kInfoLeft, kInfoWidth);
    bool dropTaken = true;
    DuringTheRun([&] {
      dropTaken = DropFiles(*window_->Ui().Picture1, {other});
      window_->OpenRecording(other);
      QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);  // Filter
      QTest::mouseClick(window_->Ui().Command3, Qt::LeftButton);  // Amplifier
      window_->AmplifierDialog()->Ui().Text1->setText(QStringLiteral("150"));
      QTest::mouseClick(window_->AmplifierDialog()->Ui().Command1, Qt::LeftButton);
    });
    RunPass(0);
    QVERIFY(!dropTaken);
    QCOMPARE(QString::fromStdString(module_->BaseName), recording_.chopped(4));
    QCOMPARE(answerer.Texts.size(), 1);
    // Once the run has ended, loading works again.
    QVERIFY(DropFiles(*window_->Ui().Picture1, {other}));
    QCOMPARE(QString::fromStdString(module_->BaseName), other.chopped(4));
  }

  void closingTheMainWindowDuringARunEndsQuietly() {
    Load(QStringLiteral("hello_u8_22k.wav"));
    MessageAnswerer answerer;
    Select(kInfoLeft, kInfoWidth);
    DuringTheRun([&] { window_->close(); });
    RunPass(0);
    QCOMPARE(answerer.Texts.size(), 0);
    QVERIFY(!Session().Dialog());
  }
};

}  // namespace tapirex::ui::test

QTEST_MAIN(tapirex::ui::test::ConvertDialogTest)
#include "convert_dialog_test.moc"
