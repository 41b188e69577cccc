#pragma once

#include "tape/checksum.h"

namespace tapirex::recovery {

// The block checksum is the tape format's; the scan uses it under these names.
using tape::ChecksumMatches;
using tape::ChecksumOf;
using tape::CountOnes;

}  // namespace tapirex::recovery
