#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tapirex::contents {

// One line of a view of a body: its text (UTF-8) and the body bytes it shows, from `Offset`
// for `Length` bytes. A note that shows no bytes (where a listing ends early) has Length 0
// and the offset it speaks of.
struct ViewLine {
  std::size_t Offset = 0;
  std::size_t Length = 0;
  std::string Text;
};

using ViewLines = std::vector<ViewLine>;

}  // namespace tapirex::contents
