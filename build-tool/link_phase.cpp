#include "build-tool/link_phase.h"

#include "build-tool/commands.h"
#include "build-tool/dep_record.h"
#include "build-tool/output.h"
#include "build-tool/record_path.h"
#include "build-tool/signals.h"

#include <cstdio>
#include <unordered_map>

namespace {
const std::string &name_of(const build_run &run, std::size_t target)
{
    return run.targets[target].target->data.target_name;
}

const std::string &makefile_of(const build_run &run, std::size_t target)
{
    return run.targets[target].target->makefile;
}

// Two makefiles that build the same target or object would overwrite each other's files.
bool distinct_outputs(const build_run &run)
{
    std::unordered_map<std::string, std::size_t> targets, objects;
    for (std::size_t t = 0; t < run.targets.size(); t++) {
        auto [at, fresh] = targets.emplace(name_of(run, t), t);
        if (!fresh) {
            std::fprintf(stderr, "kilnmake: error: '%s' and '%s' both build '%s'\n",
                         makefile_of(run, at->second).c_str(), makefile_of(run, t).c_str(), name_of(run, t).c_str());
            return false;
        }
        const makefile_data &data = run.targets[t].target->data;
        for (S4 i = 0; i <= data.sources_ind; i++) {
            if (is_header(data.sources[i])) continue;
            auto [seen, first] = objects.emplace(object_name(data.sources[i]), t);
            if (!first && seen->second != t) {
                std::fprintf(stderr, "kilnmake: error: '%s' and '%s' both compile '%s'\n",
                             makefile_of(run, seen->second).c_str(), makefile_of(run, t).c_str(),
                             data.sources[i].c_str());
                return false;
            }
        }
    }
    return true;
}

// "./libx.a" and "libx.a" name the same target.
std::string without_dot_slash(const std::string &name)
{
    std::string::size_type start = 0;
    while (name.compare(start, 2, "./") == 0) start += 2;
    return name.substr(start);
}

enum class mark { none, visiting, placed };

// Depth first: a target is placed after the targets it is linked after.
bool place(build_run &run, std::size_t t, std::vector<mark> &marks)
{
    if (marks[t] == mark::placed) return true;
    if (marks[t] == mark::visiting) {
        std::fprintf(stderr, "kilnmake: error: '%s' of '%s' is to be linked after itself: targets name each other "
                             "under objects\n", name_of(run, t).c_str(), makefile_of(run, t).c_str());
        return false;
    }
    marks[t] = mark::visiting;
    for (std::size_t u : run.targets[t].after) {
        if (!place(run, u, marks)) return false;
    }
    marks[t] = mark::placed;
    run.link_order.push_back(t);
    return true;
}

std::string link_key(const build_run &run, std::size_t target)
{
    const link_job &link = run.targets[target].link;
    std::string key;
    for (const std::string &command : link.commands) key += command + " ; ";
    if (link.strip) key += strip_command(*run.targets[target].target, run.settings.deps);
    return key;
}

// Why a --deps link is due, or empty when it is not; refused when its record is a link.
std::string link_reason(build_run &run, std::size_t target, bool &refused)
{
    const target_run &t = run.targets[target];
    if (t.compiles_due > 0) return "its objects are compiled";
    if (run.settings.force != 0) return "force";
    for (std::size_t u : t.after) {
        if (run.targets[u].link.due) return "'" + name_of(run, u) + "' is made again";
    }
    record_check check = check_record(t.link.record, link_key(run, target), run.stamps);
    refused = check.refused;
    return check.current ? "" : check.why;
}

void check_ready(build_run &run, std::size_t target);

// A link that ended (made, failed or skipped) lets the targets after it go on.
void link_ended(build_run &run, std::size_t target)
{
    const bool failed = run.targets[target].link.state != link_state::done;
    for (std::size_t u : run.targets[target].before) {
        run.targets[u].after_left--;
        if (failed) run.targets[u].after_failed = true;
        check_ready(run, u);
    }
}

// Queues a planned link once its compiles and the links before it have
// ended; when strict, one whose compiles or earlier targets failed is skipped.
void check_ready(build_run &run, std::size_t target)
{
    target_run &t = run.targets[target];
    if (!t.link.planned || t.link.state != link_state::waiting || t.compiles_left > 0 || t.after_left > 0) return;
    if (run.settings.strict && (t.compile_failed || t.after_failed)) {
        t.link.state = link_state::skipped;
        link_ended(run, target);
        return;
    }
    t.link.state = link_state::queued;
    run.ready.push_back(target);
}

void print_dry_run(build_run &run, std::size_t target)
{
    link_job &link = run.targets[target].link;
    for (const std::string &command : link.commands) print_command(run, command);
    if (link.strip) std::printf("%s\n", strip_command(*run.targets[target].target, run.settings.deps).c_str());
    link.state = link_state::done;
    link_ended(run, target);
}

// After the last step: with --deps the record of the link.
void finish_link(build_run &run, std::size_t target)
{
    link_job &link = run.targets[target].link;
    const kiln_target &t = *run.targets[target].target;
    bool ok = !link.step_failed && stop_signal() == 0;
    if (ok && run.settings.deps &&
        !write_record(link.record, link_key(run, target), link_inputs(t), {}, link_outputs(t, true), link.started,
                      run.stamps)) {
        run.failed = true;
        ok = false;
    }
    link.state = ok ? link_state::done : link_state::failed;
    link_ended(run, target);
}
} // namespace

bool order_targets(build_run &run)
{
    if (!distinct_outputs(run)) return false;
    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t t = 0; t < run.targets.size(); t++) by_name.emplace(without_dot_slash(name_of(run, t)), t);
    for (std::size_t t = 0; t < run.targets.size(); t++) {
        const makefile_data &data = run.targets[t].target->data;
        for (S4 i = 0; i <= data.objects_ind; i++) {
            auto found = by_name.find(without_dot_slash(data.objects[i]));
            if (found == by_name.end() || found->second == t) continue;
            run.targets[t].after.push_back(found->second);
            run.targets[t].after_left++;
            run.targets[found->second].before.push_back(t);
        }
    }
    std::vector<mark> marks(run.targets.size(), mark::none);
    for (std::size_t t = 0; t < run.targets.size(); t++) {
        if (!place(run, t, marks)) return false;
    }
    return true;
}

bool plan_link(build_run &run, std::size_t target)
{
    target_run &t = run.targets[target];
    const bool deps = run.settings.deps;
    t.link.commands = link_commands(*t.target, deps);
    t.link.strip = t.target->data.strip_flag == 1;
    t.link.planned = true;
    if (!deps) {
        explain(run, name_of(run, target), "without --deps every run links");
        check_ready(run, target);
        return true;
    }
    t.link.record = record_path(name_of(run, target), ".link");
    bool refused = false;
    std::string why = link_reason(run, target, refused);
    if (refused) return false;
    t.link.due = !why.empty();
    if (t.link.due) {
        explain(run, name_of(run, target), why);
        check_ready(run, target);
    } else {
        t.link.state = link_state::done;
        link_ended(run, target);
    }
    return true;
}

void compile_ended(build_run &run, std::size_t target)
{
    if (run.targets[target].compiles_left == 0) check_ready(run, target);
}

std::size_t ready_link(build_run &run)
{
    if (run.next_ready == run.ready.size()) return no_link;
    return run.ready[run.next_ready++];
}

void start_link_step(build_run &run, job_pool &pool, std::size_t target)
{
    link_job &link = run.targets[target].link;
    if (run.settings.dry_run) {
        print_dry_run(run, target);
        return;
    }
    if (link.next == 0) link.started = file_clock_now();
    link.state = link_state::running;
    const bool strip = link.next == link.commands.size();
    const std::string command = strip ? strip_command(*run.targets[target].target, run.settings.deps)
                                      : link.commands[link.next];
    if (!strip && !gathers_output(pool)) print_command(run, command);
    if (!start_job(pool, command, {true, target})) {
        finished_job failed{{true, target}, -1, {}};
        finish_link_step(run, pool, failed);
    }
}

void finish_link_step(build_run &run, const job_pool &pool, finished_job &done)
{
    const std::size_t target = done.tag.index;
    link_job &link = run.targets[target].link;
    const bool strip = link.next == link.commands.size();
    if (gathers_output(pool)) {
        if (!strip) print_command(run, link.commands[link.next]);
        spool_write(done.output, stdout);
        std::fflush(stdout);
    }
    link.next++;
    if (stop_signal() != 0) {
        link.state = link_state::failed;
        link_ended(run, target);
        return;
    }
    const char *name = name_of(run, target).c_str();
    if (done.status != 0) {
        if (strip) std::printf("build ERROR: stripping binary! '%s'\n", name);
        else std::printf("build ERROR! %i\n", done.status);
        std::fflush(stdout);
        run.failed = true;
        link.step_failed = true;
    } else if (strip) {
        report("binary: '%s' stripped!\n", name);
    }
    const std::size_t steps = link.commands.size() + (link.strip ? 1 : 0);
    if (link.next < steps && !(link.step_failed && run.settings.strict)) {
        link.state = link_state::queued;
        run.ready.push_back(target);
    } else {
        finish_link(run, target);
    }
}

int due_link_commands(const build_run &run)
{
    int n = 0;
    for (const target_run &t : run.targets) {
        if (t.link.planned && t.link.due) n += static_cast<int>(t.link.commands.size());
    }
    return n;
}
