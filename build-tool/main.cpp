// kilnmake [options] [makefile] [force]: builds the program or library the makefile describes.
#include "build-tool/clean.h"
#include "build-tool/make.h"
#include "build-tool/makefile_data.h"
#include "build-tool/options.h"
#include "build-tool/output.h"
#include "build-tool/parser.h"
#include "build-tool/signals.h"

#include <cstdio>
#include <cstring>

namespace {
const char *version_line = "kilnmake V1.0.2\n";

// The plain words: [makefile] [force]. False after the usage line.
bool read_words(const kiln_options &options, const char *&makefile, S2 &force)
{
    const std::vector<std::string> &words = options.words;
    const int ac = static_cast<int>(words.size());
    report("DEBUG: ac: %i\n", ac);
    if (ac == 2) {
        report("DEBUG: av[1]: '%s'\n", words[1].c_str());
        if (words[1] == "force") {
            report("FORCE FULL BUILD!\n");
            force = 1;
        } else {
            makefile = words[1].c_str();
        }
    } else if (ac == 3 && words[2] == "force") {
        report("FORCE FULL BUILD!\n");
        makefile = words[1].c_str();
        force = 1;
    } else if (ac >= 3) {
        std::printf("kilnmake <makefile> <force>\n");
        return false;
    }
    return true;
}
} // namespace

int main(int ac, char *av[])
{
    install_stop_handlers();
    kiln_options options = read_options(ac, av);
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
    init_parser_state();
    report("%s", version_line);
    const char *makefile = "kilnmake.txt";
    S2 force = 0;
    if (!read_words(options, makefile, force)) return 1;
    if (parse_makefile(makefile) != 0) return 1;
    if (options.action == kiln_action::clean) return clean_build(options.dry_run);
    // Without options the build runs as it always did; -j and --deps stop at
    // the first failure, and every option shows the progress count.
    build_settings settings{force, options.jobs, options.deps, options.dry_run, options.jobs_given || options.deps,
                            options.any_option};
    return make(settings);
}
