#pragma once

namespace tapirex::cli {

// Makes sure descriptors 0, 1 and 2 are open before any file is: a program started with
// standard output closed would otherwise write its report into the first file it opens.
// A closed one is opened on /dev/null for reading only, so that writes to it still fail.
void GuardStandardStreams();

// Flushes standard output and error and checks that every write reached them. Returns
// `status`, or 2 when one failed, with a message on standard error when it still works.
int FinishStandardStreams(int status);

}  // namespace tapirex::cli
