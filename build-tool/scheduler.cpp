#include "build-tool/scheduler.h"

#include "build-tool/compile_phase.h"
#include "build-tool/link_phase.h"

void run_commands(build_run &run)
{
    job_pool pool{run.settings.jobs, {}};
    while (true) {
        if (may_start(run) && has_free_slot(pool)) {
            // A link first: programs wait for the libraries it makes.
            std::size_t link = ready_link(run);
            if (link != no_link) {
                start_link_step(run, pool, link);
                continue;
            }
            if (run.next_compile < run.due.size()) {
                start_compile(run, pool, run.next_compile++);
                continue;
            }
        }
        if (pool.running.empty()) break;
        finished_job done = wait_for_job(pool);
        if (done.tag.link) finish_link_step(run, pool, done);
        else finish_compile(run, pool, done);
    }
}
