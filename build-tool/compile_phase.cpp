#include "build-tool/compile_phase.h"

#include "build-tool/commands.h"
#include "build-tool/dep_record.h"
#include "build-tool/depfile.h"
#include "build-tool/header_shadows.h"
#include "build-tool/link_phase.h"
#include "build-tool/record_path.h"
#include "build-tool/safe_file.h"
#include "build-tool/scheduler.h"
#include "build-tool/signals.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
void add_job(build_run &run, std::size_t target, compile_job job, const std::string &why)
{
    explain(run, object_name(job.source), why);
    job.target = target;
    run.targets[target].compiles_due++;
    run.targets[target].compiles_left++;
    run.due.push_back(std::move(job));
}

// The source time check; false when the build stops at once.
bool check_by_time(build_run &run, std::size_t target, const std::string &source, S2 &force,
                   std::string &forced_by)
{
    timestamp_record stamp;
    S2 state = check_timestamp(source, stamp, run.settings.dry_run);
    if (force == 0) {
        if (state == 0) return true;
        if (state == -1) return false;
        if (state == 2) {
            force = 1;
            forced_by = "'" + source + "' has '../' in its name and is not tracked";
        }
    }
    std::string why = force == 0 ? stamp.why : forced_by.empty() ? "force" : forced_by;
    if (is_header(source)) {
        // Sources after a changed header may include it.
        if (force == 0) forced_by = "'" + source + "' before it in the makefile changed";
        force = 1;
        run.targets[target].header_stamps.push_back(stamp);
        return true;
    }
    compile_job job;
    job.source = source;
    job.command = compile_command(*run.targets[target].target, source);
    job.stamp = stamp;
    add_job(run, target, std::move(job), why);
    return true;
}

// The dependency record check: headers are found through the records.
// False when the record is a link.
bool check_by_record(build_run &run, std::size_t target, const std::string &source)
{
    if (is_header(source)) return true;
    compile_job job;
    job.source = source;
    job.record = record_path(source, ".rec");
    job.depfile = record_path(source, ".d");
    job.command = deps_compile_command(*run.targets[target].target, source, job.depfile);
    if (run.settings.force != 0) {
        add_job(run, target, std::move(job), "force");
        return true;
    }
    record_check check = check_record(job.record, job.command, run.stamps);
    if (check.refused) return false;
    if (!check.current) add_job(run, target, std::move(job), check.why);
    return true;
}

// Records what a compile read, as its dependency file names it, and where a
// new header would shadow the ones it found. A file that exists where a
// shadow could lie, and was not read, lies where the search does not look
// for that include (a header included from another folder): it is left out.
bool record_dependencies(const build_run &run, const compile_job &job)
{
    std::string text;
    read_state state = read_no_follow(job.depfile, text);
    if (state == read_state::refused) return false;
    if (state == read_state::missing) {
        std::fprintf(stderr, "kilnmake: error: the compiler wrote no dependency file '%s' for '%s'\n",
                     job.depfile.c_str(), job.source.c_str());
        return false;
    }
    unlink(job.depfile.c_str());
    const std::vector<std::string> dirs = include_dirs(*run.targets[job.target].target);
    std::vector<std::string> inputs{job.source};
    std::vector<std::string> absent;
    for (const std::string &name : parse_depfile(text)) {
        if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
        inputs.push_back(name);
        for (const std::string &shadow : shadowing_paths(name, job.source, dirs)) {
            if (std::find(absent.begin(), absent.end(), shadow) == absent.end() && file_stamp(shadow) == missing_stamp) {
                absent.push_back(shadow);
            }
        }
    }
    return write_record(job.record, job.command, inputs, absent, {object_name(job.source)}, job.started,
                        run.stamps);
}

// What a successful compile leaves for the next run; false when that failed.
bool keep_result(const build_run &run, const compile_job &job)
{
    if (run.settings.deps) return record_dependencies(run, job);
    return commit_timestamp(job.stamp) == 0;
}

// A failed or stopped compile counts for nothing: its object goes, so that
// no later run takes it for up to date.
void drop_result(const compile_job &job)
{
    unlink(object_name(job.source).c_str());
    abandon_timestamp(job.stamp);
}

void compile_failed(build_run &run, const compile_job &job)
{
    run.failed = true;
    run.targets[job.target].compile_failed = true;
}
} // namespace

bool check_sources(build_run &run, std::size_t target, bool compile_each)
{
    const makefile_data &data = run.targets[target].target->data;
    S2 force = run.settings.force;
    std::string forced_by;
    for (S4 i = 0; i <= data.sources_ind && stop_signal() == 0; i++) {
        bool checked = run.settings.deps ? check_by_record(run, target, data.sources[i])
                                         : check_by_time(run, target, data.sources[i], force, forced_by);
        if (!checked) return false;
        if (compile_each) run_commands(run);
    }
    return true;
}

void start_compile(build_run &run, job_pool &pool, std::size_t index)
{
    compile_job &job = run.due[index];
    if (run.settings.dry_run) {
        print_command(run, job.command);
        run.targets[job.target].compiles_left--;
        compile_ended(run, job.target);
        return;
    }
    if (run.settings.deps) {
        if (!make_parent_dirs(job.depfile) || refuse_if_link(job.depfile)) {
            compile_failed(run, job);
            run.targets[job.target].compiles_left--;
            compile_ended(run, job.target);
            return;
        }
        unlink(job.depfile.c_str());
        job.started = file_clock_now();
        cached_stamp(run.stamps, job.source);
    }
    if (!gathers_output(pool)) print_command(run, job.command);
    if (!start_job(pool, job.command, {false, index})) {
        finished_job failed{{false, index}, -1, {}};
        finish_compile(run, pool, failed);
    }
}

void finish_compile(build_run &run, const job_pool &pool, finished_job &done)
{
    compile_job &job = run.due[done.tag.index];
    run.targets[job.target].compiles_left--;
    if (gathers_output(pool)) {
        print_command(run, job.command);
        spool_write(done.output, stdout);
        std::fflush(stdout);
    }
    // After a stop signal nothing counts as done: a compiler may end with
    // success all the same, having been stopped half-way.
    if (done.status == 0 && stop_signal() == 0) {
        if (!keep_result(run, job)) compile_failed(run, job);
    } else {
        if (stop_signal() == 0) std::printf("build ERROR! %i\n", done.status);
        std::fflush(stdout);
        compile_failed(run, job);
        drop_result(job);
    }
    compile_ended(run, job.target);
}

void abandon_compiles(build_run &run)
{
    // Sources left out after a failure or a stop keep their records as they were.
    for (std::size_t i = run.next_compile; i < run.due.size(); i++) abandon_timestamp(run.due[i].stamp);
}

void commit_header_stamps(build_run &run, std::size_t target)
{
    target_run &t = run.targets[target];
    for (const timestamp_record &stamp : t.header_stamps) {
        if (t.compile_failed || stop_signal() != 0 || run.settings.dry_run) {
            abandon_timestamp(stamp);
        } else if (commit_timestamp(stamp) != 0) {
            run.failed = true;
        }
    }
    t.header_stamps.clear();
}
