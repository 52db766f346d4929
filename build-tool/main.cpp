// kilnmake [options] [makefile ...] [force]: builds the programs and
// libraries the makefiles describe.
#include "build-tool/clean.h"
#include "build-tool/compdb.h"
#include "build-tool/make.h"
#include "build-tool/makefile_data.h"
#include "build-tool/options.h"
#include "build-tool/output.h"
#include "build-tool/parser.h"
#include "build-tool/signals.h"
#include "build-tool/target.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
const char *version_line = "kilnmake V1.0.2\n";

// The plain words: the makefiles (kilnmake.txt when none is given) and force.
void read_words(const kiln_options &options, std::vector<std::string> &makefiles, S2 &force)
{
    const std::vector<std::string> &words = options.words;
    const int ac = static_cast<int>(words.size());
    report("DEBUG: ac: %i\n", ac);
    if (ac == 2) report("DEBUG: av[1]: '%s'\n", words[1].c_str());
    for (int i = 1; i < ac; i++) {
        if (words[i] != "force") makefiles.push_back(words[i]);
        else if (force == 0) force = 1;
    }
    if (force != 0) report("FORCE FULL BUILD!\n");
    if (makefiles.empty()) makefiles.push_back("kilnmake.txt");
}

// Reads every makefile; false at the first that fails.
bool read_makefiles(const std::vector<std::string> &makefiles, std::vector<kiln_target> &targets)
{
    for (const std::string &makefile : makefiles) {
        init_parser_state();
        if (parse_makefile(makefile.c_str()) != 0) return false;
        targets.push_back(parsed_target(makefile));
    }
    return true;
}

int run(const kiln_options &options)
{
    if (options.action == kiln_action::usage_error) return 1;
    if (options.action == kiln_action::help) {
        std::fputs(help_text(), stdout);
        return 0;
    }
    if (options.action == kiln_action::version) {
        std::fputs(version_line, stdout);
        return 0;
    }
    quiet_output = options.quiet;
    report("%s", version_line);
    std::vector<std::string> makefiles;
    S2 force = 0;
    read_words(options, makefiles, force);
    std::vector<kiln_target> targets;
    if (!read_makefiles(makefiles, targets)) return 1;
    if (options.action == kiln_action::clean) return clean_build(targets, options.dry_run);
    if (options.action == kiln_action::compdb) return write_compdb(targets, options.deps) ? 0 : 1;
    // Without options the build runs as it always did; -j and --deps stop at
    // the first failure, and every option shows the progress count.
    build_settings settings{force,
                            options.jobs,
                            options.deps,
                            options.dry_run,
                            options.jobs_given || options.deps || options.keep_going,
                            options.keep_going,
                            options.any_option,
                            options.explain};
    return make(settings, targets);
}

// The one way out: what is still buffered is written, and an output that
// could not be written fails the run.
int release_output(int status)
{
    int error = std::fflush(stdout) != 0 ? errno : std::ferror(stdout) ? EIO : 0;
    if (error == 0 && std::fclose(stdout) != 0) error = errno;
    if (error == 0) return status;
    std::fprintf(stderr, "kilnmake: error: can't write the output: %s\n", std::strerror(error));
    return status == 0 ? 1 : status;
}
} // namespace

int main(int ac, char *av[])
{
    install_stop_handlers();
    return release_output(run(read_options(ac, av)));
}
