#pragma once
// The keeper of children that runs let go while they still ran (OnTerminateProcess kept them):
// such a child goes on unattached. One thread, started with the first such child and ending with
// the last, reads and throws away what each writes, so that its writes neither block on a full
// pipe nor kill it with SIGPIPE, keeps its input open, and reaps it as soon as it ends, so that
// it never stays a zombie.

#include "core/process/ChildProcess.h"

#include <sys/types.h>

namespace dosprocess {

// Any thread. Takes APid's pidfd and our ends of its pipes (either may be empty).
void KeepUnattached(pid_t APid, TUniqueFd APidFd, TUniqueFd AOutput, TUniqueFd AInput);

} // namespace dosprocess
