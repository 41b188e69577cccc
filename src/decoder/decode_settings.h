#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "common/atomic_file.h"

namespace tapirex::decoder {

enum PassIndex : std::int16_t { kInfoPass = 0, kBodyPass = 1, kStartPass = 2 };

// What a run reads once when its pass button is pressed.
struct DecodeSettings {
  std::string ThresholdText = "120";  // the threshold caption, an integer 0 to 255
  std::string RatioText = "1.50";     // the ratio caption, 1.00 to 2.00
  bool Reverse = false;
  float SelLeft = 0;   // selection start in view units (0 = the sample at ViewOffset)
  float SelWidth = 0;  // selection width in samples
  std::int16_t PassIndex = kInfoPass;
  // Decimal separator of the captions and of the averages text (the user's locale in the
  // window, '.' in the command-line program).
  char DecimalSeparator = '.';
  // How the run's files are written: the window replaces what is there, the command line
  // keeps other contents unless told.
  common::WriteOptions FileWrites;
  // Files that earlier runs of the same session wrote: a later run may replace them even
  // where FileWrites keeps other contents, as pressing the buttons again in the window would.
  std::set<std::string> SessionFiles;
};

}  // namespace tapirex::decoder
