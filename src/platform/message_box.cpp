/*
 * Shows the text in an application-modal box; exec runs its own event loop, so timers and repaints
 * continue meanwhile.
 */
#include "platform/message_box.h"

#include <QMessageBox>

namespace tapirex::platform {

void ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tapirex"), text, QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace tapirex::platform
