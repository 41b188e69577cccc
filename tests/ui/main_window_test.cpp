// The main window: drops, the selection and its read-outs, keys, scroll bars, the overview
// drag, Zoom/Fit, the layout, and the Filter and Amplifier buttons.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <memory>

#include "platform/colour.h"
#include "platform/twips.h"
#include "state/module1.h"
#include "ui/application_identity.h"
#include "ui/convert_session.h"
#include "ui/form1.h"
#include "ui/form18.h"
#include "ui/form2.h"
#include "ui/layout_twips.h"
#include "ui/selection_player.h"
#include "ui_test_support.h"
#include "view/readout_text.h"
#include "view/waveform_trace.h"

namespace tapirex::ui::test {

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<state::Module1> module_;
  std::unique_ptr<Form1> window_;
  QTemporaryDir folder_;
  QString recording_;

  platform::PlotSurface& View() { return *window_->Ui().Picture1; }
  platform::PlotSurface& Overview() { return *window_->Ui().Picture2; }

 private slots:
  void init() {
    ForgetSettings();
    module_ = std::make_unique<state::Module1>();
    window_ = std::make_unique<Form1>(*module_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    recording_ = CopyFixture(folder_, QStringLiteral("hello_u8_22k.wav"));
  }

  void cleanup() { window_.reset(); }

  void opensWithItsCaptionAndAnEmptyView() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Tapirex(MZ-700/2000) Ver 1.05"));
    QVERIFY(!View().OverlayLine().Visible);  // the decoder's cursor waits for a run
    QCOMPARE(View().Shape().Left, 1080.0f);
    QCOMPARE(View().Shape().Width, 500.0f);
    // Only the centre line and the labels: nothing black in the view.
    QCOMPARE(CountPixels(View().Drawing(), qRgb(0, 0, 0)), 0);
    QVERIFY(CountPixels(View().Drawing(), qRgb(0, 0, 255)) > 0);
  }

  void dropLoadsTheFirstFileAndWidensBothSurfaces() {
    const QString second = CopyFixture(folder_, QStringLiteral("hello_noisy.wav"));
    QVERIFY(DropFiles(View(), {recording_, second}));
    const auto fileSize = static_cast<std::int32_t>(QFileInfo(recording_).size());
    QCOMPARE(module_->SampleCount, fileSize);
    QCOMPARE(QString::fromStdString(module_->BaseName), recording_.chopped(4));
    QCOMPARE(View().ScaleWidth(), static_cast<float>(fileSize + 1));
    QCOMPARE(Overview().ScaleWidth(), static_cast<float>(fileSize + 1));
    QCOMPARE(window_->windowTitle(), QStringLiteral("hello_u8_22k.wav - Tapirex(MZ-700/2000) Ver 1.05"));
    QVERIFY(CountPixels(View().Drawing(), qRgb(0, 0, 0)) > 100);       // the trace
    QVERIFY(CountPixels(Overview().Drawing(), qRgb(255, 0, 0)) > 10);  // the box
  }

  void dropWithoutFilesOnlyResetsTheView() {
    window_->OpenRecording(recording_);
    window_->SetViewWidths(5000);
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QVERIFY(DropOn(View(), text));
    QCOMPARE(View().ScaleWidth(), static_cast<float>(module_->SampleCount + 1));
    QCOMPARE(QString::fromStdString(module_->BaseName), recording_.chopped(4));
  }

  void refusedFilesAreReportedAndChangeNothing() {
    window_->OpenRecording(recording_);
    const std::int32_t before = module_->SampleCount;
    QFile notWav(folder_.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notWav.open(QIODevice::WriteOnly));
    notWav.write("hello");
    notWav.close();
    MessageAnswerer answerer;
    // Both files of the drop are tried in turn, each refusal told.
    DropFiles(View(), {notWav.fileName(), folder_.filePath(QStringLiteral("missing.wav"))});
    window_->OpenRecording(folder_.filePath(QStringLiteral("missing.wav")));
    QCOMPARE(answerer.Texts.size(), 3);
    QVERIFY(answerer.Texts[0].contains(QStringLiteral("notes.txt")));
    QVERIFY(answerer.Texts[1].contains(QStringLiteral("missing.wav")));
    QVERIFY(answerer.Texts[2].contains(QStringLiteral("missing.wav")));
    QCOMPARE(answerer.Captions, QStringList(3, QStringLiteral("Tapirex")));
    QCOMPARE(module_->SampleCount, before);
  }

  void pressAndDragSetTheSelectionAndTheReadOuts() {
    window_->OpenRecording(recording_);
    window_->SetViewWidths(1000);  // a unit or so per pixel
    module_->ViewOffset = 500;
    const QPoint press = PixelAt(View(), 600, 100);
    const QPoint left = PixelAt(View(), 300, 100);
    const float widthBefore = View().Shape().Width;
    QTest::mousePress(&View(), Qt::LeftButton, Qt::NoModifier, press);
    const float pressX = View().Shape().Left;
    QVERIFY(qAbs(pressX - 600) < 3);
    QCOMPARE(View().Shape().Width, widthBefore);  // a press alone keeps the width
    QMouseEvent drag(QEvent::MouseMove, QPointF(left), QPointF(View().mapToGlobal(left)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&View(), &drag);
    const float dragX =
        static_cast<float>(View().ToUser(QPointF(left - View().contentsRect().topLeft())).x());
    QCOMPARE(View().Shape().Left, pressX);  // dragging left widens to the right of the press
    QCOMPARE(View().Shape().Width, qAbs(dragX - pressX) + 1);
    QCOMPARE(window_->Ui().Label1->text(),
             QString::fromStdString(view::SelectionText(500, {pressX, View().Shape().Width})));
    QCOMPARE(window_->Ui().Label2->text(), QString::fromStdString(view::PositionText(500, dragX)));
    QVERIFY(View().Shape().Height > 255);  // a press lets the rectangle reach past the bottom
    QTest::mouseRelease(&View(), Qt::LeftButton, Qt::NoModifier, left);

    // Without a button only the read-outs follow the pointer.
    const float width = View().Shape().Width;
    QMouseEvent hover(QEvent::MouseMove, QPointF(press), QPointF(View().mapToGlobal(press)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&View(), &hover);
    QCOMPARE(View().Shape().Width, width);
    QVERIFY(window_->Ui().Label2->text().startsWith(QStringLiteral("Position =")));
  }

  void pageKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<float>("start");
    QTest::addColumn<float>("expected");
    const int none = Qt::NoModifier;
    QTest::newRow("PgDn: a fifth") << int(Qt::Key_PageDown) << none << 0.0f << 1000.0f;
    QTest::newRow("Shift+PgDn: a view") << int(Qt::Key_PageDown) << int(Qt::ShiftModifier) << 0.0f << 5000.0f;
    QTest::newRow("Ctrl+PgDn") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << 0.0f << 5000.0f;
    QTest::newRow("Alt+PgDn") << int(Qt::Key_PageDown) << int(Qt::AltModifier) << 0.0f << 5000.0f;
    QTest::newRow("keypad PgDn has no modifier")
        << int(Qt::Key_PageDown) << int(Qt::KeypadModifier) << 0.0f << 1000.0f;
    QTest::newRow("PgDn stops at SampleCount") << int(Qt::Key_PageDown) << none << 524000.0f << -1.0f;
    QTest::newRow("Ctrl+Shift+PgUp to 0")
        << int(Qt::Key_PageUp) << int(Qt::ControlModifier | Qt::ShiftModifier) << 300.0f << 0.0f;
    QTest::newRow("PgUp: a fifth") << int(Qt::Key_PageUp) << none << 3000.0f << 2000.0f;
    QTest::newRow("other keys leave it") << int(Qt::Key_A) << none << 3000.0f << 3000.0f;
  }

  void pageKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(float, start);
    QFETCH(float, expected);
    window_->OpenRecording(recording_);
    window_->SetViewWidths(5000);
    if (expected < 0) expected = static_cast<float>(module_->SampleCount);
    // Sent to the window and to a scroll bar, which would take Page keys for itself: the
    // window sees them first either way.
    for (QWidget* target :
         {static_cast<QWidget*>(window_.get()), static_cast<QWidget*>(window_->Ui().HScroll1)}) {
      module_->ViewOffset = start;
      const int scrollBefore = window_->Ui().HScroll1->value();
      QTest::keyClick(target, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
      QCOMPARE(module_->ViewOffset, expected);
      QCOMPARE(window_->Ui().HScroll1->value(), scrollBefore);
    }
  }

  void scrollBarsMoveAndZoomTheView() {
    window_->OpenRecording(recording_);
    window_->SetViewWidths(5000);
    QScrollBar& position = *window_->Ui().HScroll1;
    position.setValue(10000);
    QCOMPARE(module_->ViewOffset, 5000.0f);
    position.setValue(5000);
    QCOMPARE(module_->ViewOffset, 2500.0f);

    // Dragging the thumb draws straight to the screen until the value is set.
    position.setSliderDown(true);
    position.setSliderPosition(2000);
    QCOMPARE(module_->ViewOffset, 1000.0f);
    QVERIFY(!View().AutoRedraw());
    position.setSliderDown(false);
    QVERIFY(View().AutoRedraw());
    QCOMPARE(module_->ViewOffset, 1000.0f);

    QScrollBar& zoom = *window_->Ui().VScroll1;
    QCOMPARE(zoom.minimum(), -15);
    QCOMPARE(zoom.maximum(), 15);
    zoom.setValue(-1);
    QCOMPARE(View().ScaleWidth(), 5000.0f);
    QCOMPARE(module_->ViewOffset, 1000.0f);
    zoom.setValue(1);
    QCOMPARE(View().ScaleWidth(), 20000.0f);
  }

  void overviewDragMovesTheViewsLeftEdge() {
    window_->OpenRecording(recording_);
    window_->SetViewWidths(5000);
    Overview().SetScaleWidth(static_cast<float>(module_->SampleCount + 1));
    const int y = Overview().contentsRect().center().y();
    auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
      QMouseEvent event(type, QPointF(at), QPointF(Overview().mapToGlobal(at)),
                        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(&Overview(), &event);
    };

    // A press at the very left rounds to 0: the moves that follow do nothing.
    module_->ViewOffset = 777;
    send(QEvent::MouseButtonPress, {Overview().contentsRect().left(), y}, Qt::LeftButton);
    send(QEvent::MouseMove, {200, y}, Qt::LeftButton);
    QCOMPARE(module_->ViewOffset, 777.0f);
    send(QEvent::MouseButtonRelease, {200, y}, Qt::NoButton);

    send(QEvent::MouseButtonPress, {100, y}, Qt::LeftButton);
    QVERIFY(!View().AutoRedraw());
    QCOMPARE(module_->ViewOffset, 777.0f);  // the press alone does not move the view
    send(QEvent::MouseMove, {250, y}, Qt::LeftButton);
    const float expected =
        static_cast<float>(Overview().ToUser(QPointF(250 - Overview().contentsRect().left(), 0)).x());
    QCOMPARE(module_->ViewOffset, expected);
    send(QEvent::MouseMove, {-20, y}, Qt::LeftButton);  // left of the bar's 0: stays
    QCOMPARE(module_->ViewOffset, expected);
    send(QEvent::MouseButtonRelease, {-20, y}, Qt::NoButton);
    QVERIFY(View().AutoRedraw());
    QVERIFY(CountPixels(View().Drawing(), qRgb(0, 0, 0)) > 100);
  }

  void zoomAndFit() {
    window_->OpenRecording(recording_);
    module_->ViewOffset = 1000;
    View().SetShape({250, 0, 61, 255, 0x8080FF, true});
    QTest::mouseClick(window_->Ui().Command4[0], Qt::LeftButton);
    QCOMPARE(module_->ViewOffset, 1250.0f);
    QCOMPARE(View().ScaleWidth(), 61.0f);
    QTest::mouseClick(window_->Ui().Command4[1], Qt::LeftButton);
    QCOMPARE(module_->ViewOffset, 0.0f);
    QCOMPARE(View().ScaleWidth(), static_cast<float>(module_->SampleCount));
  }

  // Fit, the zoom bar and Zoom keep the selection over the same samples, drawn where those
  // samples are now, so that Info decodes what was selected.
  void fitAndZoomKeepTheSelectionOnItsSamples() {
    window_->OpenRecording(recording_);
    window_->ShowAndSelect({200000, 100000}, 263829, 263829 + 26000);
    const auto selected = [this] {
      const platform::RectOverlay& shape = View().Shape();
      return std::pair<double, double>{module_->ViewOffset + shape.Left, shape.Width};
    };
    const std::pair<double, double> before = selected();
    QTest::mouseClick(window_->Ui().Command4[1], Qt::LeftButton);
    QCOMPARE(module_->ViewOffset, 0.0f);
    QCOMPARE(selected(), before);
    window_->Ui().VScroll1->setValue(3);
    QCOMPARE(selected(), before);
    QTest::mouseClick(window_->Ui().Command4[0], Qt::LeftButton);
    QCOMPARE(module_->ViewOffset, 263829.0f);
    QCOMPARE(selected(), before);
    QCOMPARE(View().Shape().Left, 0.0f);  // the selection fills the zoomed view
  }

  void fitWithoutARecordingKeepsAUsableScale() {
    const float before = View().ScaleWidth();
    QTest::mouseClick(window_->Ui().Command4[1], Qt::LeftButton);
    QCOMPARE(View().ScaleWidth(), before);
  }

  void opensAtTheDesignedSizeWithEveryControlInPlace() {
    // The designed client area, wider by the room of the Scan button beside Convert.
    QCOMPARE(window_->Client().size(),
             QSize(platform::TwipsToPixelsX(8580 + form1_layout::kScanButtonRoom - 120), 170));
    struct Placed {
      QWidget* Control;
      platform::TwipsRect Designed;
    };
    const Form1Controls& ui = window_->Ui();
    // The view and the bars follow the resize rule from here on (see the resize test).
    for (const Placed& p :
         {Placed{ui.Command1, {7620, 60, 855, 315}}, Placed{ui.Command4[0], {4380, 60, 615, 315}},
          Placed{ui.Command2, {5700, 60, 915, 315}}, Placed{ui.Label1, {120, 300, 4155, 195}},
          Placed{ui.Label2, {120, 60, 1635, 195}}}) {
      QWidget expected;
      platform::PlaceInTwips(expected, p.Designed);
      QCOMPARE(p.Control->geometry(), expected.geometry());
      QCOMPARE(p.Control->parentWidget(), &window_->Client());
    }
    // The lines below the client area and the menu bar above it cover none of it.
    const QRect client(window_->Client().mapTo(window_.get(), QPoint(0, 0)), window_->Client().size());
    QVERIFY(window_->HeaderLine().geometry().top() >= client.bottom());
    QVERIFY(window_->MenuBar().geometry().bottom() <= client.top());
  }

  void theSmallestWindowKeepsEveryControlInReach() {
    window_->resize(300, 90);
    QTRY_VERIFY(window_->Client().width() >=
                platform::TwipsToPixelsX(8580 + form1_layout::kScanButtonRoom - 120));
    for (QWidget* control : window_->Client().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      // Whole, but for the pixel of the Convert button that the design puts past the edge.
      const QRect visible = control->geometry() & window_->Client().rect();
      QVERIFY2(visible.height() == control->height() && visible.width() >= control->width() - 2,
               qPrintable(control->objectName()));
      QVERIFY(control->height() > 0);
    }
    // The bottom label stays whole on the low view.
    window_->DRAW();
    const QImage drawing = View().Drawing();
    int lowestBlue = 0;
    for (int y = 0; y < drawing.height(); ++y)
      for (int x = 0; x < 20; ++x)
        if ((drawing.pixel(x, y) & 0xFFFFFF) == 0x0000FF) lowestBlue = y;
    QVERIFY(lowestBlue < drawing.height() - 1);
  }

  void resizeLaysOutTheViewAndTheBars() {
    const int below = window_->height() - window_->Client().height();
    window_->resize(platform::TwipsToPixelsX(12000 - platform::kFrameWidthTwips),
                    platform::TwipsToPixelsY(6000 - platform::kFrameHeightTwips) + below);
    QTRY_COMPARE(window_->Ui().Picture1->width(), platform::TwipsToPixelsX(12000 - 600));
    QCOMPARE(window_->Ui().HScroll1->width(), window_->Ui().Picture1->width());
    QCOMPARE(window_->Ui().Picture2->width(), window_->Ui().Picture1->width());
    QCOMPARE(window_->Ui().Picture1->height(), platform::TwipsToPixelsY(6000 - 1500));
    QCOMPARE(window_->Ui().VScroll1->height(), window_->Ui().Picture1->height());
    QCOMPARE(window_->Ui().HScroll1->y(), platform::TwipsToPixelsY(6000 - 700));
    QCOMPARE(View().ScaleHeight(), 255.0f);
    QCOMPARE(View().Shape().Height, 255.0f);
  }

  void filterSmoothsTheSelection() {
    window_->OpenRecording(recording_);
    View().SetShape({20000, 0, 2000, 255, 0x8080FF, true});
    const std::vector<std::uint8_t> before = module_->WaveData;
    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    QVERIFY(module_->WaveData != before);
    QVERIFY(std::equal(before.begin(), before.begin() + 20000, module_->WaveData.begin()));
  }

  void ctrlZRestoresTheSamplesBeforeTheLastFilterOrAmplifier() {
    window_->OpenRecording(recording_);
    module_->ViewOffset = 0;
    View().SetShape({20000, 0, 2000, 255, 0x8080FF, true});
    const std::vector<std::uint8_t> original = module_->WaveData;
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);  // nothing to undo yet
    QCOMPARE(module_->WaveData, original);

    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    const std::vector<std::uint8_t> filtered = module_->WaveData;
    QTest::mouseClick(window_->Ui().Command3, Qt::LeftButton);
    window_->AmplifierDialog()->Ui().Text1->setText(QStringLiteral("300"));
    QTest::mouseClick(window_->AmplifierDialog()->Ui().Command1, Qt::LeftButton);  // all data
    QVERIFY(module_->WaveData != filtered);
    const std::vector<std::uint8_t> amplified = module_->WaveData;
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, filtered);  // the amplifier undone, the filter kept
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, original);                           // and the filter before it
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);  // nothing left
    QCOMPARE(module_->WaveData, original);
    // Redo brings both back in turn, with either shortcut.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(module_->WaveData, filtered);
    QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, amplified);
    // Undone again and changed otherwise: the redo is gone.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    View().SetShape({40000, 0, 2000, 255, 0x8080FF, true});
    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    const std::vector<std::uint8_t> branched = module_->WaveData;
    QTest::keyClick(window_.get(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, branched);
    View().SetShape({20000, 0, 2000, 255, 0x8080FF, true});

    // Filter twice at once: undo gives the samples before the second pass.
    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    const std::vector<std::uint8_t> twice = module_->WaveData;
    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, twice);

    // Steps beyond the limit drop the oldest.
    window_->OpenRecording(recording_);
    View().SetShape({20000, 0, 200, 255, 0x8080FF, true});
    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    const std::vector<std::uint8_t> oldestKept = module_->WaveData;
    for (std::size_t i = 0; i < Form1::kUndoSteps; ++i)
      QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    for (std::size_t i = 0; i <= Form1::kUndoSteps; ++i)
      QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, oldestKept);

    // A new recording is never patched with samples of the old one.
    QTest::mouseClick(window_->Ui().Command2, Qt::LeftButton);
    window_->OpenRecording(recording_);
    const std::vector<std::uint8_t> reloaded = module_->WaveData;
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(module_->WaveData, reloaded);
    QCOMPARE(reloaded, original);
  }

  void fileMenuOpensRecentRecordingsAndHelpShowsTheVersion() {
    const QString other = CopyFixture(folder_, QStringLiteral("hello_noisy.wav"));
    QSettings().clear();
    window_->OpenRecording(recording_);
    window_->OpenRecording(other);
    QMenu* file = window_->MenuBar().findChildren<QMenu*>().value(0);
    QVERIFY(file);
    QMenu* recent = nullptr;
    for (QAction* action : file->actions())
      if (action->menu() && action->text().contains(QStringLiteral("Recent"))) recent = action->menu();
    QVERIFY(recent);
    emit recent->aboutToShow();
    QCOMPARE(recent->actions().size(), 2);
    // Latest first, with its folder.
    QCOMPARE(recent->actions()[0]->text(), QStringLiteral("hello_noisy.wav  (%1)").arg(folder_.path()));
    recent->actions()[1]->trigger();
    QCOMPARE(QString::fromStdString(module_->BaseName), recording_.chopped(4));

    MessageAnswerer answerer;
    for (QMenu* menu : window_->MenuBar().findChildren<QMenu*>())
      for (QAction* action : menu->actions())
        if (action->text().contains(QStringLiteral("About"))) action->trigger();
    QCOMPARE(answerer.Texts.size(), 1);
    QVERIFY(answerer.Texts[0].contains(QStringLiteral("1.05")));
  }

  void amplifierScalesAndReportsABadGain() {
    window_->OpenRecording(recording_);
    QTest::mouseClick(window_->Ui().Command3, Qt::LeftButton);
    Form2* amplifier = window_->AmplifierDialog();
    QVERIFY(amplifier);
    QCOMPARE(amplifier->windowTitle(), QStringLiteral("Amplifier"));
    QCOMPARE(amplifier->Ui().Text1->text(), QStringLiteral("100"));
    QVERIFY(amplifier->Ui().Check1->isChecked());

    amplifier->Ui().Text1->setText(QStringLiteral("0"));
    QTest::mouseClick(amplifier->Ui().Command1, Qt::LeftButton);
    const auto samples = static_cast<std::size_t>(module_->SampleCount);
    QVERIFY(std::all_of(module_->WaveData.begin(), module_->WaveData.begin() + samples,
                        [](std::uint8_t s) { return s == 127; }));

    MessageAnswerer answerer;
    amplifier->Ui().Text1->setText(QStringLiteral("loud"));
    QTest::mouseClick(amplifier->Ui().Command1, Qt::LeftButton);
    QCOMPARE(answerer.Texts.size(), 1);

    // A new show after closing starts from the designed values.
    amplifier->close();
    QTRY_VERIFY(!window_->AmplifierDialog());
    QTest::mouseClick(window_->Ui().Command3, Qt::LeftButton);
    QCOMPARE(window_->AmplifierDialog()->Ui().Text1->text(), QStringLiteral("100"));
  }

  // A leader-like tone, three samples at 60 and three at 200, in place of a recording.
  void LoadTone(std::int32_t samples) {
    module_->WaveData.assign(static_cast<std::size_t>(samples) + 255, 0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(samples); ++i)
      module_->WaveData[i] = (i / 3) % 2 ? 200 : 60;
    module_->SampleCount = samples;
    ++module_->RecordingGeneration;
  }

  static QImage BlackMask(const QImage& image) {
    QImage mask(image.size(), QImage::Format_Mono);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        mask.setPixel(x, y, (image.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0);
    return mask;
  }

  void wideViewsShowEachColumnsRangeNarrowOnesEverySample() {
    LoadTone(200000);
    module_->ViewOffset = 0;
    window_->SetViewWidths(12000);  // one pick in six: the same phase of the tone every time
    window_->DRAW();
    const QImage wide = View().Drawing();
    const int rows = wide.height();
    auto rowOf = [rows](float y) { return static_cast<int>(y / 255 * rows); };
    // Every column, clear of the labels at the left, is black from the tone's high to its low.
    for (int x = 40; x < wide.width(); ++x) {
      for (int y = rowOf(255 - 200) + 1; y < rowOf(255 - 60); ++y)
        QVERIFY2((wide.pixel(x, y) & 0xFFFFFF) == 0, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
      QVERIFY((wide.pixel(x, rowOf(255 - 230)) & 0xFFFFFF) != 0);
      QVERIFY((wide.pixel(x, rowOf(255 - 30)) & 0xFFFFFF) != 0);
    }

    // With a column or more per sample, the trace joins the samples exactly as a plain
    // polyline from the centre line's left end would.
    window_->SetViewWidths(static_cast<float>(View().PixelColumns() / 3));
    window_->DRAW();
    platform::PlotSurface reference;
    reference.resize(View().size());
    reference.SetScaleWidth(View().ScaleWidth());
    reference.SetScaleHeight(255);
    reference.Cls();
    reference.SetCurrentX(0);
    reference.SetCurrentY(127);
    std::vector<QPointF> points;
    for (const view::TracePoint& point :
         view::WaveformTrace(module_->WaveData, module_->SampleCount, 0, View().ScaleWidth()))
      points.emplace_back(point.X, point.Y);
    reference.LineThrough(points, 0);
    QCOMPARE(BlackMask(View().Drawing()), BlackMask(reference.Drawing()));
  }

  // On a dark theme the trace, the centre line and the labels stay legible, and the
  // dialog's white value boxes keep black text; on the light one the designed colours stay.
  void aDarkThemeKeepsEverythingLegible() {
    QCOMPARE(platform::ContrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(platform::Legible(Qt::black, Qt::white, platform::kLineContrast), QColor(Qt::black));
    const QPalette light = QApplication::palette();
    QPalette dark;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
      dark.setColor(role, QColor(0x20, 0x22, 0x26));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      dark.setColor(role, QColor(0xE8, 0xE8, 0xE8));
    QApplication::setPalette(dark);
    window_ = std::make_unique<Form1>(*module_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_->OpenRecording(recording_);
    window_->SetViewWidths(2000);  // a trace, not an envelope
    window_->DRAW();
    const QImage drawing = View().Drawing();
    const QColor back = dark.color(QPalette::Window);
    int legible = 0;
    int labelPixels = 0;
    for (int y = 0; y < drawing.height(); ++y)
      for (int x = 0; x < drawing.width(); ++x) {
        const QColor pixel = drawing.pixelColor(x, y);
        if (pixel == back) continue;
        if (platform::ContrastRatio(pixel, back) >= platform::kLineContrast) ++legible;
        if (pixel.blue() > pixel.red() + 40 &&
            platform::ContrastRatio(pixel, back) >= platform::kLineContrast)
          ++labelPixels;
      }
    QVERIFY2(legible > 200, qPrintable(QString::number(legible)));
    QVERIFY2(labelPixels > 10, qPrintable(QString::number(labelPixels)));
    Form18& dialog = window_->Session().ShowDialog();
    for (QLabel* value : {dialog.Ui().Label5, dialog.Ui().Label6})
      QVERIFY(platform::ContrastRatio(value->palette().color(QPalette::WindowText),
                                      value->palette().color(QPalette::Window)) >= platform::kTextContrast);
    QApplication::setPalette(light);
  }

  // Space plays the selection and stops it; without an audio device the action is off,
  // with the reason in its text and on the status line, never as an error box.
  void spacePlaysTheSelectionOrSaysWhyNot() {
    window_->OpenRecording(recording_);
    View().SetShape({20000, 0, 22050, 255, 0x8080FF, true});
    const QString reason = window_->Player().Unavailable();
    QTest::keyClick(&View(), Qt::Key_Space);
    if (!reason.isEmpty()) {
      QVERIFY(!window_->PlayAction().isEnabled());
      QVERIFY(window_->PlayAction().text().contains(reason));
      QCOMPARE(window_->StatusBar().currentMessage(), reason);
      QVERIFY(!window_->Player().Playing());
      return;
    }
    QVERIFY(window_->PlayAction().isEnabled());
    QVERIFY(window_->Player().Playing());
    QTest::keyClick(&View(), Qt::Key_Space);
    QVERIFY(!window_->Player().Playing());
    QVERIFY(!View().OverlayLine().Visible);
  }

  // Docks match the window to its menu entry by the desktop file's name.
  void theApplicationNamesItsDesktopEntry() {
    DescribeApplication();
    QCOMPARE(QGuiApplication::desktopFileName(), QLatin1String(kDesktopEntryId));
    QVERIFY(QFile::exists(QStringLiteral(TAPIREX_PACKAGING_DIR "/") + QLatin1String(kDesktopEntryId) +
                          QStringLiteral(".desktop")));
  }

  void ctrlOOpensThroughTheSameIntake() {
    MessageAnswerer answerer;
    answerer.OpenPaths << recording_;
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(answerer.ChooserCaptions, QStringList({QStringLiteral("Open recording")}));
    for (const char* pattern : {"*.wav", "*.flac", "*.aiff", "*.ogg", "*.mp3", "*.FLAC"})
      QVERIFY2(answerer.ChooserFilters.front().contains(QLatin1String(pattern)), pattern);
    QCOMPARE(QString::fromStdString(module_->BaseName), recording_.chopped(4));
    QCOMPARE(View().ScaleWidth(), static_cast<float>(module_->SampleCount + 1));

    // A cancelled chooser leaves the recording as it was. The chooser starts where the last
    // recording came from, at this start and the next.
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(answerer.ChooserCaptions.size(), 2);
    QCOMPARE(answerer.ChooserStarts, QStringList({QString(), folder_.path()}));
    window_ = std::make_unique<Form1>(*module_);
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(answerer.ChooserStarts.last(), folder_.path());
    QCOMPARE(QString::fromStdString(module_->BaseName), recording_.chopped(4));
    QVERIFY(answerer.Texts.isEmpty());
  }

  void aRecordingReadByteByByteSaysSoInTheStatusLine() {
    // Not RIFF, so only the raw path reads it; the user must learn that it was guessed at.
    const QString raw = folder_.path() + QStringLiteral("/headerless.wav");
    QFile file(raw);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4000, '\x80'));
    file.close();
    MessageAnswerer answerer;
    answerer.OpenPaths << raw;
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    const QString status = window_->StatusBar().currentMessage();
    QVERIFY2(status.startsWith(QStringLiteral("Loaded ")), qPrintable(status));
    QVERIFY2(status.contains(QStringLiteral("not a WAV layout")), qPrintable(status));
  }
};

}  // namespace tapirex::ui::test

QTEST_MAIN(tapirex::ui::test::MainWindowTest)
#include "main_window_test.moc"
