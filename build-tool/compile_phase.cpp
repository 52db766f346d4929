#include "build-tool/compile_phase.h"

#include "build-tool/commands.h"
#include "build-tool/dep_record.h"
#include "build-tool/depfile.h"
#include "build-tool/job_pool.h"
#include "build-tool/makefile_data.h"
#include "build-tool/record_path.h"
#include "build-tool/signals.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {
// The source time check; false when the build stops at once.
bool check_by_time(build_run &run, const std::string &source, S2 &force)
{
    timestamp_record stamp;
    S2 state = check_timestamp(source, stamp, run.settings.dry_run);
    if (force == 0) {
        if (state == 0) return true;
        if (state == -1) return false;
        if (state == 2) force = 1;
    }
    if (is_header(source)) {
        // Sources after a changed header may include it.
        force = 1;
        run.header_stamps.push_back(stamp);
        return true;
    }
    compile_job job;
    job.source = source;
    job.command = compile_command(source);
    job.stamp = stamp;
    run.due.push_back(job);
    return true;
}

// The dependency record check: headers are found through the records.
void check_by_record(build_run &run, const std::string &source)
{
    if (is_header(source)) return;
    compile_job job;
    job.source = source;
    job.record = record_path(source, ".rec");
    job.depfile = record_path(source, ".d");
    job.command = deps_compile_command(source, job.depfile);
    if (run.settings.force == 0 && record_current(job.record, job.command, run.stamps)) return;
    run.due.push_back(job);
}

std::string read_file(const std::string &path, bool &found)
{
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Records what a compile read, as its dependency file names it.
bool record_dependencies(const compile_job &job, const stamp_cache &before)
{
    bool found = false;
    std::string text = read_file(job.depfile, found);
    if (!found) {
        std::fprintf(stderr, "kilnmake: error: the compiler wrote no dependency file '%s' for '%s'\n",
                     job.depfile.c_str(), job.source.c_str());
        return false;
    }
    unlink(job.depfile.c_str());
    std::vector<std::string> inputs{job.source};
    for (const std::string &name : parse_depfile(text)) {
        if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) inputs.push_back(name);
    }
    return write_record(job.record, job.command, inputs, {object_name(job.source)}, job.started, before);
}

// What a successful compile leaves for the next run; false when that failed.
bool keep_result(const build_run &run, const compile_job &job)
{
    if (run.settings.deps) return record_dependencies(job, run.stamps);
    return commit_timestamp(job.stamp) == 0;
}

// A failed or stopped compile counts for nothing: its object goes, so that
// no later run takes it for up to date.
void drop_result(const compile_job &job)
{
    unlink(object_name(job.source).c_str());
    abandon_timestamp(job.stamp);
}

void finish(build_run &run, const job_pool &pool, const finished_job &done)
{
    compile_job &job = run.due[done.tag];
    if (gathers_output(pool)) {
        print_command(run, job.command);
        std::fwrite(done.output.data(), 1, done.output.size(), stdout);
    }
    // After a stop signal nothing counts as done: a compiler may end with
    // success all the same, having been stopped half-way.
    if (done.status == 0 && stop_signal() == 0) {
        if (!keep_result(run, job)) run.failed = true;
        return;
    }
    if (stop_signal() == 0) std::printf("build ERROR! %i\n", done.status);
    std::fflush(stdout);
    run.failed = true;
    drop_result(job);
}

bool may_start(const build_run &run)
{
    return stop_signal() == 0 && !(run.settings.strict && run.failed);
}

void start(build_run &run, job_pool &pool, std::size_t index)
{
    compile_job &job = run.due[index];
    if (run.settings.deps) {
        unlink(job.depfile.c_str());
        if (!make_parent_dirs(job.depfile)) {
            run.failed = true;
            return;
        }
        job.started = file_clock_now();
        cached_stamp(run.stamps, job.source);
    }
    if (!gathers_output(pool)) print_command(run, job.command);
    if (!start_job(pool, job.command, index)) finish(run, pool, {index, -1, ""});
}
} // namespace

bool check_sources(build_run &run, bool compile_each)
{
    S2 force = run.settings.force;
    for (S4 i = 0; i <= parsed_line.sources_ind && stop_signal() == 0; i++) {
        std::size_t before = run.due.size();
        if (run.settings.deps) {
            check_by_record(run, parsed_line.sources[i]);
        } else if (!check_by_time(run, parsed_line.sources[i], force)) {
            return false;
        }
        if (compile_each && run.due.size() > before) compile_due(run, before);
    }
    return true;
}

void compile_due(build_run &run, std::size_t from)
{
    if (run.settings.dry_run) {
        for (std::size_t i = from; i < run.due.size(); i++) print_command(run, run.due[i].command);
        return;
    }
    job_pool pool{run.settings.jobs, {}};
    std::size_t next = from;
    while (true) {
        if (next < run.due.size() && may_start(run) && has_free_slot(pool)) {
            start(run, pool, next++);
            continue;
        }
        if (pool.running.empty()) break;
        finish(run, pool, wait_for_job(pool));
    }
    // Sources left out after a failure or a stop keep their records as they were.
    for (std::size_t i = next; i < run.due.size(); i++) abandon_timestamp(run.due[i].stamp);
}

void commit_header_stamps(build_run &run)
{
    for (const timestamp_record &stamp : run.header_stamps) {
        if (run.failed || stop_signal() != 0 || run.settings.dry_run) {
            abandon_timestamp(stamp);
        } else if (commit_timestamp(stamp) != 0) {
            run.failed = true;
        }
    }
}
