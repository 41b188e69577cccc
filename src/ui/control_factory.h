#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "platform/twips.h"

namespace tapirex::ui {

// The forms were designed around a narrow 9-point face; a smaller, semi-condensed version of
// the system font keeps the captions inside their designed sizes.
inline void UseDesignFont(QWidget& form) {
  QFont font = form.font();
  font.setPointSizeF(8);
  font.setStretch(QFont::SemiCondensed);
  form.setFont(font);
}

// A control under its designer name (the object name the tests look it up by), at its
// designed place in twips.
template <typename Control>
Control* MakeControl(QWidget* parent, const char* name, const platform::TwipsRect& place) {
  auto* control = new Control(parent);
  control->setObjectName(QString::fromLatin1(name));
  platform::PlaceInTwips(*control, place);
  return control;
}

// The same for the controls that carry a caption.
template <typename Control>
Control* MakeCaptioned(QWidget* parent, const char* name, const platform::TwipsRect& place,
                       const QString& caption) {
  Control* control = MakeControl<Control>(parent, name, place);
  control->setText(caption);
  return control;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const platform::TwipsRect& place,
                               const QString& caption) {
  QPushButton* button = MakeCaptioned<QPushButton>(parent, name, place, caption);
  // Enter in a text box must not press a button behind the user's back.
  button->setAutoDefault(false);
  return button;
}

}  // namespace tapirex::ui
