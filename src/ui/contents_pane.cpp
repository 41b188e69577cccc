#include "ui/contents_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace tapirex::ui {
namespace {

using contents::Basic;
using contents::ViewKind;

constexpr ViewKind kKinds[] = {ViewKind::Listing, ViewKind::Disassembly, ViewKind::Text, ViewKind::Dump};
constexpr Basic kBasics[] = {Basic::Sp5025, Basic::Sa5510, Basic::Mz1z013b};
const QColor kDamaged(200, 0, 0);

QString KindTitle(ViewKind kind) {
  switch (kind) {
    case ViewKind::Listing: return QStringLiteral("Listing");
    case ViewKind::Disassembly: return QStringLiteral("Disassembly");
    case ViewKind::Text: return QStringLiteral("Text");
    case ViewKind::Dump: return QStringLiteral("Dump");
  }
  return {};
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ContentsPane::ContentsPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ContentsPane"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QHBoxLayout;
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("ContentsTitle"));
  viewChoice_ = new QComboBox(this);
  viewChoice_->setObjectName(QStringLiteral("ContentsView"));
  for (const ViewKind kind : kKinds) viewChoice_->addItem(KindTitle(kind));
  basicChoice_ = new QComboBox(this);
  basicChoice_->setObjectName(QStringLiteral("ContentsBasic"));
  basicChoice_->setToolTip(QStringLiteral("The BASIC the listing is read as"));
  basicChoice_->addItem(QStringLiteral("BASIC from the header"));
  for (const Basic basic : kBasics) basicChoice_->addItem(FromUtf8(std::string(contents::BasicTitle(basic))));
  copy_ = new QPushButton(QStringLiteral("Copy"), this);
  copy_->setObjectName(QStringLiteral("ContentsCopy"));
  save_ = new QPushButton(QStringLiteral("Save as text..."), this);
  save_->setObjectName(QStringLiteral("ContentsSave"));
  bar->addWidget(title_, 1);
  bar->addWidget(viewChoice_);
  bar->addWidget(basicChoice_);
  bar->addWidget(copy_);
  bar->addWidget(save_);
  layout->addLayout(bar);
  lines_ = new QListWidget(this);
  lines_->setObjectName(QStringLiteral("ContentsLines"));
  lines_->setUniformItemSizes(true);
  lines_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(lines_, 1);

  connect(viewChoice_, &QComboBox::currentIndexChanged, this, [this] {
    if (!filling_) Rebuild();
  });
  connect(basicChoice_, &QComboBox::currentIndexChanged, this, [this] {
    if (filling_) return;
    // Choosing a BASIC asks for the listing in it.
    if (basicChoice_->currentIndex() > 0) {
      filling_ = true;
      viewChoice_->setCurrentIndex(0);
      filling_ = false;
    }
    Rebuild();
  });
  connect(lines_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (filling_ || row < 0 || static_cast<std::size_t>(row) >= view_.Lines.size()) return;
    const contents::ViewLine& line = view_.Lines[static_cast<std::size_t>(row)];
    emit BytesChosen(line.Offset, line.Length);
  });
  connect(copy_, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(AsText()); });
  connect(save_, &QPushButton::clicked, this, &ContentsPane::AskAndSave);
  ShowNothing(QStringLiteral("Choose a program to see what it holds."));
}

void ContentsPane::Show(const QString& name, const tape::HeaderFields& fields, std::vector<std::uint8_t> body,
                        std::vector<std::pair<std::size_t, std::size_t>> damaged) {
  name_ = name;
  fields_ = fields;
  body_ = std::move(body);
  damaged_ = std::move(damaged);
  const contents::ContentsView suited = contents::ListView(fields_, body_);
  filling_ = true;
  for (std::size_t i = 0; i < std::size(kKinds); ++i)
    if (kKinds[i] == suited.Kind) viewChoice_->setCurrentIndex(static_cast<int>(i));
  basicChoice_->setCurrentIndex(0);
  filling_ = false;
  viewChoice_->setEnabled(true);
  basicChoice_->setEnabled(true);
  Rebuild();
}

void ContentsPane::ShowNothing(const QString& why) {
  body_.clear();
  damaged_.clear();
  view_ = {};
  marked_.clear();
  filling_ = true;
  lines_->clear();
  filling_ = false;
  title_->setText(why);
  viewChoice_->setEnabled(false);
  basicChoice_->setEnabled(false);
  copy_->setEnabled(false);
  save_->setEnabled(false);
}

void ContentsPane::Rebuild() {
  const ViewKind kind = kKinds[std::max(0, viewChoice_->currentIndex())];
  const int basicIndex = basicChoice_->currentIndex();
  const std::optional<Basic> basic = basicIndex > 0 ? std::optional(kBasics[basicIndex - 1]) : std::nullopt;
  view_ = contents::MakeView(kind, fields_, body_, basic);
  marked_.assign(view_.Lines.size(), false);
  filling_ = true;
  lines_->clear();
  for (std::size_t i = 0; i < view_.Lines.size(); ++i) {
    auto* item = new QListWidgetItem(FromUtf8(view_.Lines[i].Text));
    if (contents::ShowsDamage(view_.Lines[i], damaged_)) {
      marked_[i] = true;
      item->setForeground(kDamaged);
      item->setToolTip(QStringLiteral("Bytes in doubt: the recording was damaged here"));
    }
    lines_->addItem(item);
  }
  filling_ = false;
  QString title = QStringLiteral("%1: %2").arg(name_, KindTitle(kind).toLower());
  if (view_.Dialect)
    title += QStringLiteral(", ") + FromUtf8(std::string(contents::BasicTitle(*view_.Dialect)));
  const auto damagedLines = std::count(marked_.begin(), marked_.end(), true);
  if (damagedLines > 0) title += QStringLiteral(" (%1 lines damaged, in red)").arg(damagedLines);
  title_->setText(title);
  copy_->setEnabled(true);
  save_->setEnabled(true);
}

bool ContentsPane::MarkedDamaged(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < marked_.size() && marked_[static_cast<std::size_t>(row)];
}

QString ContentsPane::AsText() const {
  QString text;
  for (const contents::ViewLine& line : view_.Lines) text += FromUtf8(line.Text) + QLatin1Char('\n');
  return text;
}

bool ContentsPane::SaveText(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = AsText().toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void ContentsPane::AskAndSave() {
  const QString suggested = (name_.isEmpty() ? QStringLiteral("contents") : name_) + QStringLiteral(".txt");
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save as text"), suggested,
                                                    QStringLiteral("Text (*.txt);;All files (*)"));
  if (path.isEmpty()) return;
  if (!SaveText(path)) title_->setText(QStringLiteral("Could not write %1").arg(path));
}

}  // namespace tapirex::ui
