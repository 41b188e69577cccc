#pragma once

#include <string>
#include <variant>

#include "common/error.h"
#include "intake/byte_source.h"
#include "intake/recording_loader.h"

namespace tapirex::intake {

// libsndfile did not recognise the bytes as audio; Reason is its explanation.
struct NotAudio {
  std::string Reason;
};

// Decodes `source` as audio of any container and layout libsndfile reads (integer or float
// samples of any width, several channels, any chunk order, any rate) and converts the chosen
// channel to 8-bit unsigned samples. 8- and 16-bit integer samples are converted without
// passing through floats.
std::variant<LoadedRecording, common::Error, NotAudio> ConvertAudio(ByteSource& source,
                                                                    const std::string& name,
                                                                    const LoadOptions& options);

}  // namespace tapirex::intake
