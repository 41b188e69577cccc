#pragma once

#include "intake/byte_source.h"

namespace tapirex::intake {

// True when every chunk of a RIFF file before its data chunk lies wholly inside the file.
// libsndfile can spend minutes parsing a header chunk that claims to run far past the end
// (an INFO chunk of 4 GB in a 300-byte file), so such files are not handed to it. The data
// chunk itself may run past the end: that is an ordinary truncated recording.
bool HeaderChunksFitInFile(ByteSource& source);

}  // namespace tapirex::intake
