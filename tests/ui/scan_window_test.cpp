// Whole-tape recovery in the main window: Scan, the programs panel, the block markers,
// choosing a block for the Convert dialog, Save all, Cancel and the queue of recordings.

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "platform/colour.h"
#include "recovery/copy_damage.h"
#include "recovery/scan_report.h"
#include "recovery/sharp_tape.h"
#include "state/module1.h"
#include "ui/block_markers.h"
#include "ui/convert_session.h"
#include "ui/form1.h"
#include "ui/form18.h"
#include "ui/scan_controller.h"
#include "ui/scan_panel.h"
#include "ui/scan_prompts.h"
#include "ui_test_support.h"

namespace tapirex::ui::test {
namespace {

constexpr int kScanTimeoutMs = 120000;

// Answers the scan's questions as a test tells it to, and remembers what was asked.
class ScriptedScanPrompts final : public ScanPrompts {
 public:
  QString ChooseFolder(QWidget*, const QString& start) override {
    FolderOffered = start;
    return Folder;
  }
  ReplaceAnswer AskReplace(QWidget*, const QString& path) override {
    Asked << path;
    if (WhileAsking) WhileAsking(path);
    return Answer;
  }
  QStringList ChooseRecordings(QWidget*, const QString&) override { return Recordings; }
  QString SaveFileName(QWidget*, const QString&, const QString& start, const QString&) override {
    SaveOffered << start;
    return SavePaths.isEmpty() ? QString() : SavePaths.takeFirst();
  }

  QString Folder;
  QString FolderOffered;
  ReplaceAnswer Answer = ReplaceAnswer::Keep;
  std::function<void(const QString&)> WhileAsking;  // what happens while the question is up
  QStringList Asked;
  QStringList Recordings;
  QStringList SaveOffered;
  QStringList SavePaths;
};

// An 8-bit mono recording with the canonical 44-byte header.
void WriteCanonicalWav(const QString& path, const std::vector<std::uint8_t>& samples, int rate) {
  QByteArray bytes;
  const auto le32 = [&bytes](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto le16 = [&bytes](std::uint16_t v) {
    bytes.append(static_cast<char>(v & 0xFF));
    bytes.append(static_cast<char>(v >> 8));
  };
  bytes.append("RIFF");
  le32(static_cast<std::uint32_t>(36 + samples.size()));
  bytes.append("WAVEfmt ");
  le32(16);
  le16(1);
  le16(1);
  le32(static_cast<std::uint32_t>(rate));
  le32(static_cast<std::uint32_t>(rate));
  le16(1);
  le16(8);
  bytes.append("data");
  le32(static_cast<std::uint32_t>(samples.size()));
  bytes.append(reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size()));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// A tape whose body lost an edge at the same byte in both copies: it cannot verify.
std::vector<std::uint8_t> DamagedTape(int rate) {
  std::vector<std::uint8_t> body(200);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const auto lostEdge = [](std::size_t bit, bool one) {
    return std::pair{bit == 40 * 9 + 3 ? testing::SharpTape::kEdgeLost : 1.0, one};
  };
  testing::SharpTape tape;
  tape.Block(testing::HeaderBytes({'B', 'R', 'O', 'K', 'E', 'N'}, 200), true)
      .Block(body, false, 2, lostEdge, lostEdge);
  return tape.Render(rate);
}

// A tape holding one program called `name` whose body is `count` bytes from `seed`.
std::vector<std::uint8_t> ProgramTape(const std::vector<std::uint8_t>& name, std::uint32_t seed) {
  constexpr std::uint16_t kSize = 150;
  testing::SharpTape tape;
  tape.Block(testing::HeaderBytes(name, kSize), true).Block(testing::PseudoRandomBytes(kSize, seed), false);
  return tape.Render(22050);
}

// Two programs: the first's header saved upright and its body the other way up, the second
// the other way up throughout.
std::vector<std::uint8_t> TurnedBlocksTape(int rate) {
  std::vector<std::uint8_t> samples;
  const auto add = [&](const std::vector<std::uint8_t>& bytes, bool header, bool turned) {
    testing::SharpTape tape;
    std::vector<std::uint8_t> block = tape.Block(bytes, header).Render(rate);
    if (turned)
      for (std::uint8_t& sample : block) sample = static_cast<std::uint8_t>(256 - sample);
    samples.insert(samples.end(), block.begin(), block.end());
  };
  constexpr std::uint16_t kSize = 150;
  add(testing::HeaderBytes({'H', 'A', 'L', 'F'}, kSize), true, false);
  add(testing::PseudoRandomBytes(kSize, 4), false, true);
  add(testing::HeaderBytes({'T', 'U', 'R', 'N', 'E', 'D'}, kSize), true, true);
  add(testing::PseudoRandomBytes(kSize, 5), false, true);
  return samples;
}

QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("*.mzt")}, QDir::Files, QDir::Name);
}

}  // namespace

class ScanWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<state::Module1> module_;
  std::unique_ptr<Form1> window_;
  std::unique_ptr<QTemporaryDir> folder_;
  ScriptedScanPrompts prompts_;

  ScanController& Scan() { return window_->Scan(); }
  ScanPanel& Panel() { return Scan().Panel(); }
  QTreeWidget& Tree() { return Panel().Tree(); }
  QTreeWidgetItem& Row(int group, int row) { return *Tree().topLevelItem(group)->child(row); }

  // Presses Scan and waits for the scan and any queue after it to end.
  void ScanAndWait() {
    QSignalSpy ended(&Scan(), &ScanController::ScanEnded);
    QTest::mouseClick(&Scan().ScanButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kScanTimeoutMs));
  }

  void RunPass(int index) {
    Form18& dialog = window_->Session().ShowDialog();
    QTest::mouseClick(dialog.Ui().Command1[static_cast<std::size_t>(index)], Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->Session().Running(), 60000);
  }

  QString LoadFixture(const QString& name) {
    const QString path = CopyFixture(*folder_, name);
    window_->OpenRecording(path);
    return path;
  }

 private slots:
  void init() {
    ForgetSettings();
    folder_ = std::make_unique<QTemporaryDir>();
    module_ = std::make_unique<state::Module1>();
    window_ = std::make_unique<Form1>(*module_);
    Scan().SetPrompts(&prompts_);
    prompts_ = {};
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }

  void cleanup() {
    window_.reset();
    module_.reset();
  }

  void twoProgramsGiveTwoVerifiedRowsAndMarkers() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    QVERIFY(!Panel().isVisible());  // the window looks as designed until a scan
    QSignalSpy ended(&Scan(), &ScanController::ScanEnded);
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    // The recording stays as it is while the scan reads it.
    QVERIFY(!window_->Ui().Command2->isEnabled());
    QVERIFY(!window_->Ui().Command3->isEnabled());
    int furthest = 0;
    connect(&Panel().ProgressBar(), &QProgressBar::valueChanged, this,
            [&furthest](int value) { furthest = std::max(furthest, value); });
    QVERIFY(ended.wait(kScanTimeoutMs));
    QCOMPARE(furthest, 100);  // the bar reaches its end before the rows come
    QVERIFY(window_->Ui().Command2->isEnabled());
    QVERIFY(Panel().isVisible());

    QCOMPARE(Tree().topLevelItemCount(), 1);
    QCOMPARE(Tree().topLevelItem(0)->childCount(), 2);
    struct Expected {
      const char *Name, *Type, *Size, *Load, *Exec;
    };
    const Expected expected[] = {{"SPACE GAME", "02 BASIC program", "2000 (07D0)", "6BCF", "0000"},
                                 {"ZEROS", "01 machine code", "64 (0040)", "1200", "1200"}};
    for (int r = 0; r < 2; ++r) {
      QCOMPARE(Row(0, r).text(kName), QString::fromLatin1(expected[r].Name));
      QCOMPARE(Row(0, r).text(kType), QString::fromLatin1(expected[r].Type));
      QCOMPARE(Row(0, r).text(kSize), QString::fromLatin1(expected[r].Size));
      QCOMPARE(Row(0, r).text(kLoad), QString::fromLatin1(expected[r].Load));
      QCOMPARE(Row(0, r).text(kExec), QString::fromLatin1(expected[r].Exec));
      QCOMPARE(Row(0, r).text(kStatus), QStringLiteral("verified"));
      QCOMPARE(Row(0, r).text(kFamily), QStringLiteral("MZ-700"));
      QCOMPARE(Row(0, r).text(kPolarity), QStringLiteral("normal"));
      // The castool recordings hold only half a second copy.
      QCOMPARE(Row(0, r).text(kEvidence),
               QString::fromStdString(recovery::EvidenceText(recovery::EvidenceLevel::OneCopy)));
      QVERIFY(!Row(0, r).toolTip(kEvidence).isEmpty());
      QCOMPARE(Row(0, r).text(kCopy), QStringLiteral("header copy1, body copy1"));
    }
    // The second program's header leader starts 40 s in (882225 samples at 22050/s).
    QVERIFY(std::abs(Row(0, 1).text(kSample).toLongLong() - 882225) < 50);
    QCOMPARE(Row(0, 1).text(kStart), QStringLiteral("0:40.010"));

    // Four blocks, each with leader, mark, data and second copy, and nothing damaged.
    const std::vector<view::Marker>& markers = Scan().WaveformMarkers().Markers();
    QCOMPARE(markers.size(), std::size_t{16});
    for (const view::Marker& marker : markers) QVERIFY(marker.Kind != view::MarkerKind::Damaged);
    // The overview shows them in colour over its black bar.
    const QImage overview = window_->Ui().Picture2->grab().toImage();
    QVERIFY(CountPixels(overview, BlockMarkers::ColourOf(view::MarkerKind::Leader).rgb()) > 0);

    // Sorting by size puts the small program first and keeps both in their group.
    Tree().sortByColumn(kSize, Qt::AscendingOrder);
    QCOMPARE(Row(0, 0).text(kName), QStringLiteral("ZEROS"));
    const QStringList lines = Panel().AsText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);  // heading, recording, two programs
    QVERIFY(lines[2].contains(
        QStringLiteral("ZEROS\t01 machine code\t64 (0040)\t1200\t1200\tMZ-700\tnormal\tverified")));

    // The markers belong to that recording: another one loaded shows none of them.
    LoadFixture(QStringLiteral("hello_u8_22k.wav"));
    QCOMPARE(CountPixels(window_->Ui().Picture2->grab().toImage(),
                         BlockMarkers::ColourOf(view::MarkerKind::Leader).rgb()),
             0);
  }

  void aChosenRowSelectsABlockThatConvertDecodes() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    ScanAndWait();
    const QRect second = Tree().visualItemRect(&Row(0, 1));
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    QCOMPARE(Scan().WaveformMarkers().CurrentProgram(), std::optional<int>(1));

    // The selection starts before the header's leader and ends after its copies, short of
    // the body's leader.
    const platform::RectOverlay& selection = window_->Selection();
    const double start = module_->ViewOffset + selection.Left;
    const double end = start + selection.Width;
    QVERIFY(start < 882225 && start > 870000);
    QVERIFY(end < 1166770 && end > 1117289);
    // The first copy verified: the selection ends after it, before the second.
    const std::vector<view::Marker>& markers = Scan().WaveformMarkers().Markers();
    for (const view::Marker& marker : markers) {
      if (marker.Program != 1 || marker.Block != 0) continue;
      if (marker.Kind == view::MarkerKind::Data) QVERIFY(end > marker.Range.End);
      if (marker.Kind == view::MarkerKind::SecondCopy) QVERIFY(end < marker.Range.Start);
    }

    MessageAnswerer answerer;
    RunPass(0);
    QTest::mouseClick(&Panel().SelectBodyButton(), Qt::LeftButton);
    const double bodyStart = module_->ViewOffset + window_->Selection().Left;
    QVERIFY(bodyStart > 1150000 && bodyStart < 1166770);
    RunPass(1);
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Check Sum Ok"), QStringLiteral("Check Sum Ok")}));
  }

  // A row chosen ticks Reverse exactly when the scan read the tape inverted, in an open
  // dialog and in one opened later, so that the decoder reads what the scan read.
  void aChosenRowSetsReverseAsTheScanReadTheTape_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("inverted");
    QTest::newRow("normal") << QStringLiteral("thirdparty/ram-check.wav") << false;
    QTest::newRow("inverted") << QStringLiteral("thirdparty/moonlander_v4.wav") << true;
  }

  void aChosenRowSetsReverseAsTheScanReadTheTape() {
    QFETCH(QString, fixture);
    QFETCH(bool, inverted);
    const QString recording = folder_->filePath(QFileInfo(fixture).fileName());
    QVERIFY(QFile::copy(FixturePath(fixture), recording));
    window_->OpenRecording(recording);
    ScanAndWait();
    const QString polarity = inverted ? QStringLiteral("inverted") : QStringLiteral("normal");
    QCOMPARE(Row(0, 0).text(kPolarity), polarity);

    Scan().ChooseBlock({0, 0}, 0);
    Form18& dialog = window_->Session().ShowDialog();
    QCOMPARE(dialog.Ui().Check1->isChecked(), inverted);
    MessageAnswerer answerer;
    RunPass(0);
    dialog.Ui().Check1->setChecked(!inverted);
    QTest::mouseClick(&Panel().SelectBodyButton(), Qt::LeftButton);
    QCOMPARE(dialog.Ui().Check1->isChecked(), inverted);
    RunPass(1);
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Check Sum Ok"), QStringLiteral("Check Sum Ok")}));
    dialog.close();
    QCoreApplication::processEvents();
    QCOMPARE(window_->Session().ShowDialog().Ui().Check1->isChecked(), inverted);
  }

  // A program's row says where its header and body were read opposite ways up, and each
  // block chosen ticks Reverse as that block was read.
  void eachBlockIsShownAndChosenInItsOwnPolarity() {
    const QString recording = folder_->filePath(QStringLiteral("turned.wav"));
    WriteCanonicalWav(recording, TurnedBlocksTape(22050), 22050);
    window_->OpenRecording(recording);
    ScanAndWait();
    QCOMPARE(Row(0, 0).text(kPolarity), QStringLiteral("header normal, body inverted"));
    QCOMPARE(Row(0, 1).text(kPolarity), QStringLiteral("inverted"));
    const struct {
      int Program, Block;
      bool Inverted;
    } chosen[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, true}};
    for (const auto& block : chosen) {
      Scan().ChooseBlock({0, block.Program}, block.Block);
      QCOMPARE(window_->Session().ShowDialog().Ui().Check1->isChecked(), block.Inverted);
    }
  }

  // Where the classic decoder fails on a block the scan verified (an independent encoder's
  // timing), the dialog keeps its own texts and says so below them, and offers the scan's
  // bytes; a run over another selection says nothing of the scan.
  void theDialogSaysWhereTheScanVerifiedWhatTheDecoderCouldNot() {
    const QString recording = folder_->filePath(QStringLiteral("conv_clean_44k_s16.wav"));
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("mzf2wav/conv_clean_44k_s16.wav")), recording));
    window_->OpenRecording(recording);
    ScanAndWait();
    QCOMPARE(Row(0, 0).text(kStatus), QStringLiteral("verified"));
    Scan().ChooseBlock({0, 0}, 0);
    Form18& dialog = window_->Session().ShowDialog();
    QVERIFY(!dialog.ScanNote().isVisible());
    const int designedHeight = dialog.height();
    MessageAnswerer answerer;
    RunPass(0);
    QCOMPARE(answerer.Texts, QStringList({QStringLiteral("Data Error")}));
    QVERIFY(dialog.Ui().Label1->text().startsWith(QStringLiteral("Error Position =")));
    QVERIFY(dialog.ScanNote().isVisible());
    QCOMPARE(dialog.ScanNote().text(),
             QStringLiteral("the scan verified this block; the classic decoder could not"));
    QVERIFY(dialog.height() > designedHeight);  // below the designed controls, not over them
    QVERIFY(dialog.ScanNote().mapTo(&dialog, QPoint(0, 0)).y() >= dialog.Ui().Text1->geometry().bottom());

    const QString saved = folder_->filePath(QStringLiteral("header.dat"));
    prompts_.SavePaths = {saved};
    QTest::mouseClick(&dialog.SaveScanBytesButton(), Qt::LeftButton);
    QCOMPARE(prompts_.SaveOffered, QStringList({recording.chopped(4) + QStringLiteral("_HED.dat")}));
    const QByteArray image = ReadAll(FixturePath(QStringLiteral("mzf2wav/screen_demo.mzf")));
    QCOMPARE(ReadAll(saved), image.left(128));
    QVERIFY(window_->StatusBar().currentMessage().contains(saved));

    // Another selection: the decoder's own result only.
    platform::RectOverlay shape = window_->Selection();
    shape.Left += 50;
    window_->Ui().Picture1->SetShape(shape);
    RunPass(0);
    QVERIFY(!dialog.ScanNote().isVisible());
  }

  // The dialog says nothing when a run found fewer than 5 bytes; the status line does.
  void aRunThatFindsNoBlockSaysSoInTheStatusLine() {
    const QString recording = folder_->filePath(QStringLiteral("conv_inverted_quiet_s16.wav"));
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("mzf2wav/conv_inverted_quiet_s16.wav")), recording));
    window_->OpenRecording(recording);
    ScanAndWait();
    Scan().ChooseBlock({0, 0}, 0);
    MessageAnswerer answerer;
    RunPass(0);
    QVERIFY(answerer.Texts.isEmpty());
    QVERIFY(window_->Session().Dialog()->Ui().Label1->text().isEmpty());
    const QString status = window_->StatusBar().currentMessage();
    QVERIFY2(status.startsWith(QStringLiteral("Info found fewer than 5 bytes")), qPrintable(status));
    // That block verified in the scan: the dialog offers its bytes below its own texts.
    QVERIFY(window_->Session().Dialog()->ScanNote().isVisible());
  }

  void doubleClickOnAMarkerSelectsItsRow() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    ScanAndWait();
    platform::PlotSurface& view = *window_->Ui().Picture1;
    // With the whole tape in view, the body of the second program lies at 1280000.
    const QPoint body = PixelAt(view, 1280000 - module_->ViewOffset, 100);
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, body);
    QCOMPARE(Panel().CurrentRow(), std::optional<ProgramKey>(ProgramKey{0, 1}));
    const double start = module_->ViewOffset + window_->Selection().Left;
    QVERIFY(start > 1150000 && start < 1166770);  // the body block, not the header
  }

  void aDamagedRecordingShowsItsStatusAndRedRanges() {
    const QString path = folder_->filePath(QStringLiteral("broken.wav"));
    WriteCanonicalWav(path, DamagedTape(22050), 22050);
    window_->OpenRecording(path);
    ScanAndWait();
    QCOMPARE(Tree().topLevelItem(0)->childCount(), 1);
    const QString status = Row(0, 0).text(kStatus);
    // Where, as minutes and seconds.
    QVERIFY2(QRegularExpression(QStringLiteral("^damaged: body 0:0\\d\\.\\d{3}-0:0\\d\\.\\d{3}$"))
                 .match(status)
                 .hasMatch(),
             qPrintable(status));
    const QColor red = Row(0, 0).foreground(kStatus).color();
    QVERIFY(red.red() > 180 && red.green() < 40 && red.blue() < 40);
    QVERIFY(platform::ContrastRatio(red, Tree().palette().color(QPalette::Base)) >= platform::kTextContrast);

    const std::vector<view::Marker>& markers = Scan().WaveformMarkers().Markers();
    const auto damaged = std::find_if(markers.begin(), markers.end(), [](const view::Marker& m) {
      return m.Kind == view::MarkerKind::Damaged;
    });
    QVERIFY(damaged != markers.end());
    QCOMPARE(damaged->Block, 1);
    // Choosing the body brings the damage into view, in red.
    Scan().ChooseBlock({0, 0}, 1);
    const QImage shown = window_->Ui().Picture1->grab().toImage();
    QVERIFY(CountPixels(shown, BlockMarkers::ColourOf(view::MarkerKind::Damaged).rgb()) > 0);

    // Saved only when asked, as the command line names it.
    prompts_.Folder = folder_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(prompts_.Folder));
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QVERIFY(FilesIn(prompts_.Folder).isEmpty());
    // Nothing saved, and the line says what was left and why.
    QVERIFY2(window_->StatusBar().currentMessage().contains(QStringLiteral("Saved 0 file(s)") +
                                                            QLatin1Char(' ')) &&
                 window_->StatusBar().currentMessage().contains(
                     QStringLiteral("skipped: BROKEN.bad.mzt (damaged; tick \"Also damaged\" to save it)")),
             qPrintable(window_->StatusBar().currentMessage()));
    Panel().IncludeDamagedBox().setChecked(true);
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QCOMPARE(FilesIn(prompts_.Folder), QStringList({QStringLiteral("BROKEN.bad.mzt")}));
  }

  // A program whose copies each pass their checksum with other bytes is skipped, saying
  // why, unless "Also damaged": then both readings are saved side by side.
  void saveAllKeepsBothReadingsOfADoubtfulProgramOnlyWhenAsked() {
    const QString path = folder_->filePath(QStringLiteral("spliced.wav"));
    testing::SharpTape tape;
    testing::BlockOfPulses(tape.Block(testing::HeaderBytes({'T', 'W', 'O'}, 64), true), false,
                           testing::PulsesOf(testing::PseudoRandomBytes(64, 7)),
                           testing::PulsesOf(testing::PseudoRandomBytes(64, 99)));
    WriteCanonicalWav(path, tape.Render(22050), 22050);
    window_->OpenRecording(path);
    ScanAndWait();
    prompts_.Folder = folder_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(prompts_.Folder));
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QVERIFY(FilesIn(prompts_.Folder).isEmpty());
    QVERIFY2(window_->StatusBar().currentMessage().contains(QStringLiteral(
                 "skipped: TWO.bad.mzt (copies disagree; tick \"Also damaged\" to save both)")),
             qPrintable(window_->StatusBar().currentMessage()));
    Panel().IncludeDamagedBox().setChecked(true);
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QCOMPARE(FilesIn(prompts_.Folder),
             QStringList({QStringLiteral("TWO.copy1.mzt"), QStringLiteral("TWO.copy2.mzt")}));
    QVERIFY(ReadAll(prompts_.Folder + QStringLiteral("/TWO.copy1.mzt")) !=
            ReadAll(prompts_.Folder + QStringLiteral("/TWO.copy2.mzt")));
  }

  // Save all writes what the command line's scan writes, file for file and byte for byte;
  // the quiet 16-bit recording verifies only when read at its own resolution.
  void saveAllWritesWhatTheCommandLineWrites_data() {
    QTest::addColumn<QString>("fixture");
    for (const char* fixture : {"two_programs.wav", "mzf2wav/conv_inverted_quiet_s16.wav",
                                "mzf2wav/conv_dropout_copy1.wav", "thirdparty/sd_bas_mz2000.wav"})
      QTest::newRow(fixture) << QString::fromLatin1(fixture);
  }

  void saveAllWritesWhatTheCommandLineWrites() {
    QFETCH(QString, fixture);
    const QString recording = folder_->filePath(QFileInfo(fixture).fileName());
    QVERIFY(QFile::copy(FixturePath(fixture), recording));
    window_->OpenRecording(recording);
    ScanAndWait();
    const QString cliFolder = folder_->filePath(QStringLiteral("cli"));
    QProcess cli;
    cli.start(QStringLiteral(TAPIREX_CLI),
              {QStringLiteral("scan"), recording, QStringLiteral("-o"), cliFolder});
    QVERIFY(cli.waitForFinished(kScanTimeoutMs));
    QVERIFY(cli.exitCode() <= 1);
    prompts_.Folder = folder_->filePath(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(prompts_.Folder));
    Panel().IncludeDamagedBox().setChecked(true);
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    const QStringList files = FilesIn(prompts_.Folder);
    QVERIFY(!files.isEmpty());
    QCOMPARE(files, FilesIn(cliFolder));
    for (const QString& file : files)
      QCOMPARE(ReadAll(prompts_.Folder + QLatin1Char('/') + file),
               ReadAll(cliFolder + QLatin1Char('/') + file));
  }

  void saveAllAsksBeforeReplacingAnotherFile() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    ScanAndWait();
    prompts_.Folder = folder_->filePath(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(prompts_.Folder));
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QCOMPARE(prompts_.FolderOffered, folder_->path());  // beside the recording
    QCOMPARE(FilesIn(prompts_.Folder),
             QStringList({QStringLiteral("SPACE GAME.mzt"), QStringLiteral("ZEROS.mzt")}));
    QVERIFY(window_->StatusBar().currentMessage().contains(QStringLiteral("SPACE GAME.mzt (2128 bytes)")));
    QCOMPARE(Row(0, 1).text(kFile), prompts_.Folder + QStringLiteral("/ZEROS.mzt"));
    QVERIFY(prompts_.Asked.isEmpty());

    // A file with other contents is kept unless the user says to replace it.
    const QString zeros = prompts_.Folder + QStringLiteral("/ZEROS.mzt");
    const QByteArray good = ReadAll(zeros);
    QFile other(zeros);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("someone else's");
    other.close();
    prompts_.Answer = ReplaceAnswer::Keep;
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QCOMPARE(prompts_.FolderOffered, prompts_.Folder);  // where the last Save all went
    QCOMPARE(prompts_.Asked, QStringList({zeros}));
    QCOMPARE(ReadAll(zeros), QByteArray("someone else's"));
    QVERIFY(window_->StatusBar().currentMessage().contains(QStringLiteral("not replaced: ZEROS.mzt")));
    QVERIFY(window_->StatusBar().currentMessage().contains(QStringLiteral("already there: SPACE GAME.mzt")));

    prompts_.Answer = ReplaceAnswer::Replace;
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QCOMPARE(ReadAll(zeros), good);
  }

  // A file that takes a free name while the user answers about another is kept, not asked
  // about: nobody saw it.
  void saveAllKeepsAFileThatAppearedMeanwhile() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    ScanAndWait();
    prompts_.Folder = folder_->filePath(QStringLiteral("window"));
    QVERIFY(QDir().mkpath(prompts_.Folder));
    const QString space = prompts_.Folder + QStringLiteral("/SPACE GAME.mzt");
    const QString zeros = prompts_.Folder + QStringLiteral("/ZEROS.mzt");
    const auto put = [](const QString& path, const QByteArray& bytes) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
    };
    put(space, "old");
    prompts_.Answer = ReplaceAnswer::Replace;
    prompts_.WhileAsking = [&](const QString&) { put(zeros, "arrived meanwhile"); };
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    prompts_.WhileAsking = nullptr;
    QCOMPARE(prompts_.Asked, QStringList({space}));
    QCOMPARE(ReadAll(space).size(), 2128);
    QCOMPARE(ReadAll(zeros), QByteArray("arrived meanwhile"));
    const QString status = window_->StatusBar().currentMessage();
    QVERIFY2(
        status.contains(QStringLiteral("not replaced: ZEROS.mzt (appeared meanwhile with other contents)")),
        qPrintable(status));
    const QString log = window_->Log().Lines().join(QLatin1Char('\n'));
    QVERIFY2(
        log.contains(QStringLiteral("%1 appeared meanwhile with other contents: not replaced").arg(zeros)),
        qPrintable(log));
  }

  // Two recordings that each hold a different "MAIN": each goes into a folder of its own,
  // as the command line writes a batch, and nothing this Save all wrote is asked about.
  void saveAllOverSeveralRecordingsWritesAFolderEach() {
    const QString first = folder_->filePath(QStringLiteral("side a.wav"));
    const QString second = folder_->filePath(QStringLiteral("side b.wav"));
    WriteCanonicalWav(first, ProgramTape({'M', 'A', 'I', 'N'}, 1), 22050);
    WriteCanonicalWav(second, ProgramTape({'M', 'A', 'I', 'N'}, 2), 22050);
    QSignalSpy ended(&Scan(), &ScanController::ScanEnded);
    Scan().QueueRecordings({QFile::encodeName(first).toStdString(), QFile::encodeName(second).toStdString()});
    QVERIFY(ended.wait(kScanTimeoutMs));
    QCOMPARE(Panel().RowCount(), 2);

    prompts_.Folder = folder_->filePath(QStringLiteral("out"));
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QVERIFY(prompts_.Asked.isEmpty());
    const QString a = prompts_.Folder + QStringLiteral("/side a/MAIN.mzt");
    const QString b = prompts_.Folder + QStringLiteral("/side b/MAIN.mzt");
    QCOMPARE(ReadAll(a).mid(128),
             QByteArray(reinterpret_cast<const char*>(testing::PseudoRandomBytes(150, 1).data()), 150));
    QCOMPARE(ReadAll(b).mid(128),
             QByteArray(reinterpret_cast<const char*>(testing::PseudoRandomBytes(150, 2).data()), 150));
    QCOMPARE(Row(0, 0).text(kFile), a);
    QCOMPARE(Row(1, 0).text(kFile), b);
    // The log holds every file with its whole path; the status line the summary, whole in
    // its tooltip.
    const QString log = window_->Log().Lines().join(QLatin1Char('\n'));
    QVERIFY2(log.contains(QStringLiteral("Wrote %1 (278 bytes)").arg(a)), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Wrote %1 (278 bytes)").arg(b)));
    QCOMPARE(window_->StatusBar().toolTip(), window_->StatusBar().currentMessage());
    QVERIFY(window_->StatusBar().currentMessage().startsWith(QStringLiteral("Saved 2 file(s)")));

    // Saved again: the same bytes are there, so nothing is asked either.
    QTest::mouseClick(&Panel().SaveAllButton(), Qt::LeftButton);
    QVERIFY(prompts_.Asked.isEmpty());
    QVERIFY(
        window_->StatusBar().currentMessage().contains(QStringLiteral("already there: MAIN.mzt, MAIN.mzt")));
  }

  // The context menu of a row acts on its program alone.
  void aRowsMenuSavesCopiesAndSelectsItsProgram() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    ScanAndWait();
    const ProgramKey zeros{0, 1};
    std::unique_ptr<QMenu> menu = Panel().ContextMenu(zeros, true, true);
    const auto action = [&menu](const QString& text) -> QAction* {
      for (QAction* item : menu->findChildren<QAction*>())
        if (item->text() == text) return item;
      qFatal("no menu item %s", qPrintable(text));
    };
    const QByteArray image = ReadAll(FixturePath(QStringLiteral("zeros.mzf")));

    for (const char* format : {"MZT image…", "MZF image…", "M12 image…"}) {
      const QString saved =
          folder_->filePath(QString::fromUtf8(format).left(3).toLower() + QStringLiteral(".out"));
      prompts_.SavePaths = {saved};
      action(QString::fromUtf8(format))->trigger();
      QCOMPARE(ReadAll(saved), image);
    }
    // Offered beside the recording, named as Save all names it.
    QCOMPARE(prompts_.SaveOffered.mid(0, 3), QStringList({folder_->filePath(QStringLiteral("ZEROS.mzt")),
                                                          folder_->filePath(QStringLiteral("ZEROS.mzf")),
                                                          folder_->filePath(QStringLiteral("ZEROS.m12"))}));
    prompts_.SavePaths = {folder_->filePath(QStringLiteral("h.dat")),
                          folder_->filePath(QStringLiteral("b.dat"))};
    action(QStringLiteral("Save header as .dat…"))->trigger();
    action(QStringLiteral("Save body as .dat…"))->trigger();
    QCOMPARE(ReadAll(folder_->filePath(QStringLiteral("h.dat"))), image.left(128));
    QCOMPARE(ReadAll(folder_->filePath(QStringLiteral("b.dat"))), image.mid(128));
    QCOMPARE(prompts_.SaveOffered.last(), folder_->filePath(QStringLiteral("ZEROS_DAT.dat")));
    // A cancelled chooser writes nothing and says nothing went wrong.
    const int files = QDir(folder_->path()).count();
    action(QStringLiteral("Save body as .dat…"))->trigger();
    QCOMPARE(QDir(folder_->path()).count(), files);

    action(QStringLiteral("Copy header as text"))->trigger();
    QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("ZEROS")),
             qPrintable(QApplication::clipboard()->text()));

    action(QStringLiteral("Select body"))->trigger();
    QCOMPARE(Panel().CurrentRow(), std::optional<ProgramKey>(zeros));
    const double bodyStart = module_->ViewOffset + window_->Selection().Left;
    QVERIFY(bodyStart > 1150000 && bodyStart < 1166770);
    const platform::RectOverlay selected = window_->Selection();
    const float offset = module_->ViewOffset;
    // Showing the whole program keeps the selection on its samples.
    action(QStringLiteral("Show in the waveform"))->trigger();
    QVERIFY(module_->ViewOffset < 882225);
    for (const view::Marker& marker : Scan().WaveformMarkers().Markers())
      if (marker.Program == 1)
        QVERIFY(module_->ViewOffset + window_->Ui().Picture1->ScaleWidth() > marker.Range.End);
    QCOMPARE(module_->ViewOffset + window_->Selection().Left, offset + selected.Left);
    QCOMPARE(window_->Selection().Width, selected.Width);

    // A program without a header offers no header actions.
    std::unique_ptr<QMenu> headless = Panel().ContextMenu(zeros, false, true);
    for (QAction* item : headless->findChildren<QAction*>())
      if (item->text().contains(QStringLiteral("header"))) QVERIFY(!item->isEnabled());
  }

  // A rescan replaces the recording's rows; Clear empties the panel and the plots; another
  // recording loaded leaves no row, marker or header line of the last choice highlighted.
  void rescanReplacesClearEmptiesAndALoadForgetsTheChoice() {
    LoadFixture(QStringLiteral("two_programs.wav"));
    ScanAndWait();
    ScanAndWait();
    QCOMPARE(Tree().topLevelItemCount(), 1);
    QCOMPARE(Panel().RowCount(), 2);

    Scan().ChooseBlock({0, 0}, 0);
    window_->HeaderLine().setText(QStringLiteral("Header: from a run"));
    LoadFixture(QStringLiteral("hello_u8_22k.wav"));
    QCOMPARE(Panel().CurrentRow(), std::nullopt);
    QVERIFY(Tree().selectedItems().isEmpty());
    QVERIFY(window_->HeaderLine().text().isEmpty());
    QVERIFY(!window_->Session().Choice().has_value());

    QTest::mouseClick(&Panel().ClearButton(), Qt::LeftButton);
    QCOMPARE(Tree().topLevelItemCount(), 0);
    QVERIFY(Scan().WaveformMarkers().Markers().empty());
    QVERIFY(!Panel().SaveAllButton().isEnabled());
    ScanAndWait();
    QCOMPARE(Tree().topLevelItemCount(), 1);
    QCOMPARE(Panel().RowCount(), 1);
  }

  // Several files or a folder dropped on the waveform are scanned in turn, and the log
  // says so; an empty recording loads with a warning.
  void aDropOfSeveralOnTheWaveformQueuesThemAndEmptyOnesWarn() {
    const QString box = folder_->filePath(QStringLiteral("box"));
    QVERIFY(QDir().mkpath(box));
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("hello_u8_22k.wav")), box + QStringLiteral("/a.wav")));
    QVERIFY(QFile::copy(FixturePath(QStringLiteral("hello_noisy.wav")), box + QStringLiteral("/b.wav")));
    QSignalSpy ended(&Scan(), &ScanController::ScanEnded);
    QVERIFY(DropFiles(*window_->Ui().Picture1, {box}));
    QVERIFY(ended.wait(kScanTimeoutMs));
    QCOMPARE(Tree().topLevelItemCount(), 2);
    QVERIFY(window_->Log()
                .Lines()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("Dropped 2 recordings on the waveform: each is loaded and scanned "
                                         "in turn: %1/a.wav, %1/b.wav")
                              .arg(box)));

    const QString empty = folder_->filePath(QStringLiteral("empty.wav"));
    WriteCanonicalWav(empty, {}, 22050);
    window_->OpenRecording(empty);
    QVERIFY2(window_->StatusBar().currentMessage().endsWith(QStringLiteral("holds no samples")),
             qPrintable(window_->StatusBar().currentMessage()));
    QVERIFY(window_->Log().Lines().last().contains(QStringLiteral("warning")));
  }

  void cancelStopsALongScanAndLeavesTheWindowUsable() {
    // Ten copies of the tape end to end: ten minutes.
    const QByteArray once = ReadAll(FixturePath(QStringLiteral("two_programs.wav"))).mid(44);
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 10; ++i) samples.insert(samples.end(), once.begin(), once.end());
    const QString path = folder_->filePath(QStringLiteral("long.wav"));
    WriteCanonicalWav(path, samples, 22050);
    window_->OpenRecording(path);

    QSignalSpy ended(&Scan(), &ScanController::ScanEnded);
    QTest::mouseClick(&Scan().ScanButton(), Qt::LeftButton);
    // A recording dropped meanwhile waits; Cancel drops it from the queue too.
    const QString waiting = CopyFixture(*folder_, QStringLiteral("hello_u8_22k.wav"));
    QVERIFY(DropFiles(*window_->Ui().Picture1, {waiting}));
    QCOMPARE(QString::fromStdString(module_->BaseName), path.chopped(4));
    QVERIFY(Panel().CancelButton().isVisible());
    // Cancel before the window has taken any event from the scan, so that however fast the
    // scan runs its result cannot have arrived first: a Cancel made before the result is
    // taken always wins. The scan ends at once if it has its own copy of the samples, or at
    // its next stop; either way once.
    QTest::mouseClick(&Panel().CancelButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kScanTimeoutMs);
    QCOMPARE(window_->StatusBar().currentMessage(), QStringLiteral("Scan cancelled"));
    QCOMPARE(Panel().RowCount(), 0);
    QVERIFY(!Panel().CancelButton().isVisible());
    QVERIFY(window_->Ui().Command2->isEnabled());
    QVERIFY(Scan().ScanButton().isEnabled());
    QCOMPARE(QString::fromStdString(module_->BaseName), path.chopped(4));

    // Usable again: a drop loads at once and a scan runs to its end.
    QVERIFY(DropFiles(*window_->Ui().Picture1, {waiting}));
    QCOMPARE(QString::fromStdString(module_->BaseName), waiting.chopped(4));
    ScanAndWait();
    QCOMPARE(Panel().RowCount(), 1);
  }

  void closingTheWindowMidScanStopsTheScan() {
    const QByteArray once = ReadAll(FixturePath(QStringLiteral("two_programs.wav"))).mid(44);
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < 10; ++i) samples.insert(samples.end(), once.begin(), once.end());
    const QString path = folder_->filePath(QStringLiteral("long.wav"));
    WriteCanonicalWav(path, samples, 22050);
    window_->OpenRecording(path);
    QTest::mouseClick(&Scan().ScanButton(), Qt::LeftButton);
    QVERIFY(Panel().CancelButton().isVisible());
    // The scan reads the window's recording: the window waits for its thread as it goes.
    window_->close();
    window_.reset();
    module_.reset();
  }

  void recordingsDroppedOnThePanelAreScannedInTurn() {
    LoadFixture(QStringLiteral("hello_u8_22k.wav"));
    ScanAndWait();
    const QString first = CopyFixture(*folder_, QStringLiteral("two_programs.wav"));
    const QString second = CopyFixture(*folder_, QStringLiteral("hello_noisy.wav"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    const QPoint middle = Panel().rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Panel(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QSignalSpy ended(&Scan(), &ScanController::ScanEnded);
    QApplication::sendEvent(&Panel(), &drop);
    QVERIFY2(ended.wait(kScanTimeoutMs), qPrintable(window_->StatusBar().currentMessage()));
    QCOMPARE(Tree().topLevelItemCount(), 3);
    QCOMPARE(Tree().topLevelItem(1)->childCount(), 2);
    QCOMPARE(Tree().topLevelItem(2)->childCount(), 1);
    QCOMPARE(QString::fromStdString(module_->BaseName), second.chopped(4));

    // Recordings chosen with Ctrl+Shift+R join the same panel.
    prompts_.Recordings = {CopyFixture(*folder_, QStringLiteral("hello_quiet.wav"))};
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(ended.wait(kScanTimeoutMs));
    QCOMPARE(Tree().topLevelItemCount(), 4);

    // A row of an earlier recording loads that recording again and selects its block.
    Scan().ChooseBlock({1, 1}, 0);
    QCOMPARE(QString::fromStdString(module_->BaseName), first.chopped(4));
    QCOMPARE(Scan().WaveformMarkers().CurrentProgram(), std::optional<int>(1));
    QCOMPARE(Panel().CurrentRow(), std::optional<ProgramKey>(ProgramKey{1, 1}));
  }
};

}  // namespace tapirex::ui::test

QTEST_MAIN(tapirex::ui::test::ScanWindowTest)
#include "scan_window_test.moc"
