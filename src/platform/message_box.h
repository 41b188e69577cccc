#pragma once

#include <QString>

class QWidget;

namespace tapirex::platform {

// The program's one kind of message: modal, an OK button only, the caption "Tapirex".
// Returns once the user has closed it.
void ShowMessageBox(QWidget* parent, const QString& text);

}  // namespace tapirex::platform
