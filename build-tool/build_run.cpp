#include "build-tool/build_run.h"

#include "build-tool/signals.h"

#include <cstdio>

void print_command(build_run &run, const std::string &command)
{
    run.step++;
    if (run.settings.dry_run) std::printf("%s\n", command.c_str());
    else if (run.settings.progress) std::printf("[%i/%i] '%s'\n", run.step, run.steps, command.c_str());
    else std::printf("'%s'\n", command.c_str());
}

void explain(const build_run &run, const std::string &what, const std::string &why)
{
    if (run.settings.explain) std::fprintf(stderr, "kilnmake: explain: %s: %s\n", what.c_str(), why.c_str());
}

bool may_start(const build_run &run)
{
    return stop_signal() == 0 && !(run.settings.strict && !run.settings.keep_going && run.failed);
}
