#pragma once

// A scan's result as the window shows it: rows for the programs panel and markers for
// the waveform.

#include <vector>

#include "recovery/scan.h"
#include "ui/scan_panel.h"
#include "view/marker_spans.h"

namespace tapirex::ui {

ProgramRow RowOf(const recovery::TapeProgram& program, int sampleRate);

// Every block's leader, mark, copies and damage, each tagged with its program's place in
// `scan.Programs` and its block (0 header, 1 body).
std::vector<view::Marker> MarkersOf(const recovery::ScanResult& scan);

}  // namespace tapirex::ui
