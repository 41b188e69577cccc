#include "intake/audio_extensions.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace tapirex::intake {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> ListExtensions() {
  // libsndfile names one extension per container; these are the other names the same
  // containers commonly carry.
  std::vector<std::string> extensions{"aif", "aifc", "mp3", "ogg", "opus", "snd", "wav"};
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    info.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || info.extension == nullptr)
      continue;
    // Header-less files need their layout told; the intake cannot guess it.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) continue;
    extensions.push_back(Lower(info.extension));
  }
  std::sort(extensions.begin(), extensions.end());
  extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
  return extensions;
}

// The extension after the last dot of the file name, lower case; empty when there is none.
std::string ExtensionOf(const std::string& path) {
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return {};
  return Lower(path.substr(dot + 1));
}

}  // namespace

const std::vector<std::string>& AudioExtensions() {
  static const std::vector<std::string> extensions = ListExtensions();
  return extensions;
}

bool HasAudioExtension(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  const auto& known = AudioExtensions();
  return !extension.empty() && std::binary_search(known.begin(), known.end(), extension);
}

bool HasWavExtension(const std::string& path) { return ExtensionOf(path) == "wav"; }

std::string WithoutAudioExtension(const std::string& path) {
  if (!HasAudioExtension(path)) return path;
  return path.substr(0, path.size() - ExtensionOf(path).size() - 1);
}

}  // namespace tapirex::intake
