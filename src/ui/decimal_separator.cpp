#include "ui/decimal_separator.h"

#include <QLocale>

namespace tapirex::ui {

char DecimalSeparator() {
  const QString separator = QLocale().decimalPoint();
  if (separator.size() == 1 && separator.at(0).unicode() < 0x80) return separator.at(0).toLatin1();
  return '.';
}

}  // namespace tapirex::ui
