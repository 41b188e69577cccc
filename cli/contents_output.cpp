#include "contents_output.h"

namespace tapirex::cli {

using contents::Basic;
using contents::ContentsView;

std::string BasicChoices() {
  std::string names;
  for (const Basic basic : {Basic::Sp5025, Basic::Sa5510, Basic::Mz1z013b}) {
    if (!names.empty()) names += '|';
    names += contents::BasicName(basic);
  }
  return names;
}

std::optional<std::string> BasicProblem(const ContentsRequest& request) {
  if (!request.BasicName || contents::ParseBasicName(*request.BasicName)) return std::nullopt;
  return "--basic needs one of " + BasicChoices();
}

std::vector<ContentsView> RequestedViews(const ContentsRequest& request, const tape::HeaderFields& fields,
                                         std::span<const std::uint8_t> body) {
  const std::optional<Basic> basic =
      request.BasicName ? contents::ParseBasicName(*request.BasicName) : std::nullopt;
  std::vector<ContentsView> views;
  if (request.List) views.push_back(contents::ListView(fields, body, basic));
  if (request.Disassemble) views.push_back(contents::MakeView(contents::ViewKind::Disassembly, fields, body));
  if (request.Text) views.push_back(contents::MakeView(contents::ViewKind::Text, fields, body));
  return views;
}

std::string ViewText(const ContentsView& view, const char* indent) {
  std::string text = indent;
  text += contents::ViewKindName(view.Kind);
  if (view.Dialect) text += ", " + std::string(contents::BasicTitle(*view.Dialect));
  text += ":\n";
  for (const contents::ViewLine& line : view.Lines) text += indent + ("  " + line.Text) + "\n";
  return text;
}

}  // namespace tapirex::cli
