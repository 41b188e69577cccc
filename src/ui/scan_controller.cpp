#include "ui/scan_controller.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "common/atomic_file.h"
#include "common/file_identity.h"
#include "contents/bytes_on_tape.h"
#include "decoder/decode_run.h"
#include "platform/plot_surface.h"
#include "recovery/file_naming.h"
#include "recovery/program_files.h"
#include "recovery/scan_report.h"
#include "ui/block_markers.h"
#include "ui/control_factory.h"
#include "ui/convert_session.h"
#include "ui/form1.h"
#include "ui/form18.h"
#include "ui/form2.h"
#include "ui/last_folders.h"
#include "ui/layout_twips.h"
#include "ui/scan_prompts.h"
#include "ui/scan_rows.h"
#include "ui/scan_texts.h"
#include "ui/scan_worker.h"
#include "view/header_line.h"

namespace tapirex::ui {
namespace {

constexpr int kPanelPixels = 230;
// Room left around a block when it is selected, in seconds: the decoder needs the leader's
// start inside the selection and a failing start bit after the copy.
constexpr double kSelectionMarginSeconds = 0.02;
// A double click finds a marker this many pixels away.
constexpr double kReachPixels = 4;

QString Text(const std::string& text) { return QString::fromStdString(text); }
std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FolderOf(const std::string& baseName) {
  const std::filesystem::path parent = std::filesystem::path(baseName).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string StemOf(const std::string& baseName) {
  return std::filesystem::path(baseName).filename().string();
}

}  // namespace

ScanController::ScanController(Form1& window, state::Module1& module, ConvertSession& session)
    : window_(window), module_(module), session_(session), worker_(std::make_unique<ScanWorker>()) {
  scanButton_ = MakeButton(&window.Client(), "ScanButton", form1_layout::kScan, QStringLiteral("Scan"));
  scanButton_->setToolTip(QStringLiteral("Find, check and repair every program on the recording (Ctrl+R)"));
  connect(scanButton_, &QPushButton::clicked, this, &ScanController::ScanLoaded);

  panel_ = new ScanPanel(&window);
  panel_->hide();
  connect(panel_, &ScanPanel::RowChosen, this, [this](ProgramKey key) { ChooseBlock(key, 0); });
  connect(panel_, &ScanPanel::BlockChosen, this, &ScanController::ChooseBlock);
  connect(panel_, &ScanPanel::CancelRequested, this, &ScanController::Cancel);
  connect(panel_, &ScanPanel::SaveAllRequested, this, &ScanController::SaveAll);
  connect(panel_, &ScanPanel::ClearRequested, this, &ScanController::Clear);
  connect(panel_, &ScanPanel::ActionChosen, this, &ScanController::Act);
  connect(panel_, &ScanPanel::MenuRequested, this, [this](ProgramKey key, QPoint at) {
    const recovery::TapeProgram* program = ProgramOf(key);
    if (!program) return;
    panel_->ContextMenu(key, program->Header.has_value(), program->Body.has_value())->exec(at);
  });
  panel_->AddTab(&window.Log(), QStringLiteral("Results"));
  contents_ = new ContentsPane(panel_);
  panel_->AddTab(contents_, QStringLiteral("Contents"));
  connect(panel_, &ScanPanel::RowChosen, this, &ScanController::ShowContents);
  connect(contents_, &ContentsPane::BytesChosen, this, &ScanController::SelectBodyBytes);
  // Another recording loaded: nothing of the last one's choice stays highlighted.
  connect(&window, &Form1::RecordingLoaded, this, [this] {
    panel_->Tree().setCurrentItem(nullptr);
    panel_->Tree().clearSelection();
    session_.SetScanChoice(std::nullopt);
    waveformMarkers_->SetCurrentProgram(std::nullopt);
    overviewMarkers_->SetCurrentProgram(std::nullopt);
  });
  connect(panel_, &ScanPanel::RecordingsDropped, this, [this](const QStringList& dropped) {
    std::vector<std::string> paths;
    for (const QString& path : dropped) paths.push_back(Local(path));
    QueueRecordings(paths);
  });

  const Form1Controls& ui = window.Ui();
  waveformMarkers_ =
      new BlockMarkers(*ui.Picture1, BlockMarkers::Look::Waveform, [this]() -> std::optional<double> {
        if (!Shown()) return std::nullopt;
        return module_.ViewOffset;
      });
  overviewMarkers_ =
      new BlockMarkers(*ui.Picture2, BlockMarkers::Look::Overview, [this]() -> std::optional<double> {
        if (!Shown()) return std::nullopt;
        return 0.0;
      });
  ui.Picture1->installEventFilter(this);
  ui.Picture2->installEventFilter(this);

  connect(worker_.get(), &ScanWorker::Progress, this, [this](double fraction) {
    panel_->ShowProgress(fraction, QStringLiteral("Scanning"));
    // The title shows it too, where task bars show it with a minimised window.
    window_.setWindowTitle(
        QStringLiteral("%1% scanned - %2").arg(static_cast<int>(fraction * 100)).arg(titleBeforeScan_));
  });
  connect(worker_.get(), &ScanWorker::Finished, this, &ScanController::Finished);
  // A queued recording waits for a decoder run to end before it replaces the one decoded.
  connect(&session_, &ConvertSession::RunningChanged, this, [this](bool running) {
    if (!running && !worker_->Busy()) LoadNextQueued();
  });
  connect(&session_, &ConvertSession::ScanBytesWanted, this, [this] {
    const std::optional<ScanChoice>& choice = session_.Choice();
    if (!choice) return;
    const QString suffix =
        choice->PassIndex == decoder::kInfoPass ? QStringLiteral("_HED.dat") : QStringLiteral("_DAT.dat");
    SaveBytes(Text(module_.BaseName) + suffix, choice->Bytes, choice->What,
              session_.Dialog() ? static_cast<QWidget*>(session_.Dialog()) : &window_);
  });
}

ScanController::~ScanController() = default;

void ScanController::Say(const QString& text, ResultKind kind) { window_.Report(kind, text); }

void ScanController::SetPrompts(ScanPrompts* prompts) { prompts_ = prompts; }

ScanPrompts& ScanController::Prompts() const { return prompts_ ? *prompts_ : DialogScanPrompts(); }

bool ScanController::Busy() const { return worker_->Busy() || !queue_.empty(); }

bool ScanController::TakeRecording(const std::string& path) {
  if (!Busy()) return false;
  QueueRecordings({path});
  return true;
}

void ScanController::QueueRecordings(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  queue_.insert(queue_.end(), paths.begin(), paths.end());
  ShowPanel();
  if (worker_->Busy()) {
    Say(QStringLiteral("%1 recording(s) wait for the scan under way").arg(queue_.size()));
    return;
  }
  LoadNextQueued();
}

void ScanController::ChooseAndScan() {
  std::vector<std::string> paths;
  for (const QString& path : Prompts().ChooseRecordings(&window_, LastFolder(kOpenFolder)))
    paths.push_back(Local(path));
  QueueRecordings(paths);
}

void ScanController::LoadNextQueued() {
  while (!queue_.empty() && !worker_->Busy() && !session_.Running()) {
    const std::string path = queue_.front();
    queue_.pop_front();
    if (!window_.LoadRecording(path)) continue;
    ScanLoaded();
    return;
  }
  if (queue_.empty() && !worker_->Busy()) emit ScanEnded();
}

void ScanController::ShowPanel() {
  if (panelShown_) return;
  panelShown_ = true;
  // The panel comes below the window's own controls rather than taking their room.
  window_.ShowPanel(*panel_, kPanelPixels);
}

void ScanController::AddTapeMenu(QMenuBar& menuBar) {
  QMenu* tape = menuBar.addMenu(QStringLiteral("&Tape"));
  QAction* scan = tape->addAction(QStringLiteral("&Scan"), this, &ScanController::ScanLoaded);
  scan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  QAction* scanMany =
      tape->addAction(QStringLiteral("Scan &Recordings…"), this, &ScanController::ChooseAndScan);
  scanMany->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  QAction* saveAll = tape->addAction(QStringLiteral("Save &All Programs…"), this, &ScanController::SaveAll);
  window_.addActions({scan, scanMany, saveAll});
}

void ScanController::SetRecordingLocked(bool locked) {
  const Form1Controls& ui = window_.Ui();
  ui.Command2->setEnabled(!locked);
  ui.Command3->setEnabled(!locked);
  if (Form2* amplifier = window_.AmplifierDialog()) amplifier->setEnabled(!locked);
  scanButton_->setEnabled(!locked);
  panel_->SetSaveEnabled(!locked && !recordings_.empty());
}

void ScanController::ScanLoaded() {
  ShowPanel();
  if (worker_->Busy()) return;
  const std::int64_t sampleCount = std::max<std::int64_t>(0, module_.SampleCount - state::kWavHeaderLength);
  if (sampleCount == 0 || module_.WaveData.size() < static_cast<std::size_t>(sampleCount)) {
    Say(QStringLiteral("Nothing to scan: drop or open a recording first"));
    LoadNextQueued();
    return;
  }
  scanningBaseName_ = module_.BaseName;
  scanningPath_ = window_.RecordingPath();
  SetRecordingLocked(true);
  titleBeforeScan_ = window_.windowTitle();
  panel_->ShowProgress(0, QStringLiteral("Scanning"));
  Say(QStringLiteral("Scanning %1; Filter and Amplifier wait until it ends")
          .arg(QFileInfo(Text(module_.BaseName)).fileName()));
  worker_->Start(std::span(module_.WaveData.data(), static_cast<std::size_t>(sampleCount)),
                 module_.SampleRate, scanningPath_);
}

void ScanController::Cancel() {
  if (!worker_->Busy()) return;
  queue_.clear();
  worker_->Cancel();
  panel_->ShowProgress(0, QStringLiteral("Stopping"));
}

void ScanController::Finished(std::shared_ptr<const recovery::ScanResult> result) {
  SetRecordingLocked(false);
  window_.setWindowTitle(titleBeforeScan_);
  panel_->HideProgress();
  if (!result) {
    Say(QStringLiteral("Scan cancelled"), ResultKind::Warning);
    panel_->SetSaveEnabled(!recordings_.empty());
    emit ScanEnded();
    return;
  }
  ScannedRecording scanned;
  scanned.Path = scanningPath_;
  scanned.BaseName = scanningBaseName_;
  scanned.SampleRate = result->SampleRate;
  scanned.Scan = result;
  scanned.Markers = MarkersOf(*result);
  scanned.Generation = module_.RecordingGeneration;
  // A recording scanned again takes the place of its earlier scan.
  const auto same = std::find_if(recordings_.begin(), recordings_.end(), [this](const ScannedRecording& r) {
    return !r.Path.empty() && r.Path == scanningPath_;
  });
  int number = 0;
  if (same != recordings_.end()) {
    number = static_cast<int>(same - recordings_.begin());
    *same = std::move(scanned);
    panel_->ClearRows(number);
  } else {
    recordings_.push_back(std::move(scanned));
    number = panel_->AddRecording(Text(scanningPath_));
  }
  int verified = 0;
  // Sorted once when all are in, not once a row.
  panel_->Tree().setSortingEnabled(false);
  for (std::size_t i = 0; i < result->Programs.size(); ++i) {
    panel_->AddRow({number, static_cast<int>(i)}, RowOf(*result, i));
    if (result->Programs[i].Verified()) ++verified;
  }
  panel_->Tree().setSortingEnabled(true);
  panel_->FitColumns();
  const QString found =
      QStringLiteral("%1 program(s), %2 verified").arg(result->Programs.size()).arg(verified);
  panel_->SetRecordingNote(number, found);
  panel_->ScrollToRecording(number);
  Say(QDir::toNativeSeparators(Text(scanningPath_.empty() ? scanningBaseName_ : scanningPath_)) +
      QStringLiteral(": ") + found);
  panel_->SetSaveEnabled(true);
  ShowMarkersOf(number);
  LoadNextQueued();
}

const ScanController::ScannedRecording* ScanController::Shown() const {
  if (!shown_) return nullptr;
  const ScannedRecording& recording = recordings_[static_cast<std::size_t>(*shown_)];
  return recording.Generation == module_.RecordingGeneration ? &recording : nullptr;
}

void ScanController::ShowMarkersOf(int recording) {
  shown_ = recording;
  const auto& markers = recordings_[static_cast<std::size_t>(recording)].Markers;
  waveformMarkers_->SetMarkers(markers);
  overviewMarkers_->SetMarkers(markers);
  waveformMarkers_->SetCurrentProgram(std::nullopt);
  overviewMarkers_->SetCurrentProgram(std::nullopt);
}

bool ScanController::EnsureLoaded(int recording) {
  ScannedRecording& scanned = recordings_[static_cast<std::size_t>(recording)];
  if (scanned.Generation == module_.RecordingGeneration) {
    if (shown_ != recording) ShowMarkersOf(recording);
    return true;
  }
  if (worker_->Busy() || session_.Running()) {
    Say(QStringLiteral("Wait for the scan or the decoder run to end before loading another recording"));
    return false;
  }
  if (!window_.LoadRecording(scanned.Path)) return false;
  scanned.Generation = module_.RecordingGeneration;
  ShowMarkersOf(recording);
  return true;
}

void ScanController::ChooseBlock(const ProgramKey& key, int block) {
  if (key.Recording < 0 || key.Recording >= static_cast<int>(recordings_.size())) return;
  if (!EnsureLoaded(key.Recording)) return;
  const ScannedRecording& scanned = recordings_[static_cast<std::size_t>(key.Recording)];
  const recovery::TapeProgram& program = scanned.Scan->Programs[static_cast<std::size_t>(key.Program)];
  const std::optional<recovery::BlockResult>* chosen = block == 0 ? &program.Header : &program.Body;
  if (!*chosen) {
    block = 1 - block;
    chosen = block == 0 ? &program.Header : &program.Body;
  }
  if (!*chosen) return;
  const recovery::BlockResult& result = **chosen;
  const double margin = kSelectionMarginSeconds * (scanned.SampleRate > 0 ? scanned.SampleRate : 22050);
  const double last = std::max(0, module_.SampleCount - state::kWavHeaderLength);
  const view::PositionRange copy = SelectionOfBlock(result);
  const double start = std::max(0.0, copy.Start - margin);
  const double end = std::min(last, copy.End + margin);
  // The block fills most of the view, with enough either side to see where it ends.
  const double length = end - start;
  const view::ViewWindow window{static_cast<float>(std::max(0.0, start - length / 5)),
                                static_cast<float>(length * 1.4)};
  window_.ShowAndSelect(window, start, end);
  waveformMarkers_->SetCurrentProgram(key.Program);
  overviewMarkers_->SetCurrentProgram(key.Program);
  panel_->SelectRow(key);

  const bool inverted = recovery::BlockInverted(*scanned.Scan, result);
  const QString what = QStringLiteral("the %1 of \"%2\"")
                           .arg(block == 0 ? QStringLiteral("header") : QStringLiteral("body"))
                           .arg(Text(recovery::ProgramName(program)));
  ScanChoice choice;
  choice.PassIndex = block == 0 ? decoder::kInfoPass : decoder::kBodyPass;
  choice.Start = start;
  choice.End = end;
  choice.Inverted = inverted;
  choice.Verified = result.Verified();
  choice.Bytes = result.Data;
  choice.What = what;
  session_.SetScanChoice(std::move(choice));

  QString text = QStringLiteral("Selected %1, samples %2 to %3%4: Convert, then %5")
                     .arg(what)
                     .arg(static_cast<qint64>(start))
                     .arg(static_cast<qint64>(end))
                     .arg(inverted ? QStringLiteral(" (inverted: Reverse ticked)") : QString())
                     .arg(block == 0 ? QStringLiteral("Info") : QStringLiteral("Body"));
  if (result.Verified() && result.Source == recovery::BlockSource::Copy2)
    text += QStringLiteral(
        "; only the second copy verified, and the decoder reads a copy only after the leader "
        "and tape mark");
  window_.ShowStatus(text);
}

bool ScanController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonDblClick) return QObject::eventFilter(watched, event);
  const Form1Controls& ui = window_.Ui();
  auto* surface = watched == ui.Picture1 ? ui.Picture1 : watched == ui.Picture2 ? ui.Picture2 : nullptr;
  if (!surface) return QObject::eventFilter(watched, event);
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF user = surface->ToUser(mouse->position() - surface->contentsRect().topLeft());
  const double offset = surface == ui.Picture1 ? module_.ViewOffset : 0;
  const int pixels = std::max(1, surface->contentsRect().width());
  // Taken, so that the press a double click also stands for does not move the selection
  // just put over the block.
  if (MarkerChosen(offset + user.x(), kReachPixels * surface->ScaleWidth() / pixels)) return true;
  return QObject::eventFilter(watched, event);
}

bool ScanController::MarkerChosen(double position, double reachSamples) {
  const ScannedRecording* shown = Shown();
  if (!shown) return false;
  const auto index = view::MarkerAt(shown->Markers, position, reachSamples);
  if (!index) return false;
  const view::Marker& marker = shown->Markers[*index];
  ChooseBlock({*shown_, marker.Program}, marker.Block);
  return true;
}

bool ScanController::SaveBytes(const QString& start, const std::vector<std::uint8_t>& bytes,
                               const QString& what, QWidget* parent) {
  const QString path =
      Prompts().SaveFileName(parent, QStringLiteral("Save %1").arg(what), start,
                             QStringLiteral("Tape files (*.dat *.mzt *.mzf *.m12);;All files (*)"));
  if (path.isEmpty()) return false;
  // The chooser asked about a file that was there; one that turns up after it is kept.
  const bool agreed = std::filesystem::exists(Local(path));
  const common::Status status =
      common::AtomicWriter({.KeepOtherContents = !agreed}).Write(Local(path), bytes);
  if (!status) {
    Say(Text(status.Failure().Message));
    return false;
  }
  Say(QStringLiteral("Wrote %1 (%2 bytes): %3")
          .arg(QDir::toNativeSeparators(path))
          .arg(bytes.size())
          .arg(what));
  return true;
}

std::vector<std::string> ScanController::SaveFolders(const std::string& folder) const {
  std::vector<std::string> folders;
  if (recordings_.size() == 1) return {folder};
  // One folder a recording, named as the command line names them: two tapes called "Tape"
  // and "tape" stay apart.
  std::set<std::string> taken;
  for (const ScannedRecording& recording : recordings_) {
    const std::string name = recovery::SafeRecordingName(StemOf(recording.BaseName));
    std::string chosen = name;
    for (int number = 2;; ++number) {
      if (taken.insert(QString::fromStdString(chosen).toLower().toStdString()).second) break;
      chosen = name + "-" + std::to_string(number);
    }
    folders.push_back((std::filesystem::path(folder) / chosen).string());
  }
  return folders;
}

void ScanController::SaveAll() {
  if (recordings_.empty()) return;
  if (worker_->Busy()) {
    Say(QStringLiteral("Wait for the scan to end before saving"), ResultKind::Warning);
    return;
  }
  // Where the last Save all went, else beside the first recording.
  QString start = LastFolder(kSaveFolder);
  if (start.isEmpty()) start = Text(FolderOf(recordings_.front().BaseName));
  const QString folder = Prompts().ChooseFolder(&window_, start);
  if (folder.isEmpty()) return;
  RememberFolder(kSaveFolder, folder);
  const bool includeDamaged = panel_->IncludeDamaged();
  const std::vector<std::string> folders = SaveFolders(Local(folder));
  QStringList written;
  QStringList unchanged;
  QStringList kept;
  QStringList skipped;
  QStringList failed;
  // What this Save all has written: never a question about one of those.
  std::set<std::string> writtenNow;
  bool stopped = false;
  common::AtomicWriter writer;
  // A name that was free when this Save all looked is never asked about, and a file that
  // takes it meanwhile is kept: nobody agreed to replace it.
  common::AtomicWriter keeping({.KeepOtherContents = true});
  for (std::size_t r = 0; r < recordings_.size() && !stopped; ++r) {
    const std::vector<recovery::TapeProgram>& programs = recordings_[r].Scan->Programs;
    std::error_code error;
    std::filesystem::create_directories(folders[r], error);
    if (error) {
      failed << QStringLiteral("%1: %2").arg(Text(folders[r]), Text(error.message()));
      continue;
    }
    std::set<std::string> there;
    for (const auto& entry : std::filesystem::directory_iterator(folders[r], error))
      there.insert(entry.path().filename().string());
    // Named exactly as the command line's scan names them, the recording itself never taken.
    const std::vector<std::string> paths = recovery::ProgramFilePaths(
        programs, folders[r], StemOf(recordings_[r].BaseName),
        {.Recording = common::IdentityOf(recordings_[r].Path), .KeepDoubtful = includeDamaged});
    for (std::size_t i = 0; i < programs.size() && !stopped; ++i) {
      const QString name = QFileInfo(Text(paths[i])).fileName();
      const bool doubtful = recovery::Doubtful(programs[i]);
      if (doubtful && !includeDamaged) {
        skipped << QStringLiteral("%1 (copies disagree; tick \"Also damaged\" to save both)").arg(name);
        window_.Log().Add(ResultKind::Skip,
                          QStringLiteral("Not saved: both copies of %1 of %2 pass their checksums with other "
                                         "bytes (tick \"Also damaged\" to save both readings)")
                              .arg(Text(recovery::ProgramName(programs[i])), Text(recordings_[r].Path)));
        continue;
      }
      if (!programs[i].Verified() && !includeDamaged) {
        skipped << QStringLiteral("%1 (damaged; tick \"Also damaged\" to save it)").arg(name);
        window_.Log().Add(
            ResultKind::Skip,
            QStringLiteral("Not saved: %1 of %2 is damaged (tick \"Also damaged\" to save it as %3)")
                .arg(Text(recovery::ProgramName(programs[i])), Text(recordings_[r].Path),
                     QDir::toNativeSeparators(Text(paths[i]))));
        continue;
      }
      const ProgramKey key{static_cast<int>(r), static_cast<int>(i)};
      // A doubtful program's two readings go side by side, copy 2's named after copy 1's.
      const auto saveOne = [&](const std::string& wanted, const std::vector<std::uint8_t>& image) {
        const QString fileName = QFileInfo(Text(wanted)).fileName();
        std::string path = wanted;
        // Two tapes of one name share a folder only by a numbered name; a file this Save all
        // wrote is never written over.
        for (int number = 2; writtenNow.count(path) > 0; ++number)
          path = (std::filesystem::path(folders[r]) /
                  (std::filesystem::path(wanted).stem().string() + "-" + std::to_string(number) +
                   std::filesystem::path(wanted).extension().string()))
                     .string();
        const QString shown = QDir::toNativeSeparators(Text(path));
        const bool present =
            there.count(std::filesystem::path(path).filename().string()) > 0 && std::filesystem::exists(path);
        if (present) {
          if (FileBytes(path) == image) {
            unchanged << fileName;
            writtenNow.insert(path);
            window_.Log().Add(ResultKind::Save,
                              QStringLiteral("Already there with the same bytes: %1").arg(shown));
            panel_->SetFile(key, Text(path));
            return;
          }
          const ReplaceAnswer answer = Prompts().AskReplace(&window_, Text(path));
          if (answer != ReplaceAnswer::Replace) {
            kept << fileName;
            window_.Log().Add(ResultKind::Skip,
                              QStringLiteral("Not replaced (other contents): %1").arg(shown));
            stopped = answer == ReplaceAnswer::Stop;
            return;
          }
        }
        const common::Status status = (present ? writer : keeping).Write(path, image);
        if (!status && !present && std::filesystem::exists(path) && FileBytes(path) != image) {
          kept << QStringLiteral("%1 (appeared meanwhile with other contents)").arg(fileName);
          window_.Log().Add(
              ResultKind::Skip,
              QStringLiteral("%1 appeared meanwhile with other contents: not replaced").arg(shown));
          return;
        }
        if (!status) {
          failed << Text(status.Failure().Message);
          window_.Log().Add(ResultKind::Warning, Text(status.Failure().Message));
          return;
        }
        writtenNow.insert(path);
        written << QStringLiteral("%1 (%2 bytes)").arg(fileName).arg(image.size());
        window_.Log().Add(ResultKind::Save,
                          QStringLiteral("Wrote %1 (%2 bytes)").arg(shown).arg(image.size()));
        panel_->SetFile(key, Text(path));
      };
      if (!doubtful) {
        saveOne(paths[i], programs[i].Image());
        continue;
      }
      const auto images = *programs[i].CopyImages();
      saveOne(paths[i], images[0]);
      std::string second = paths[i];
      const std::size_t at = second.rfind(".copy1.");
      if (at != std::string::npos) second.replace(at, 7, ".copy2.");
      if (!stopped) saveOne(second, images[1]);
    }
  }
  QStringList parts;
  parts << QStringLiteral("Saved %1 file(s) in %2%3%4")
               .arg(written.size())
               .arg(QDir::toNativeSeparators(folder))
               .arg(written.isEmpty() ? QString() : QStringLiteral(": "))
               .arg(written.join(QStringLiteral(", ")));
  if (!unchanged.isEmpty())
    parts << QStringLiteral("already there: %1").arg(unchanged.join(QStringLiteral(", ")));
  if (!kept.isEmpty()) parts << QStringLiteral("not replaced: %1").arg(kept.join(QStringLiteral(", ")));
  if (!skipped.isEmpty()) parts << QStringLiteral("skipped: %1").arg(skipped.join(QStringLiteral(", ")));
  if (!failed.isEmpty()) parts << QStringLiteral("failed: %1").arg(failed.join(QStringLiteral("; ")));
  panel_->FitColumns();
  Say(parts.join(QStringLiteral("; ")), ResultKind::Save);
}

const recovery::TapeProgram* ScanController::ProgramOf(const ProgramKey& key) const {
  if (key.Recording < 0 || key.Recording >= static_cast<int>(recordings_.size())) return nullptr;
  const auto& programs = recordings_[static_cast<std::size_t>(key.Recording)].Scan->Programs;
  if (key.Program < 0 || key.Program >= static_cast<int>(programs.size())) return nullptr;
  return &programs[static_cast<std::size_t>(key.Program)];
}

void ScanController::Act(ProgramKey key, ProgramAction action) {
  const recovery::TapeProgram* program = ProgramOf(key);
  if (!program) return;
  const ScannedRecording& scanned = recordings_[static_cast<std::size_t>(key.Recording)];
  const QString name = Text(recovery::ProgramName(*program));
  // Offered beside the recording, under the name Save all would give it.
  const auto offered = [&](const std::string& extension) {
    const std::vector<std::string> paths = recovery::ProgramFilePaths(
        scanned.Scan->Programs, FolderOf(scanned.BaseName), StemOf(scanned.BaseName),
        {.Recording = common::IdentityOf(scanned.Path), .Extension = extension});
    return Text(paths[static_cast<std::size_t>(key.Program)]);
  };
  const auto saveImage = [&](const char* extension) {
    if (SaveBytes(offered(extension), program->Image(), QStringLiteral("\"%1\"").arg(name), &window_)) return;
  };
  const auto saveBlock = [&](const std::optional<recovery::BlockResult>& block, const char* suffix,
                             const char* which) {
    if (!block) return;
    QString start = offered("mzt");
    start = start.left(start.lastIndexOf(QLatin1Char('.'))) + QLatin1String(suffix);
    SaveBytes(start, block->Data, QStringLiteral("the %1 of \"%2\"").arg(QLatin1String(which), name),
              &window_);
  };
  switch (action) {
    case ProgramAction::SaveMzt: saveImage("mzt"); break;
    case ProgramAction::SaveMzf: saveImage("mzf"); break;
    case ProgramAction::SaveM12: saveImage("m12"); break;
    case ProgramAction::SaveHeaderDat: saveBlock(program->Header, "_HED.dat", "header"); break;
    case ProgramAction::SaveBodyDat: saveBlock(program->Body, "_DAT.dat", "body"); break;
    case ProgramAction::CopyHeader:
      if (program->Header) {
        const QString line = Text(view::HeaderLine(program->Header->Data, program->Header->Verified()));
        QGuiApplication::clipboard()->setText(line);
        Say(QStringLiteral("Copied the header of \"%1\": %2").arg(name, line));
      }
      break;
    case ProgramAction::SelectHeader: ChooseBlock(key, 0); break;
    case ProgramAction::SelectBody: ChooseBlock(key, 1); break;
    case ProgramAction::ShowInWaveform: ShowProgram(key); break;
  }
}

void ScanController::ShowProgram(const ProgramKey& key) {
  if (!EnsureLoaded(key.Recording)) return;
  const ScannedRecording& scanned = recordings_[static_cast<std::size_t>(key.Recording)];
  const auto extent = view::ProgramExtent(scanned.Markers, key.Program);
  if (!extent) return;
  const double length = extent->End - extent->Start;
  window_.ShowWindow(
      {static_cast<float>(std::max(0.0, extent->Start - length / 10)), static_cast<float>(length * 1.2)});
  waveformMarkers_->SetCurrentProgram(key.Program);
  overviewMarkers_->SetCurrentProgram(key.Program);
  panel_->SelectRow(key);
}

void ScanController::Clear() {
  if (worker_->Busy()) {
    Say(QStringLiteral("Wait for the scan to end before clearing the list"), ResultKind::Warning);
    return;
  }
  recordings_.clear();
  shown_.reset();
  panel_->Clear();
  contentsKey_.reset();
  contents_->ShowNothing(QStringLiteral("Choose a program to see what it holds."));
  waveformMarkers_->SetMarkers({});
  overviewMarkers_->SetMarkers({});
  session_.SetScanChoice(std::nullopt);
  panel_->SetSaveEnabled(false);
  window_.Log().Add(ResultKind::Scan, QStringLiteral("Cleared the list of programs"));
}

void ScanController::ShowContents(const ProgramKey& key) {
  const recovery::TapeProgram* program = ProgramOf(key);
  if (!program || !program->Body) {
    contentsKey_.reset();
    contents_->ShowNothing(QStringLiteral("This program's body was not found on the tape."));
    return;
  }
  contentsKey_ = key;
  // The image's offsets in doubt, as ranges of body offsets.
  std::vector<std::pair<std::size_t, std::size_t>> damaged;
  for (const std::size_t offset : program->DamagedImageOffsets()) {
    if (offset < tape::kHeaderLength) continue;
    const std::size_t body = offset - tape::kHeaderLength;
    if (!damaged.empty() && damaged.back().second + 1 == body)
      damaged.back().second = body;
    else
      damaged.emplace_back(body, body);
  }
  contents_->Show(Text(recovery::ProgramName(*program)), program->Fields, program->Body->Data,
                  std::move(damaged));
}

void ScanController::SelectBodyBytes(std::size_t offset, std::size_t length) {
  if (!contentsKey_ || !EnsureLoaded(contentsKey_->Recording)) return;
  const recovery::TapeProgram* program = ProgramOf(*contentsKey_);
  if (!program || !program->Body) return;
  const recovery::BlockResult& body = *program->Body;
  const auto [start, end] = contents::BytesOnTape(body.Data, offset, length, body.Place.FirstCopy.Start,
                                                  body.Place.FirstCopy.End, body.Family);
  const double width = std::max(1.0, end - start);
  const view::ViewWindow window{static_cast<float>(std::max(0.0, start - width * 2)),
                                static_cast<float>(width * 5)};
  window_.ShowAndSelect(window, start, end);
  Say(QStringLiteral("Selected body bytes %1 to %2 of \"%3\", samples %4 to %5")
          .arg(offset)
          .arg(offset + std::max<std::size_t>(length, 1) - 1)
          .arg(Text(recovery::ProgramName(*program)))
          .arg(static_cast<qint64>(start))
          .arg(static_cast<qint64>(end)));
}

}  // namespace tapirex::ui
