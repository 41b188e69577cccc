#include "platform/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace tapirex::platform {
namespace {

class DialogPrompts final : public Prompts {
 public:
  void Message(QWidget* parent, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  }

  QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter,
                       const QString& start) override {
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
  }
};

Prompts*& Installed() {
  static DialogPrompts dialogs;
  static Prompts* installed = &dialogs;
  return installed;
}

}  // namespace

Prompts& CurrentPrompts() { return *Installed(); }

ScopedPrompts::ScopedPrompts(Prompts& prompts) : previous_(Installed()) { Installed() = &prompts; }

ScopedPrompts::~ScopedPrompts() { Installed() = previous_; }

void ShowMessageBox(QWidget* parent, const QString& text) {
  CurrentPrompts().Message(parent, QStringLiteral("Tapirex"), text);
}

}  // namespace tapirex::platform
