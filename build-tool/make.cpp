#include "build-tool/make.h"

#include "build-tool/build_lock.h"
#include "build-tool/compile_phase.h"
#include "build-tool/link_phase.h"
#include "build-tool/output.h"
#include "build-tool/scheduler.h"
#include "build-tool/signals.h"
#include "build-tool/timestamp.h"

#include <csignal>
#include <cstdio>

namespace {
// Without options each target is built as the plain mode always did: every
// source checked and compiled in turn, then the link.
bool build_in_turn(build_run &run)
{
    for (std::size_t target : run.link_order) {
        if (!check_sources(run, target, true)) return false;
        if (!plan_link(run, target)) return false;
        commit_header_stamps(run, target);
        if (stop_signal() != 0) return false;
        run_commands(run);
    }
    return true;
}

// With options every source of every target is checked first, so that the
// progress count is known, and the commands then run side by side; the
// sources of the targets others are linked after come first.
bool build_counted(build_run &run)
{
    for (std::size_t target : run.link_order) {
        if (!check_sources(run, target, false)) return false;
    }
    for (std::size_t target : run.link_order) {
        if (!plan_link(run, target)) return false;
    }
    run.steps = static_cast<int>(run.due.size()) + due_link_commands(run);
    run_commands(run);
    abandon_compiles(run);
    for (std::size_t target = 0; target < run.targets.size(); target++) commit_header_stamps(run, target);
    return true;
}

bool build(build_run &run)
{
    if (!order_targets(run)) return false;
    if (!run.settings.dry_run) {
        if (check_timestamp_dir() != 0) {
            std::printf("ERROR: can't access .timest/ directory!");
            return false;
        }
        if (!lock_build_dir()) return false;
    }
    bool built = run.settings.progress ? build_counted(run) : build_in_turn(run);
    return built && !run.failed && stop_signal() == 0;
}
} // namespace

int make(const build_settings &settings, const std::vector<kiln_target> &targets)
{
    build_run run;
    run.settings = settings;
    for (const kiln_target &target : targets) {
        target_run t;
        t.target = &target;
        run.targets.push_back(t);
    }
    bool built = build(run);
    if (stop_signal() != 0) {
        std::printf("build: failed ERROR!\n");
        std::fflush(stdout);
        std::fprintf(stderr, "kilnmake: stopped by %s, the build is not complete\n",
                     stop_signal() == SIGINT ? "SIGINT" : "SIGTERM");
        return 128 + stop_signal();
    }
    if (settings.dry_run) return built ? 0 : 1;
    if (!built) {
        std::printf("build: failed ERROR!\n");
        return 1;
    }
    report("build: successfull\n");
    return 0;
}
