#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QTabWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tapirex::ui {

// Which program a row shows: the recording it was found on (its place in the panel) and
// its place on that recording.
struct ProgramKey {
  int Recording = 0;
  int Program = 0;
  friend bool operator==(const ProgramKey&, const ProgramKey&) = default;
};

// The panel's columns, in order.
enum ProgramColumn {
  kNumber,
  kName,
  kType,
  kSize,
  kLoad,
  kExec,
  kFamily,
  kPolarity,
  kStatus,
  kEvidence,
  kStart,
  kSample,
  kCopy,
  kFile,
  kColumns
};

// One program as the panel lists it: texts ready to show, and the numbers to sort by.
struct ProgramRow {
  QString Name;
  QString Type;
  int Size = 0;
  int Load = 0;
  int Exec = 0;
  QString Family;    // per block where they differ
  QString Polarity;  // "normal" or "inverted", per block where they differ
  QString Status;
  bool Damaged = false;
  QString Evidence;         // what the bytes rest on
  QString EvidenceMeaning;  // what that can and cannot promise
  double StartSeconds = 0;
  QString StartTime;  // m:ss.mmm
  qint64 StartSample = 0;
  QString Copy;
  QString File;
};

// What the context menu of a program's row offers.
enum class ProgramAction {
  SaveMzt,
  SaveMzf,
  SaveM12,
  SaveHeaderDat,
  SaveBodyDat,
  CopyHeader,
  SelectHeader,
  SelectBody,
  ShowInWaveform,
};

// The programs panel: a scan's progress with its Cancel button, one group of rows per
// recording scanned, one row per program, sortable by any column, and the buttons that
// act on them. It only shows and reports; the scan controller decides.
class ScanPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit ScanPanel(QWidget* parent = nullptr);

  // Shows the progress bar at `fraction` (0 to 1) with `text` beside it, and Cancel.
  void ShowProgress(double fraction, const QString& text);
  void HideProgress();

  // Starts the group of a recording; returns its number for AddRow.
  int AddRecording(const QString& path);
  // Takes the rows out of the group of `recording`, for a rescan to fill again.
  void ClearRows(int recording);
  // Takes every group out.
  void Clear();
  void AddRow(const ProgramKey& key, const ProgramRow& row);
  void SetFile(const ProgramKey& key, const QString& file);
  void SetRecordingNote(int recording, const QString& note);

  // Fits the columns to their texts.
  void FitColumns();
  // Brings the group of `recording` into view.
  void ScrollToRecording(int recording);
  // Makes the row current without reporting it as chosen.
  void SelectRow(const ProgramKey& key);
  std::optional<ProgramKey> CurrentRow() const;
  int RowCount() const;

  // Every group and row as tab-separated text, in the order shown, with a heading line.
  QString AsText() const;

  bool IncludeDamaged() const;
  void SetSaveEnabled(bool enabled);

  // A page beside the programs and the results; returns its index among the tabs.
  int AddTab(QWidget* page, const QString& title);
  QTabWidget& Tabs() const { return *tabs_; }
  // The menu a right click on the row of `key` opens (not yet shown).
  std::unique_ptr<QMenu> ContextMenu(const ProgramKey& key, bool hasHeader, bool hasBody);

  QTreeWidget& Tree() const { return *tree_; }
  QPushButton& ClearButton() const { return *clear_; }
  QPushButton& CancelButton() const { return *cancel_; }
  QProgressBar& ProgressBar() const { return *progress_; }
  QPushButton& SaveAllButton() const { return *saveAll_; }
  QPushButton& SelectBodyButton() const { return *selectBody_; }
  QCheckBox& IncludeDamagedBox() const { return *includeDamaged_; }

 signals:
  // A row was clicked or reached with the keyboard.
  void RowChosen(ProgramKey key);
  // "Header" or "Body" asked for that block (0 or 1) of the current row.
  void BlockChosen(ProgramKey key, int block);
  void CancelRequested();
  void ClearRequested();
  // A context menu action on the row of `key`.
  void ActionChosen(ProgramKey key, ProgramAction action);
  // A right click on the row of `key` asks for its menu.
  void MenuRequested(ProgramKey key, QPoint globalPosition);
  void SaveAllRequested();
  // Files dropped on the panel, to be scanned one after the other.
  void RecordingsDropped(QStringList paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QTreeWidgetItem* ItemFor(const ProgramKey& key) const;
  void CopyAsText() const;

  QProgressBar* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* selectHeader_ = nullptr;
  QPushButton* selectBody_ = nullptr;
  QPushButton* saveAll_ = nullptr;
  QCheckBox* includeDamaged_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* clear_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  bool choosing_ = true;  // off while the controller moves the current row itself
};

}  // namespace tapirex::ui
