#pragma once

#include <QWidget>

#include "state/module1.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tapirex::ui {

class Form1;

// The Amplifier dialog's controls under their designer names.
struct Form2Controls {
  QLineEdit* Text1 = nullptr;       // gain in percent
  QLabel* Label1 = nullptr;         // "%"
  QPushButton* Command1 = nullptr;  // "Implementation"
  QCheckBox* Check1 = nullptr;      // "All Data"
};

// The Amplifier dialog: scales the selection, or the whole recording, about the centre level
// by a percentage. A window of its own with no owner; closing it deletes it.
class Form2 final : public QWidget {
  Q_OBJECT

 public:
  Form2(Form1& mainWindow, state::Module1& module);

  const Form2Controls& Ui() const { return ui_; }

 private:
  void Implement();

  Form1& mainWindow_;
  state::Module1& module_;
  Form2Controls ui_;
};

}  // namespace tapirex::ui
