#include "ui/scan_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/colour.h"

namespace tapirex::ui {
namespace {

const char* const kHeadings[kColumns] = {"#",     "Name",   "Type",     "Size",   "Load",
                                         "Exec",  "Family", "Polarity", "Status", "Evidence",
                                         "Start", "Sample", "Copy",     "File"};

constexpr int kKeyRole = Qt::UserRole;
constexpr int kSortRole = Qt::UserRole + 1;

// Four hex digits, as addresses and sizes are written on the machines.
QString Hex(int value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

// Rows sort by number where the column holds one, and programs stay within their group.
class SortedItem final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant mine = data(column, kSortRole);
    const QVariant theirs = other.data(column, kSortRole);
    if (mine.isValid() && theirs.isValid()) return mine.toDouble() < theirs.toDouble();
    return text(column).localeAwareCompare(other.text(column)) < 0;
  }
};

void SetNumber(QTreeWidgetItem& item, int column, const QString& text, double value) {
  item.setText(column, text);
  item.setData(column, kSortRole, value);
  item.setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

}  // namespace

ScanPanel::ScanPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ScanPanel"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);

  // The rows of controls give way on a narrow window rather than widen it past the screen.
  auto* rows = new QWidget(this);
  rows->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* rowsLayout = new QVBoxLayout(rows);
  rowsLayout->setContentsMargins(0, 0, 0, 0);
  rowsLayout->setSpacing(2);
  auto* scanning = new QHBoxLayout;
  auto* actions = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progressText_ = new QLabel(this);
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  selectHeader_ = new QPushButton(QStringLiteral("Select header"), this);
  selectBody_ = new QPushButton(QStringLiteral("Select body"), this);
  saveAll_ = new QPushButton(QStringLiteral("Save all"), this);
  includeDamaged_ = new QCheckBox(QStringLiteral("Also damaged (.bad.mzt)"), this);
  copy_ = new QPushButton(QStringLiteral("Copy as text"), this);
  clear_ = new QPushButton(QStringLiteral("Clear"), this);
  clear_->setToolTip(QStringLiteral("Take every recording out of the list"));
  for (QPushButton* button : {cancel_, selectHeader_, selectBody_, saveAll_, copy_, clear_})
    button->setAutoDefault(false);
  scanning->addWidget(progress_, 1);
  scanning->addWidget(progressText_);
  scanning->addWidget(cancel_);
  for (QWidget* widget :
       std::initializer_list<QWidget*>{selectHeader_, selectBody_, saveAll_, includeDamaged_, copy_, clear_})
    actions->addWidget(widget);
  actions->addStretch();
  rowsLayout->addLayout(scanning);
  rowsLayout->addLayout(actions);
  layout->addWidget(rows);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("PanelTabs"));
  tabs_->setDocumentMode(true);
  tree_ = new QTreeWidget(tabs_);
  tree_->setObjectName(QStringLiteral("Programs"));
  tree_->setColumnCount(kColumns);
  QStringList headings;
  for (const char* heading : kHeadings) headings << QString::fromLatin1(heading);
  tree_->setHeaderLabels(headings);
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  tree_->setAlternatingRowColors(true);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setSortingEnabled(true);
  tree_->sortByColumn(kSample, Qt::AscendingOrder);
  // Fitted to the texts once a group is in (FitColumns), not at every row: fitting at every
  // row of a long tape stalls the window.
  tree_->header()->setSectionResizeMode(QHeaderView::Interactive);
  tree_->header()->setStretchLastSection(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tabs_->addTab(tree_, QStringLiteral("Programs"));
  layout->addWidget(tabs_, 1);

  HideProgress();
  SetSaveEnabled(false);

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!choosing_ || !item || !item->data(0, kKeyRole).isValid()) return;
    const QPoint key = item->data(0, kKeyRole).toPoint();
    emit RowChosen({key.x(), key.y()});
  });
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    if (!item || !item->data(0, kKeyRole).isValid()) return;
    const QPoint key = item->data(0, kKeyRole).toPoint();
    emit RowChosen({key.x(), key.y()});
  });
  const auto chooseBlock = [this](int block) {
    if (const auto key = CurrentRow()) emit BlockChosen(*key, block);
  };
  connect(selectHeader_, &QPushButton::clicked, this, [chooseBlock] { chooseBlock(0); });
  connect(selectBody_, &QPushButton::clicked, this, [chooseBlock] { chooseBlock(1); });
  connect(cancel_, &QPushButton::clicked, this, &ScanPanel::CancelRequested);
  connect(clear_, &QPushButton::clicked, this, &ScanPanel::ClearRequested);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QTreeWidgetItem* item = tree_->itemAt(at);
    if (!item || !item->data(0, kKeyRole).isValid()) return;
    const QPoint key = item->data(0, kKeyRole).toPoint();
    emit MenuRequested({key.x(), key.y()}, tree_->viewport()->mapToGlobal(at));
  });
  connect(saveAll_, &QPushButton::clicked, this, &ScanPanel::SaveAllRequested);
  connect(copy_, &QPushButton::clicked, this, &ScanPanel::CopyAsText);
  auto* copyKey = new QShortcut(QKeySequence::Copy, tree_, nullptr, nullptr, Qt::WidgetShortcut);
  connect(copyKey, &QShortcut::activated, this, &ScanPanel::CopyAsText);
}

void ScanPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ScanPanel::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (paths.isEmpty()) return;
  event->acceptProposedAction();
  emit RecordingsDropped(paths);
}

void ScanPanel::ShowProgress(double fraction, const QString& text) {
  progress_->setValue(static_cast<int>(fraction * 100));
  progress_->show();
  progressText_->setText(text);
  progressText_->show();
  cancel_->show();
}

void ScanPanel::HideProgress() {
  progress_->hide();
  progressText_->hide();
  cancel_->hide();
}

int ScanPanel::AddRecording(const QString& path) {
  auto* group = new SortedItem(tree_);
  const int number = tree_->topLevelItemCount() - 1;
  group->setText(kNumber, QFileInfo(path).fileName());
  group->setToolTip(kNumber, path);
  group->setFirstColumnSpanned(true);
  group->setExpanded(true);
  group->setData(kSample, kSortRole, number);  // groups keep the order they were scanned in
  group->setData(kNumber, kSortRole + 1, path);
  return number;
}

void ScanPanel::ClearRows(int recording) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree_->topLevelItem(i);
    if (group->data(kSample, kSortRole).toInt() == recording) qDeleteAll(group->takeChildren());
  }
}

void ScanPanel::Clear() { tree_->clear(); }

void ScanPanel::FitColumns() { tree_->header()->resizeSections(QHeaderView::ResizeToContents); }

void ScanPanel::ScrollToRecording(int recording) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree_->topLevelItem(i);
    if (group->data(kSample, kSortRole).toInt() != recording) continue;
    tabs_->setCurrentWidget(tree_);
    tree_->scrollToItem(group->childCount() > 0 ? group->child(group->childCount() - 1) : group);
    tree_->scrollToItem(group);
  }
}

int ScanPanel::AddTab(QWidget* page, const QString& title) { return tabs_->addTab(page, title); }

std::unique_ptr<QMenu> ScanPanel::ContextMenu(const ProgramKey& key, bool hasHeader, bool hasBody) {
  auto menu = std::make_unique<QMenu>(this);
  const auto add = [&](QMenu& into, const QString& text, ProgramAction action, bool enabled) {
    QAction* item = into.addAction(text, this, [this, key, action] { emit ActionChosen(key, action); });
    item->setEnabled(enabled);
  };
  QMenu* save = menu->addMenu(QStringLiteral("Save this program as"));
  add(*save, QStringLiteral("MZT image…"), ProgramAction::SaveMzt, true);
  add(*save, QStringLiteral("MZF image…"), ProgramAction::SaveMzf, true);
  add(*save, QStringLiteral("M12 image…"), ProgramAction::SaveM12, true);
  add(*menu, QStringLiteral("Save header as .dat…"), ProgramAction::SaveHeaderDat, hasHeader);
  add(*menu, QStringLiteral("Save body as .dat…"), ProgramAction::SaveBodyDat, hasBody);
  add(*menu, QStringLiteral("Copy header as text"), ProgramAction::CopyHeader, hasHeader);
  menu->addSeparator();
  add(*menu, QStringLiteral("Select header"), ProgramAction::SelectHeader, hasHeader);
  add(*menu, QStringLiteral("Select body"), ProgramAction::SelectBody, hasBody);
  add(*menu, QStringLiteral("Show in the waveform"), ProgramAction::ShowInWaveform, true);
  return menu;
}

void ScanPanel::SetRecordingNote(int recording, const QString& note) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* group = tree_->topLevelItem(i);
    if (group->data(kSample, kSortRole).toInt() != recording) continue;
    const QString path = group->data(kNumber, kSortRole + 1).toString();
    group->setText(kNumber, QFileInfo(path).fileName() + QStringLiteral(": ") + note);
  }
}

void ScanPanel::AddRow(const ProgramKey& key, const ProgramRow& row) {
  QTreeWidgetItem* group = nullptr;
  for (int i = 0; i < tree_->topLevelItemCount() && !group; ++i)
    if (tree_->topLevelItem(i)->data(kSample, kSortRole).toInt() == key.Recording)
      group = tree_->topLevelItem(i);
  if (!group) return;
  auto* item = new SortedItem(group);
  item->setData(0, kKeyRole, QPoint(key.Recording, key.Program));
  SetNumber(*item, kNumber, QString::number(key.Program + 1), key.Program);
  item->setText(kName, row.Name);
  item->setText(kType, row.Type);
  SetNumber(*item, kSize, QStringLiteral("%1 (%2)").arg(row.Size).arg(Hex(row.Size)), row.Size);
  SetNumber(*item, kLoad, Hex(row.Load), row.Load);
  SetNumber(*item, kExec, Hex(row.Exec), row.Exec);
  item->setText(kFamily, row.Family);
  item->setText(kPolarity, row.Polarity);
  item->setText(kStatus, row.Status);
  item->setToolTip(kStatus, row.Status);
  item->setText(kEvidence, row.Evidence);
  item->setToolTip(kEvidence, row.EvidenceMeaning);
  if (row.Damaged)
    item->setForeground(
        kStatus, platform::Legible(Qt::red, tree_->palette().color(QPalette::Base), platform::kTextContrast));
  SetNumber(*item, kStart, row.StartTime, row.StartSeconds);
  SetNumber(*item, kSample, QString::number(row.StartSample), static_cast<double>(row.StartSample));
  item->setText(kCopy, row.Copy);
  item->setText(kFile, row.File);
}

QTreeWidgetItem* ScanPanel::ItemFor(const ProgramKey& key) const {
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = tree_->topLevelItem(g);
    for (int r = 0; r < group->childCount(); ++r) {
      QTreeWidgetItem* item = group->child(r);
      if (item->data(0, kKeyRole).toPoint() == QPoint(key.Recording, key.Program)) return item;
    }
  }
  return nullptr;
}

void ScanPanel::SetFile(const ProgramKey& key, const QString& file) {
  if (QTreeWidgetItem* item = ItemFor(key)) {
    item->setText(kFile, file);
    item->setToolTip(kFile, file);
  }
}

void ScanPanel::SelectRow(const ProgramKey& key) {
  QTreeWidgetItem* item = ItemFor(key);
  if (!item) return;
  choosing_ = false;
  tree_->setCurrentItem(item);
  tree_->scrollToItem(item);
  choosing_ = true;
}

std::optional<ProgramKey> ScanPanel::CurrentRow() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (!item || !item->data(0, kKeyRole).isValid()) return std::nullopt;
  const QPoint key = item->data(0, kKeyRole).toPoint();
  return ProgramKey{key.x(), key.y()};
}

int ScanPanel::RowCount() const {
  int rows = 0;
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) rows += tree_->topLevelItem(g)->childCount();
  return rows;
}

QString ScanPanel::AsText() const {
  QStringList lines;
  QStringList heading;
  for (const char* text : kHeadings) heading << QString::fromLatin1(text);
  lines << heading.join(QLatin1Char('\t'));
  for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
    const QTreeWidgetItem* group = tree_->topLevelItem(g);
    lines << group->data(kNumber, kSortRole + 1).toString();
    for (int r = 0; r < group->childCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < kColumns; ++c) cells << group->child(r)->text(c);
      lines << cells.join(QLatin1Char('\t'));
    }
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void ScanPanel::CopyAsText() const { QApplication::clipboard()->setText(AsText()); }

bool ScanPanel::IncludeDamaged() const { return includeDamaged_->isChecked(); }

void ScanPanel::SetSaveEnabled(bool enabled) { saveAll_->setEnabled(enabled); }

}  // namespace tapirex::ui
