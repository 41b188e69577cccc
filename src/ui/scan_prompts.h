#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tapirex::ui {

enum class ReplaceAnswer {
  Replace,  // write over the existing file
  Keep,     // leave it and go on with the next program
  Stop,     // leave it and write nothing more
};

// The questions the scan asks the user, behind one seam so that tests answer them without
// a modal dialog.
class ScanPrompts {
 public:
  virtual ~ScanPrompts() = default;
  // A folder to save into, starting at `start`; empty when the user cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& start) = 0;
  // Whether to replace `path`, a file with other contents than the program's image.
  virtual ReplaceAnswer AskReplace(QWidget* parent, const QString& path) = 0;
  // Recordings to scan one after the other, starting in folder `start`; empty when the user
  // cancelled.
  virtual QStringList ChooseRecordings(QWidget* parent, const QString& start) = 0;
  // A file to write, offered as `start`; empty when the user cancelled. The chooser itself
  // asks before replacing a file.
  virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& start,
                               const QString& filter) = 0;
};

// The real dialogs.
ScanPrompts& DialogScanPrompts();

}  // namespace tapirex::ui
