#pragma once

#include <string>
#include <vector>

namespace tapirex::intake {

// The file name extensions of the audio formats the intake reads, lower case and without
// the dot ("aiff", "flac", "wav", ...), sorted: what a file dialog's filter lists and what a
// name must end in to be offered to the intake.
const std::vector<std::string>& AudioExtensions();

// True when `path` ends in a dot and one of AudioExtensions(), in any letter case.
bool HasAudioExtension(const std::string& path);

// True when `path` ends in ".wav" in any letter case.
bool HasWavExtension(const std::string& path);

// `path` without its audio extension and the dot before it ("/t/tape.flac" gives "/t/tape"),
// or the whole path when it has none: the stem that output files are named after.
std::string WithoutAudioExtension(const std::string& path);

}  // namespace tapirex::intake
