#pragma once

#include <optional>
#include <string>

#include "common/error.h"
#include "intake/byte_source.h"
#include "intake/recording_loader.h"

namespace tapirex::intake {

// Decodes `source` as audio of any layout libsndfile reads (integer or float samples of any
// width, several channels, any chunk order, any rate) and converts it to 8-bit unsigned mono.
// Returns nothing when the bytes are not audio that libsndfile understands.
std::optional<common::Result<LoadedRecording>> ConvertAudio(ByteSource& source, const std::string& name,
                                                            ChannelChoice channel);

}  // namespace tapirex::intake
