#include "ui/scan_prompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "ui/audio_file_filter.h"

namespace tapirex::ui {
namespace {

class DialogPrompts final : public ScanPrompts {
 public:
  QString ChooseFolder(QWidget* parent, const QString& start) override {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Save all programs into"), start);
  }

  ReplaceAnswer AskReplace(QWidget* parent, const QString& path) override {
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("Tapirex"),
        QStringLiteral("%1 already exists with other contents. Replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::NoButton, parent);
    box.setInformativeText(path);
    QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(QStringLiteral("Keep it"), QMessageBox::RejectRole);
    box.addButton(QStringLiteral("Stop saving"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    if (box.clickedButton() == replace) return ReplaceAnswer::Replace;
    if (box.clickedButton() == keep) return ReplaceAnswer::Keep;
    return ReplaceAnswer::Stop;
  }

  QStringList ChooseRecordings(QWidget* parent, const QString& start) override {
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Scan recordings"), start, AudioFileFilter());
  }

  QString SaveFileName(QWidget* parent, const QString& caption, const QString& start,
                       const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
  }
};

}  // namespace

ScanPrompts& DialogScanPrompts() {
  static DialogPrompts prompts;
  return prompts;
}

}  // namespace tapirex::ui
