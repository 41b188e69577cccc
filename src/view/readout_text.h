#pragma once

#include <string>

#include "view/view_navigation.h"

namespace tapirex::view {

// A single in plain decimal form: no leading space, no exponent, no trailing zeros, and at
// most seven significant digits (what a single holds), so 1250 -> "1250", 0.5 -> "0.5",
// 1.0/3 -> "0.3333333" and 12345678 -> "12345678".
std::string NumberText(float value, char decimalSeparator = '.');

// "Select = 1250 to 1311 (61)": the selection's first position, one past its last, and
// its whole width.
std::string SelectionText(float viewOffset, Selection selection, char decimalSeparator = '.');

// "Position =1234": the sample position under the pointer at view x.
std::string PositionText(float viewOffset, float x, char decimalSeparator = '.');

}  // namespace tapirex::view
