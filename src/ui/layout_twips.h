#pragma once

// Where every control of the three windows sits, in twips within its form's client area
// (1440 to the inch), and the forms' own sizes. The only place these numbers live.

#include "platform/twips.h"

namespace tapirex::ui {

using platform::TwipsRect;

namespace form1_layout {
inline constexpr int kOuterWidth = 8580;
inline constexpr int kOuterHeight = 2970;
inline constexpr TwipsRect kLabel2{120, 60, 1635, 195};     // pointer read-out
inline constexpr TwipsRect kLabel1{120, 300, 4155, 195};    // selection read-out
inline constexpr TwipsRect kZoom{4380, 60, 615, 315};       // Command4(0)
inline constexpr TwipsRect kFit{5040, 60, 615, 315};        // Command4(1)
inline constexpr TwipsRect kFilter{5700, 60, 915, 315};     // Command2
inline constexpr TwipsRect kAmplifier{6660, 60, 915, 315};  // Command3
inline constexpr TwipsRect kConvert{7620, 60, 855, 315};    // Command1
inline constexpr TwipsRect kScan{8520, 60, 855, 315};       // beside Convert
// The window opens this much wider than its design, so that Scan shows too.
inline constexpr int kScanButtonRoom = 1020;
// The least outer height the window may be given: the waveform view keeps about 40 pixels.
inline constexpr int kMinimumOuterHeight = 2100;
inline constexpr TwipsRect kPicture2{420, 540, 8055, 195};   // overview bar
inline constexpr TwipsRect kVScroll1{120, 780, 255, 1875};   // zoom bar
inline constexpr TwipsRect kPicture1{420, 780, 8055, 1875};  // waveform view
inline constexpr TwipsRect kHScroll1{420, 2700, 8055, 255};
inline constexpr float kCursorDesignX = 4920;  // Line1, in the view's first units

// The resize handler: the view and the position bar follow the window's outer size less
// these margins.
inline constexpr int kViewWidthMargin = 600;
inline constexpr int kViewHeightMargin = 1500;
inline constexpr int kScrollTopMargin = 700;
}  // namespace form1_layout

namespace form18_layout {
inline constexpr int kClientWidth = 5010;
inline constexpr int kClientHeight = 4560;
inline constexpr int kOuterHeightWithPlot = 7500;
inline constexpr int kOuterHeightWithoutPlot = 4980;
inline constexpr TwipsRect kCheck1{180, 60, 1035, 195};   // "Reverse "
inline constexpr TwipsRect kCheck3{1260, 60, 1695, 195};  // "ErrorWaveDisp"
inline constexpr TwipsRect kInfo{3060, 60, 915, 315};     // Command1(0)
inline constexpr TwipsRect kBody{4020, 60, 915, 315};     // Command1(1)
inline constexpr TwipsRect kLabel2Threshold{180, 300, 1095, 195};
inline constexpr TwipsRect kLabel2Ratio{1440, 300, 1215, 195};
inline constexpr TwipsRect kCheck2{2820, 420, 2055, 195};  // "MZT Oot Mode"
inline constexpr TwipsRect kLabel5{180, 540, 975, 315};    // threshold text
inline constexpr TwipsRect kVScroll1{1140, 540, 195, 315};
inline constexpr TwipsRect kLabel6{1440, 540, 975, 315};  // ratio text
inline constexpr TwipsRect kVScroll2{2400, 540, 195, 315};
inline constexpr TwipsRect kLabel7{2640, 660, 2235, 195};     // bit-rate estimate, hidden
inline constexpr TwipsRect kLabel3{180, 960, 1215, 315};      // progress
inline constexpr TwipsRect kLabel1{1440, 960, 3435, 315};     // result line
inline constexpr TwipsRect kLabel4{180, 1320, 4695, 255};     // pulse averages
inline constexpr TwipsRect kText1{120, 1620, 4755, 2895};     // hex dump
inline constexpr TwipsRect kPicture1{120, 4680, 4755, 2355};  // error plot
// Frame1 lies beyond the client width, so it and what it holds are never visible.
inline constexpr TwipsRect kFrame1{5040, 60, 2835, 4455};
inline constexpr TwipsRect kStart{1740, 240, 915, 315};  // Command1(2), within Frame1
inline constexpr TwipsRect kText2{1680, 660, 975, 255};
inline constexpr TwipsRect kLabel8Disregard{360, 720, 1335, 255};
inline constexpr TwipsRect kLabel8Note{120, 960, 2595, 255};
inline constexpr TwipsRect kLine1Upper{120, 600, 2580, 15};
inline constexpr TwipsRect kLine1Lower{120, 1200, 2580, 15};
inline constexpr double kLabelFontPoints = 11.25;
inline constexpr double kDumpFontPoints = 9;
}  // namespace form18_layout

namespace form2_layout {
inline constexpr int kClientWidth = 2730;
inline constexpr int kClientHeight = 795;
inline constexpr TwipsRect kText1{60, 120, 795, 270};        // gain in percent
inline constexpr TwipsRect kLabel1{900, 180, 255, 255};      // "%"
inline constexpr TwipsRect kCommand1{1260, 120, 1395, 315};  // "Implementation"
inline constexpr TwipsRect kCheck1{60, 480, 2595, 255};      // "All Data"
}  // namespace form2_layout

}  // namespace tapirex::ui
