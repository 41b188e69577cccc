#pragma once

namespace tapirex::ui {

// The user's locale's decimal separator as one character, or '.' when it is not one.
char DecimalSeparator();

}  // namespace tapirex::ui
