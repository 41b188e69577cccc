// Tapirex: turns recordings of MZ-700/MZ-2000 cassette tapes into the bytes they carry.
// `tapirex [RECORDING.wav]` opens the main window, with that recording loaded if given.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QStringList>

#include "state/module1.h"
#include "ui/form1.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tapirex"));
  QApplication::setOrganizationName(QStringLiteral("Tapirex"));
  QApplication::setApplicationVersion(QStringLiteral(TAPIREX_VERSION));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tapirex/tapirex.png")));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Turns recordings of Sharp MZ-700 and MZ-2000 cassette tapes into the bytes they carry."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("recording"), QStringLiteral("A WAV recording to open."),
                               QStringLiteral("[RECORDING.wav]"));
  // --help and --version print to standard output and end here, before any window opens.
  parser.process(app);

  tapirex::state::Module1 module;
  tapirex::ui::Form1 window(module);
  window.show();

  const QStringList recordings = parser.positionalArguments();
  if (!recordings.isEmpty()) window.OpenRecording(recordings.first());
  return QApplication::exec();
}
