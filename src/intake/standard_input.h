#pragma once

#include <string>

#include "common/error.h"
#include "intake/recording_loader.h"

namespace tapirex::intake {

// Loads the recording on standard input (a pipe, a redirected file), read to its end into
// memory first, since a pipe cannot be read at random. Errors call it "standard input".
common::Result<LoadedRecording> LoadStandardInput(const LoadOptions& options = {});

// True when `path` names a pipe or a device (/dev/stdin fed by a pipe, a named pipe):
// a stream that LoadStream reads, where the file loaders would refuse it.
bool IsStream(const std::string& path);

// Loads the stream at `path` as LoadStandardInput loads standard input.
common::Result<LoadedRecording> LoadStream(const std::string& path, const LoadOptions& options = {});

}  // namespace tapirex::intake
