#include "tape/family.h"

namespace tapirex::tape {

std::string_view FamilyName(Family family) { return family == Family::Mz80B ? "mz80b" : "mz700"; }

std::optional<Family> FamilyNamed(std::string_view name) {
  if (name == "mz700") return Family::Mz700;
  if (name == "mz80b") return Family::Mz80B;
  return std::nullopt;
}

}  // namespace tapirex::tape
