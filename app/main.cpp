// Tapirex: turns recordings of MZ-700/MZ-2000 cassette tapes into the bytes they carry.
// `tapirex [RECORDING.wav]` opens the main window, with that recording loaded if given.

#include <QApplication>
#include <QIcon>
#include <QStringList>

#include "common/temporary_cleanup.h"
#include "state/module1.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
  tapirex::common::InstallTemporaryCleanup();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tapirex"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tapirex/tapirex.png")));

  tapirex::state::Module1 module;
  tapirex::ui::Form1 window(module);
  window.show();

  const QStringList arguments = QApplication::arguments();
  if (arguments.size() > 1) window.OpenRecording(arguments.at(1));
  return QApplication::exec();
}
