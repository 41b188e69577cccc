#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "intake/recording_loader.h"

namespace tapirex::intake {

// Why a stream was refused: it went on past LoadOptions::MostStreamBytes.
inline constexpr std::string_view kStreamTooLongReason =
    "it goes on past the most read from a pipe or device";

// Loads the recording on standard input (a pipe, a redirected file), read to its end into
// memory first, since a pipe cannot be read at random; one longer than
// LoadOptions::MostStreamBytes is refused. Errors call it "standard input".
common::Result<LoadedRecording> LoadStandardInput(const LoadOptions& options = {});

// True when `path` names a pipe or a device (/dev/stdin fed by a pipe, a named pipe):
// a stream that LoadStream reads, where the file loaders would refuse it.
bool IsStream(const std::string& path);

// Loads the stream at `path` as LoadStandardInput loads standard input.
common::Result<LoadedRecording> LoadStream(const std::string& path, const LoadOptions& options = {});

}  // namespace tapirex::intake
