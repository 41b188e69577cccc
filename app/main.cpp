// Tapirex: turns recordings of MZ-700/MZ-2000 cassette tapes into the bytes they carry.
// `tapirex [RECORDING.wav]` opens the main window, with that recording loaded if given.

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "state/module1.h"
#include "ui/application_identity.h"
#include "ui/form1.h"

namespace {

void DescribeOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      "Turns recordings of Sharp MZ-700 and MZ-2000 cassette tapes into the bytes they carry."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("recording"), QStringLiteral("A recording to open."),
                               QStringLiteral("[RECORDING]"));
}

// --help and --version need no display: they are answered before the window system is
// reached, so that they work on a terminal without one (and for manual-page tools).
bool AsksForHelpOrVersion(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument == "--") return false;
    if (argument == "-h" || argument == "--help" || argument == "-?" || argument == "--help-all" ||
        argument == "-v" || argument == "--version")
      return true;
  }
  return false;
}

// Qt ends a program that finds no window system with an abort and a page about platform
// plugins; one line says what to do instead.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (AsksForHelpOrVersion(argc, argv)) {
    QCoreApplication core(argc, argv);
    tapirex::ui::DescribeApplication();
    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.process(core);  // prints and exits
    return 0;
  }

  if (!HasDisplay()) {
    std::fputs(
        "tapirex: no display to open the window on: set DISPLAY, or use tapirex-cli on the command line\n",
        stderr);
    return 1;
  }
  QApplication app(argc, argv);
  tapirex::ui::DescribeApplication();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/tapirex/tapirex.png")));

  QCommandLineParser parser;
  DescribeOptions(parser);
  parser.process(app);

  tapirex::state::Module1 module;
  tapirex::ui::Form1 window(module);
  window.show();

  const QStringList recordings = parser.positionalArguments();
  if (!recordings.isEmpty()) window.OpenRecording(recordings.first());
  return QApplication::exec();
}
