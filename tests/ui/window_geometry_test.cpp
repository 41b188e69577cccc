// Where the windows go: the main window never grows past the screen, the dialogs open whole
// on it, and the window comes back as it was left.

#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <memory>

#include "platform/screen_fit.h"
#include "state/module1.h"
#include "ui/convert_session.h"
#include "ui/form1.h"
#include "ui/form18.h"
#include "ui/form2.h"
#include "ui/scan_controller.h"
#include "ui_test_support.h"

namespace tapirex::ui::test {

class WindowGeometryTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<state::Module1> module_;
  std::unique_ptr<Form1> window_;
  QTemporaryDir folder_;

  QRect Screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

  void ScanFixture() {
    window_->OpenRecording(CopyFixture(folder_, QStringLiteral("hello_u8_22k.wav")));
    QSignalSpy ended(&window_->Scan(), &ScanController::ScanEnded);
    window_->Scan().ScanLoaded();
    QVERIFY(ended.wait(120000));
  }

 private slots:
  void init() {
    ForgetSettings();
    module_ = std::make_unique<state::Module1>();
    window_ = std::make_unique<Form1>(*module_);
  }

  void cleanup() {
    window_.reset();
    module_.reset();
  }

  // Screens of several sizes, as plain rectangles: a window or dialog is moved, and shrunk
  // only when larger, to lie whole on the screen.
  void fitInsideKeepsEverythingOnAFakeScreen_data() {
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");
    const QRect fullHd(0, 0, 1920, 1080);
    QTest::newRow("inside stays") << QRect(100, 100, 400, 300) << fullHd << QRect(100, 100, 400, 300);
    QTest::newRow("below the bottom") << QRect(1000, 1093, 400, 300) << fullHd << QRect(1000, 780, 400, 300);
    QTest::newRow("past the right") << QRect(1800, 10, 400, 300) << fullHd << QRect(1520, 10, 400, 300);
    QTest::newRow("taller than the screen") << QRect(0, 0, 1600, 1130) << fullHd << QRect(0, 0, 1600, 1080);
    QTest::newRow("second screen, left of it")
        << QRect(1800, 200, 400, 300) << QRect(1920, 0, 1280, 1024) << QRect(1920, 200, 400, 300);
    QTest::newRow("scaled by two, panel below")
        << QRect(0, 0, 960, 629) << QRect(0, 0, 960, 540) << QRect(0, 0, 960, 540);
  }

  void fitInsideKeepsEverythingOnAFakeScreen() {
    QFETCH(QRect, wanted);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    QCOMPARE(platform::FitInside(wanted, screen), expected);
  }

  void theWindowGrowsForThePanelOnlyAsFarAsTheScreen() {
    const QRect fullHd(0, 0, 1920, 1080);
    QCOMPARE(platform::GrownWithin({1600, 900}, 230, fullHd), QSize(1600, 1080));
    QCOMPARE(platform::GrownWithin({632, 227}, 230, fullHd), QSize(632, 457));
    QCOMPARE(platform::GrownWithin({1264, 1100}, 230, fullHd), QSize(1264, 1100));  // never shrinks
  }

  // On the real (offscreen) screen: a window almost as tall as the screen keeps its status
  // line on it after the first scan, the panel sharing the height through the splitter.
  void theFirstScanKeepsTheWindowOnTheScreen() {
    const QRect screen = Screen();
    window_->setGeometry(screen.left(), screen.top(), screen.width() * 3 / 4, screen.height() - 40);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    ScanFixture();
    QVERIFY(window_->Scan().Panel().isVisible());
    QVERIFY2(screen.contains(window_->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(window_->frameGeometry().x())
                            .arg(window_->frameGeometry().y())
                            .arg(window_->frameGeometry().width())
                            .arg(window_->frameGeometry().height())));
    const QRect status(window_->StatusBar().mapToGlobal(QPoint(0, 0)), window_->StatusBar().size());
    QVERIFY(screen.contains(status));
    QCOMPARE(window_->Splitter().count(), 2);
    QVERIFY(window_->Splitter().sizes()[1] > 50);
  }

  // Convert and Amplifier open below the window, moved up onto the screen when the window
  // sits at its bottom.
  void dialogsOpenWholeOnTheScreen() {
    const QRect screen = Screen();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->move(screen.left() + 20, screen.bottom() - window_->frameGeometry().height());
    Form18& convert = window_->Session().ShowDialog();
    QVERIFY(screen.contains(convert.frameGeometry()));
    QTest::mouseClick(window_->Ui().Command3, Qt::LeftButton);
    Form2* amplifier = window_->AmplifierDialog();
    QVERIFY(amplifier);
    QVERIFY(screen.contains(amplifier->frameGeometry()));
  }

  // The size, the place and the division between waveform and panel come back at the next
  // start.
  void geometryAndSplitterAreRemembered() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->resize(700, 500);
    ScanFixture();
    window_->Splitter().setSizes({150, 250});
    const QList<int> divided = window_->Splitter().sizes();
    const QSize size = window_->size();
    window_->close();
    window_ = std::make_unique<Form1>(*module_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(window_->size(), size);
    ScanFixture();
    QCOMPARE(window_->Splitter().sizes(), divided);
  }
};

}  // namespace tapirex::ui::test

QTEST_MAIN(tapirex::ui::test::WindowGeometryTest)
#include "window_geometry_test.moc"
