#pragma once

#include "common/error.h"
#include "intake/recording_loader.h"

namespace tapirex::intake {

// Loads the recording on standard input (a pipe, a redirected file), read to its end into
// memory first, since a pipe cannot be read at random. Errors call it "standard input".
common::Result<LoadedRecording> LoadStandardInput(const LoadOptions& options = {});

}  // namespace tapirex::intake
