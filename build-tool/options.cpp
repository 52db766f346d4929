#include "build-tool/options.h"

#include "build-tool/signals.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// N of -j N or -jN: a whole number from 1 to max_running; 0 when it is not one.
int job_count(const char *text)
{
    // strtol would accept leading blanks and a sign, so " 4" and "+4" are refused here. The
    // pointer is null when -j is the last word.
    if (text == nullptr || *text < '0' || *text > '9') return 0;
    char *end = nullptr;
    long n = std::strtol(text, &end, 10);
    // The end test refuses "4x". A number too large for long comes back as LONG_MAX and fails the
    // upper limit.
    if (*end != '\0' || n < 1 || n > max_running) return 0;
    return static_cast<int>(n);
}

// The format must take exactly one string, the word at fault. The result is false throughout, so
// read_option can return it directly.
bool usage_error(kiln_options &options, const char *format, const char *word)
{
    std::fprintf(stderr, format, word);
    std::fprintf(stderr, "kilnmake: see kilnmake --help\n");
    options.action = kiln_action::usage_error;
    return false;
}

// Handles the option at av[i]; i moves past a separate value. False after a message.
bool read_option(kiln_options &options, int ac, char *av[], int &i)
{
    const char *word = av[i];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
        options.action = kiln_action::help;
    } else if (std::strcmp(word, "--version") == 0) {
        options.action = kiln_action::version;
    } else if (std::strcmp(word, "--clean") == 0) {
        if (options.action == kiln_action::build) options.action = kiln_action::clean;
    } else if (std::strcmp(word, "--compdb") == 0) {
        if (options.action == kiln_action::build) options.action = kiln_action::compdb;
    } else if (std::strcmp(word, "-k") == 0 || std::strcmp(word, "--keep-going") == 0) {
        options.keep_going = true;
    } else if (std::strcmp(word, "--explain") == 0) {
        options.explain = true;
    } else if (std::strcmp(word, "--deps") == 0) {
        options.deps = true;
    } else if (std::strcmp(word, "-n") == 0 || std::strcmp(word, "--dry-run") == 0) {
        options.dry_run = true;
    } else if (std::strcmp(word, "-q") == 0 || std::strcmp(word, "--quiet") == 0) {
        options.quiet = true;
    } else if (std::strncmp(word, "-j", 2) == 0) {
        const char *count = word[2] != '\0' ? word + 2 : (i + 1 < ac ? av[++i] : nullptr);
        options.jobs = job_count(count);
        if (options.jobs == 0) {
            return usage_error(options, "kilnmake: error: -j needs a number of compiles from 1 to 256: '%s'\n",
                               count == nullptr ? "" : count);
        }
        options.jobs_given = true;
    } else {
        return usage_error(options, "kilnmake: error: unknown option '%s'\n", word);
    }
    options.any_option = true;
    return true;
}
} // namespace

kiln_options read_options(int ac, char *av[])
{
    kiln_options options{kiln_action::build, {ac > 0 ? av[0] : "kilnmake"}, 1, false, false, false, false, false,
                         false, false};
    bool options_end = false;
    for (int i = 1; i < ac; i++) {
        if (!options_end && std::strcmp(av[i], "--") == 0) {
            options_end = true;
            options.any_option = true;
        } else if (!options_end && av[i][0] == '-' && av[i][1] != '\0') {
            if (!read_option(options, ac, av, i)) return options;
        } else {
            options.words.push_back(av[i]);
        }
    }
    return options;
}

const char *help_text()
{
    return "usage: kilnmake [options] [makefile ...] [force]\n"
           "Builds the program or library that each makefile (default kilnmake.txt) describes,\n"
           "in the order given; a target named under objects of another is linked first.\n"
           "  force        compile every source\n"
           "  -j N         run up to N commands at once; the first failure stops the build\n"
           "  -k           keep going: after a failure build everything that does not need it\n"
           "  --deps       exact dependencies: headers as the compiler reports them, changed\n"
           "               commands, nanosecond times; no link when nothing changed\n"
           "  --explain    say on standard error why each command runs\n"
           "  -n           print the commands that would run, run nothing\n"
           "  --compdb     write compile_commands.json (every compile of every target), build nothing\n"
           "  --clean      remove the objects, the records and the target (-n: list them)\n"
           "  -q           print only the commands and errors\n"
           "  --version    print the version\n"
           "  --help       print this help\n"
           "  --           the words after it are no options\n"
           "Recommended for real projects: kilnmake --deps -j $(nproc)\n";
}
