#include "ui/form2.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>

#include "conditioning/amplifier.h"
#include "platform/prompts.h"
#include "ui/control_factory.h"
#include "ui/form1.h"
#include "ui/layout_twips.h"

namespace tapirex::ui {

using namespace form2_layout;

Form2::Form2(Form1& mainWindow, state::Module1& module)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      mainWindow_(mainWindow),
      module_(module) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Amplifier"));
  UseDesignFont(*this);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(platform::TwipsToPixelsX(kClientWidth), platform::TwipsToPixelsY(kClientHeight));

  ui_.Text1 = MakeCaptioned<QLineEdit>(this, "Text1", kText1, QStringLiteral("100"));
  ui_.Label1 = MakeCaptioned<QLabel>(this, "Label1", kLabel1, QStringLiteral("%"));
  ui_.Command1 = MakeButton(this, "Command1", kCommand1, QStringLiteral("Implementation"));
  ui_.Check1 = MakeCaptioned<QCheckBox>(this, "Check1", kCheck1, QStringLiteral("All Data"));
  ui_.Check1->setChecked(true);

  connect(ui_.Command1, &QPushButton::clicked, this, &Form2::Implement);
}

void Form2::Implement() {
  const platform::RectOverlay& selection = mainWindow_.Selection();
  const auto range =
      conditioning::AmplifierRangeFor(module_, selection.Left, selection.Width, ui_.Check1->isChecked());
  if (!range) return;  // under 10 samples: the gain is not even read
  bool isNumber = false;
  const float gain = QLocale().toFloat(ui_.Text1->text(), &isNumber);
  if (!isNumber) {
    platform::ShowMessageBox(
        this, QStringLiteral("The gain \"%1\" is not a number of percent.").arg(ui_.Text1->text()));
    return;
  }
  mainWindow_.RememberSamples(static_cast<std::int64_t>(std::floor(range->Start)),
                              static_cast<std::int64_t>(std::ceil(range->Start)) + range->Rounds,
                              QStringLiteral("Amplifier"));
  conditioning::Amplify(module_, *range, gain);
  mainWindow_.SamplesChanged();
}

}  // namespace tapirex::ui
