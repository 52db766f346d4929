// Runs the due compiles and the links that can follow them, as many at once
// as -j allows: a target is linked once its compiles ended and the targets
// it is linked after are made.
#ifndef KILN_SCHEDULER_H
#define KILN_SCHEDULER_H

#include "build-tool/build_run.h"

// Runs what can run now and waits for it: the compiles not started yet and
// every planned link that becomes ready. A stop signal, and a failure when
// failures stop the build, start nothing further.
void run_commands(build_run &run);

#endif
