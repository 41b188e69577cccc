#pragma once

#include <cstdint>

#include "contents/views.h"
#include "report/json_text.h"

namespace tapirex::report {

// {"kind": "listing", "basic": "1z013b", "lines": [{"offset", "length", "address", "text"}]}:
// a view of a body loaded at `load`.
Json ViewJson(const contents::ContentsView& view, std::uint16_t load);

}  // namespace tapirex::report
