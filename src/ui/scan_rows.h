#pragma once

// A scan's result as the window shows it: rows for the programs panel and markers for
// the waveform.

#include <vector>

#include "recovery/scan.h"
#include "ui/scan_panel.h"
#include "view/marker_spans.h"

namespace tapirex::ui {

// The row of program `index` of `scan`.
ProgramRow RowOf(const recovery::ScanResult& scan, std::size_t index);

// What to select of a block so that the selection spans the copy that gave its bytes: from
// the leader through the first copy when that one verified, the second copy alone when only
// it did, and the leader through both copies otherwise.
view::PositionRange SelectionOfBlock(const recovery::BlockResult& block);

// Every block's leader, mark, copies and damage, each tagged with its program's place in
// `scan.Programs` and its block (0 header, 1 body).
std::vector<view::Marker> MarkersOf(const recovery::ScanResult& scan);

}  // namespace tapirex::ui
