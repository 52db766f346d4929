// --compdb: compile_commands.json for editors and language servers.
#ifndef KILN_COMPDB_H
#define KILN_COMPDB_H

#include "build-tool/target.h"

#include <vector>

// Writes compile_commands.json in the current directory: every compile of
// every target, the command as the build would run it (with --deps when
// deps is set). False after a message.
bool write_compdb(const std::vector<kiln_target> &targets, bool deps);

#endif
