/*
 * Runs one build from the source check to the link and turns the outcome into an exit code. make
 * creates the build_run that the steps share, and build takes them in order: lock, source check,
 * link plan, compiles, link. Failures collect in run.failed, while a stop is noticed by asking
 * stop_signal between steps. The link is planned before compile_due runs because the progress
 * total needs both.
 */
#include "build-tool/make.h"

#include "build-tool/build_lock.h"
#include "build-tool/commands.h"
#include "build-tool/compile_phase.h"
#include "build-tool/dep_record.h"
#include "build-tool/makefile_data.h"
#include "build-tool/output.h"
#include "build-tool/process.h"
#include "build-tool/record_path.h"
#include "build-tool/signals.h"
#include "build-tool/timestamp.h"

#include <cstdio>
#include <csignal>

namespace {
// The link steps of --deps are one record: their commands, joined.
std::string link_key(const std::vector<std::string> &commands)
{
    // The strip command is part of the key, so switching strip on or off gives a different key
    // even when the link commands stay the same.
    std::string key;
    for (const std::string &command : commands) key += command + " ; ";
    if (parsed_line.strip_flag == 1) key += strip_command();
    return key;
}

struct link_plan {
    std::vector<std::string> commands;
    std::string record;  // with --deps
    bool due;
};

link_plan plan_link(build_run &run)
{
    // Without --deps the plan keeps due at true, so the link is not skipped for being up to date.
    link_plan plan{link_commands(run.settings.deps ? deps_linker() : comp.ccompiler), "", true};
    if (!run.settings.deps) return plan;
    plan.record = record_path(parsed_line.target_name, ".link");
    // The record is consulted only when no source is due and the build is not forced.
    plan.due = !run.due.empty() || run.settings.force != 0 ||
               !record_current(plan.record, link_key(plan.commands), run.stamps);
    return plan;
}

// Prints and runs one command; false when it failed.
bool run_step(build_run &run, const std::string &command)
{
    print_command(run, command);
    if (run.settings.dry_run) return true;
    int result = run_process(command);
    if (result != 0) {
        // The number is the raw wait status, so on Linux a command that exits with 1 shows as 256.
        // After a stop signal nothing is printed here, since make reports the stop.
        if (stop_signal() == 0) std::printf("build ERROR! %i\n", result);
        return false;
    }
    return true;
}

void strip_target(build_run &run)
{
    if (run.settings.dry_run) {
        std::printf("%s\n", strip_command().c_str());
    } else if (run_process(strip_command()) == 0) {
        report("binary: '%s' stripped!\n", parsed_line.target_name.c_str());
    } else {
        std::printf("build ERROR: stripping binary! '%s'\n", parsed_line.target_name.c_str());
        run.failed = true;
    }
}

void link_target(build_run &run, const link_plan &plan)
{
    // Taken before the first command, so the record gets the time the link began and not when it
    // ended.
    S8 started = file_clock_now();
    for (const std::string &command : plan.commands) {
        if (stop_signal() != 0) return;
        if (!run_step(run, command)) {
            run.failed = true;
            // Without strict the remaining commands still run, and run.failed keeps the failure
            // for the result.
            if (run.settings.strict) return;
        }
    }
    if (parsed_line.strip_flag == 1 && stop_signal() == 0 && !(run.settings.strict && run.failed)) strip_target(run);
    // Only a real link that went through completely leaves a record; otherwise a later --deps
    // build could take an incomplete link for a current one.
    if (run.settings.deps && !run.failed && !run.settings.dry_run && stop_signal() == 0) {
        if (!write_record(plan.record, link_key(plan.commands), link_inputs(), link_outputs(), started, run.stamps)) {
            run.failed = true;
        }
    }
}

bool build(build_run &run)
{
    // A dry run neither checks the timestamp directory nor takes the lock.
    if (!run.settings.dry_run) {
        if (check_timestamp_dir() != 0) {
            std::printf("ERROR: can't access .timest/ directory!");
            return false;
        }
        if (!lock_build_dir()) return false;
    }
    bool counted = run.settings.progress;
    if (!check_sources(run, !counted)) return false;
    link_plan plan = plan_link(run);
    if (counted) {
        // Three due sources and a due link of one command give 4 steps. Stripping is not counted,
        // because strip_target does not go through print_command.
        run.steps = static_cast<int>(run.due.size()) + (plan.due ? static_cast<int>(plan.commands.size()) : 0);
        compile_due(run, 0);
    }
    // Comes before the test for a stop or failure, so it also runs when the build ends there.
    commit_header_stamps(run);
    if (stop_signal() != 0 || (run.settings.strict && run.failed)) return false;
    if (plan.due) link_target(run, plan);
    return !run.failed;
}
} // namespace

void print_command(build_run &run, const std::string &command)
{
    run.step++;
    if (run.settings.dry_run) std::printf("%s\n", command.c_str());
    else if (run.settings.progress) std::printf("[%i/%i] '%s'\n", run.step, run.steps, command.c_str());
    else std::printf("'%s'\n", command.c_str());
}

int make(const build_settings &settings)
{
    build_run run{settings, {}, {}, {}, false, 0, 0};
    bool built = build(run);
    // Tested before the build result, so a stopped build returns the signal's code whatever build
    // returned: 130 for SIGINT (2), 143 for SIGTERM (15).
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
