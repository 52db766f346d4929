#include "build-tool/make.h"

#include "build-tool/commands.h"
#include "build-tool/makefile_data.h"
#include "build-tool/process.h"
#include "build-tool/timestamp.h"

#include <cstdio>

namespace {
// Prints and runs one command; false when it failed.
bool run_step(const std::string &command)
{
    std::printf("'%s'\n", command.c_str());
    int result = run_process(command);
    if (result != 0) {
        std::printf("build ERROR! %i\n", result);
        return false;
    }
    return true;
}

// Compiles the sources that need it; false when a source could not be
// checked (the build stops), else failed is set for failing compiles.
bool compile_sources(S2 force, bool &failed)
{
    for (S4 i = 0; i <= parsed_line.sources_ind; i++) {
        const std::string &source = parsed_line.sources[i];
        S2 state = check_timestamp(source);
        if (force == 0) {
            if (state == 0) continue;
            if (state == -1) return false;
            if (state == 2) force = 1;
        }
        if (is_header(source)) {
            // Sources after a changed header may include it.
            force = 1;
            continue;
        }
        if (!run_step(compile_command(source))) failed = true;
    }
    return true;
}

void link_target(bool &failed)
{
    if (parsed_line.target_type == 2) {
        if (!run_step(library_link_command())) failed = true;
        if (!run_step(archive_command())) failed = true;
        if (!run_step(ranlib_command())) failed = true;
    } else if (!run_step(link_command())) {
        failed = true;
    }
}

void strip_target(bool &failed)
{
    if (run_process(strip_command()) == 0) {
        std::printf("binary: '%s' stripped!\n", parsed_line.target_name.c_str());
    } else {
        std::printf("build ERROR: stripping binary! '%s'\n", parsed_line.target_name.c_str());
        failed = true;
    }
}

bool build(S2 force)
{
    if (check_timestamp_dir() != 0) {
        std::printf("ERROR: can't access .timest/ directory!");
        return false;
    }
    bool failed = false;
    if (!compile_sources(force, failed)) return false;
    link_target(failed);
    if (parsed_line.strip_flag == 1) strip_target(failed);
    return !failed;
}
} // namespace

S2 make(S2 force)
{
    if (!build(force)) {
        std::printf("build: failed ERROR!\n");
        return 1;
    }
    std::printf("build: successfull\n");
    return 0;
}
