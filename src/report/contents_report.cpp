#include "report/contents_report.h"

namespace tapirex::report {

Json ViewJson(const contents::ContentsView& view, std::uint16_t load) {
  Json object;
  object["kind"] = contents::ViewKindName(view.Kind);
  object["basic"] = view.Dialect ? Json(contents::BasicName(*view.Dialect)) : Json(nullptr);
  Json lines = Json::array();
  for (const contents::ViewLine& line : view.Lines)
    lines.push_back({{"offset", line.Offset},
                     {"length", line.Length},
                     {"address", (load + line.Offset) & 0xFFFF},
                     {"text", line.Text}});
  object["lines"] = std::move(lines);
  return object;
}

}  // namespace tapirex::report
