#include "output_folder.h"

#include <filesystem>
#include <system_error>

#include "common/file_identity.h"

namespace tapirex::cli {

bool OutputsBelongBeside(const std::string& path) {
  const auto identity = common::IdentityOf(path);
  if (!identity || !identity->RegularFile) return false;
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path).parent_path(), error);
  if (error) return true;
  for (const char* systemFolder : {"/dev", "/proc"}) {
    const std::filesystem::path system(systemFolder);
    const auto [end, ignored] = std::mismatch(system.begin(), system.end(), folder.begin(), folder.end());
    if (end == system.end()) return false;
  }
  return true;
}

}  // namespace tapirex::cli
