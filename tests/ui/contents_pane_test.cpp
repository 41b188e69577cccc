// The Contents tab: what a program holds as lines, the damaged ones red, Copy and Save as
// text, and a click on a line selecting its bytes on the recording.
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "recovery/impaired_recording.h"
#include "recovery/sharp_tape.h"
#include "state/module1.h"
#include "ui/contents_pane.h"
#include "ui/form1.h"
#include "ui/scan_controller.h"
#include "ui/scan_panel.h"
#include "ui_test_support.h"

namespace tapirex::ui::test {
namespace {

constexpr int kScanTimeoutMs = 120000;

// An SP-5025 program: 10 PRINT "HI", 20 GOTO 10, then the end mark.
std::vector<std::uint8_t> BasicBody() {
  return {0x0B, 0x00, 0x0A, 0x00, 0x85, ' ', '"', 'H', 'I',  '"',  0x0D,
          0x09, 0x00, 0x14, 0x00, 0x89, ' ', '1', '0', 0x0D, 0x00, 0x00};
}

tape::HeaderFields BasicFields() {
  tape::HeaderFields fields;
  fields.Attribute = 0x02;
  fields.Size = static_cast<std::uint16_t>(BasicBody().size());
  fields.Load = 0x4806;
  return fields;
}

QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.item(i)->text();
  return texts;
}

}  // namespace

class ContentsPaneTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheViewThatSuitsTheProgramAndTheOthersOnRequest() {
    ContentsPane pane;
    QVERIFY(!pane.CopyButton().isEnabled());
    pane.Show(QStringLiteral("HI"), BasicFields(), BasicBody(), {});
    QCOMPARE(Texts(pane.Lines()),
             (QStringList{QStringLiteral("10 PRINT \"HI\""), QStringLiteral("20 GOTO 10")}));
    QVERIFY(pane.CopyButton().isEnabled());
    pane.ViewChoice().setCurrentIndex(3);  // Dump
    QCOMPARE(pane.Lines().count(), 2);
    QVERIFY(pane.Lines().item(0)->text().startsWith(QStringLiteral("4806  0000  0B 00 0A 00 85")));
    // Choosing a BASIC shows the listing in it: read as SA-5510 the keywords differ.
    pane.BasicChoice().setCurrentIndex(2);
    QCOMPARE(pane.View().Kind, contents::ViewKind::Listing);
    QCOMPARE(pane.View().Dialect, contents::Basic::Sa5510);
    QCOMPARE(pane.Lines().item(0)->text(), QStringLiteral("10 =< \"HI\""));
    pane.ShowNothing(QStringLiteral("nothing"));
    QCOMPARE(pane.Lines().count(), 0);
    QVERIFY(!pane.SaveButton().isEnabled());
  }

  void damagedLinesAreRed() {
    ContentsPane pane;
    pane.Show(QStringLiteral("HI"), BasicFields(), BasicBody(), {{12, 12}});
    QVERIFY(!pane.MarkedDamaged(0));
    QVERIFY(pane.MarkedDamaged(1));
    QCOMPARE(pane.Lines().item(1)->foreground().color(), QColor(200, 0, 0));
    QCOMPARE(pane.Lines().item(0)->foreground().style(), Qt::NoBrush);
  }

  void aClickOnALineGivesItsBytes() {
    ContentsPane pane;
    pane.show();
    pane.Show(QStringLiteral("HI"), BasicFields(), BasicBody(), {});
    QSignalSpy chosen(&pane, &ContentsPane::BytesChosen);
    QListWidget& lines = pane.Lines();
    QTest::mouseClick(lines.viewport(), Qt::LeftButton, {}, lines.visualItemRect(lines.item(1)).center());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen[0][0].value<std::size_t>(), std::size_t{11});
    QCOMPARE(chosen[0][1].value<std::size_t>(), std::size_t{9});
  }

  void copyAndSaveGiveTheLines() {
    ContentsPane pane;
    std::vector<std::uint8_t> body = BasicBody();
    body[7] = 0xE1;  // a graphic character in the string, written as Unicode
    pane.Show(QStringLiteral("HI"), BasicFields(), body, {});
    const QString expected = QStringLiteral("10 PRINT \"\u2660I\"\n20 GOTO 10\n");
    QCOMPARE(pane.AsText(), expected);
    QTest::mouseClick(&pane.CopyButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QTemporaryDir folder;
    QVERIFY(pane.SaveText(folder.filePath(QStringLiteral("hi.txt"))));
    QCOMPARE(QString::fromUtf8(ReadAll(folder.filePath(QStringLiteral("hi.txt")))), expected);
    QVERIFY(!pane.SaveText(folder.filePath(QStringLiteral("missing/hi.txt"))));
  }

  // In the window: a scanned program's row fills the Contents tab, and a line's bytes are
  // selected where they lie in the body's first copy, later lines further on.
  void choosingARowShowsItsContentsAndALineSelectsItsBytes() {
    QTemporaryDir folder;
    std::vector<std::uint8_t> header =
        testing::HeaderBytes({'H', 'I'}, static_cast<std::uint16_t>(BasicBody().size()));
    header[tape::kAttributeOffset] = 0x02;
    testing::SharpTape tape;
    tape.Block(header, true).Block(BasicBody(), false);
    const QString path = folder.filePath(QStringLiteral("basic.wav"));
    std::vector<double> signal;
    for (const std::uint8_t sample : tape.Render(22050)) signal.push_back((sample - 128) / 127.0);
    testing::WriteWav(path.toStdString(), signal, 22050, testing::SampleFormat::U8);

    state::Module1 module;
    Form1 window(module);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.OpenRecording(path);
    ScanController& scan = window.Scan();
    QSignalSpy ended(&scan, &ScanController::ScanEnded);
    QTest::mouseClick(&scan.ScanButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kScanTimeoutMs));
    ScanPanel& panel = scan.Panel();
    QTreeWidgetItem* row = panel.Tree().topLevelItem(0)->child(0);
    panel.Tree().setCurrentItem(row);

    auto* pane = panel.findChild<ContentsPane*>(QStringLiteral("ContentsPane"));
    QVERIFY(pane);
    QVERIFY(panel.Tabs().indexOf(pane) >= 0);
    QCOMPARE(Texts(pane->Lines()),
             (QStringList{QStringLiteral("10 PRINT \"HI\""), QStringLiteral("20 GOTO 10")}));

    const auto selected = [&window, &module] {
      const platform::RectOverlay shape = window.Ui().Picture1->Shape();
      return std::pair{module.ViewOffset + shape.Left, module.ViewOffset + shape.Left + shape.Width};
    };
    pane->Lines().setCurrentRow(0);
    const auto [firstStart, firstEnd] = selected();
    pane->Lines().setCurrentRow(1);
    const auto [secondStart, secondEnd] = selected();
    QVERIFY(firstEnd > firstStart);
    QVERIFY(qAbs(secondStart - firstEnd) < 2);  // the second line's bytes follow the first's
    // Eleven and nine bytes of frames: the lines' selections are in proportion.
    QVERIFY(secondEnd - secondStart < firstEnd - firstStart);
    // Both inside what "Select body" selects: the body's copy with a margin either side.
    QTest::mouseClick(&panel.SelectBodyButton(), Qt::LeftButton);
    const auto [bodyStart, bodyEnd] = selected();
    QVERIFY(firstStart > bodyStart);
    QVERIFY(secondEnd < bodyEnd);
    QVERIFY(secondEnd - firstStart < (bodyEnd - bodyStart) / 2);  // two short lines, a small part of it
  }
};

}  // namespace tapirex::ui::test

QTEST_MAIN(tapirex::ui::test::ContentsPaneTest)
#include "contents_pane_test.moc"
