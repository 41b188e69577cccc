#include "common/file_name_limit.h"

namespace tapirex::common {

std::string FitStem(std::string_view stem, std::size_t suffixBytes) {
  const std::size_t room = suffixBytes >= kFileNameLimit ? 0 : kFileNameLimit - suffixBytes;
  if (stem.size() <= room) return std::string(stem);
  std::size_t cut = room;
  // Never end inside a character: step back over the continuation bytes (10xxxxxx).
  while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
  return std::string(stem.substr(0, cut));
}

std::string FitPath(std::string_view pathStem, std::string_view suffix) {
  const std::size_t slash = pathStem.rfind('/');
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  return std::string(pathStem.substr(0, nameStart)) + FitStem(pathStem.substr(nameStart), suffix.size()) +
         std::string(suffix);
}

}  // namespace tapirex::common
