#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contents/views.h"

namespace tapirex::cli {

// The views of an image's contents a command line asked for, in its order.
struct ContentsRequest {
  bool List = false;  // the view that suits the program (listing, disassembly or text)
  bool Disassemble = false;
  bool Text = false;
  std::optional<std::string> BasicName;  // --basic
};

// The BASIC --basic names, or nullopt with the message for a name no BASIC has.
std::optional<std::string> BasicProblem(const ContentsRequest& request);

std::vector<contents::ContentsView> RequestedViews(const ContentsRequest& request,
                                                   const tape::HeaderFields& fields,
                                                   std::span<const std::uint8_t> body);

// A heading ("  listing, 1Z-013B (MZ-700):") and the view's lines, each indented.
std::string ViewText(const contents::ContentsView& view, const char* indent);

// The --basic names for a usage text: "sp5025|sa5510|1z013b".
std::string BasicChoices();

}  // namespace tapirex::cli
