/*
 * Runs programs through env -i, so that a test depends on nothing in the caller's environment but
 * PATH, and builds the assemble-then-run sequence on top of that. Both tools get the same name and
 * cwd, which is how the VM finds what the assembler has just written.
 */
#include "examples/example_runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

run_result run_clean(const std::string &path, const std::vector<std::string> &args, const std::string &cwd,
                     const std::string &home)
{
    const char *search = std::getenv("PATH");
    // With -i the environment starts empty, so HOME and PATH are given again as assignments; env
    // runs the first word that has no equals sign.
    std::vector<std::string> argv = {"/usr/bin/env", "-i", "HOME=" + home,
                                     std::string("PATH=") + (search ? search : "/usr/bin:/bin"), path};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = cwd;
    return run_program(argv, options);
}

void copy_example_dir(const std::string &dir, const std::string &target)
{
    // Makes missing parent directories too, and accepts a target that already exists.
    std::filesystem::create_directories(target);
    for (const auto &entry : std::filesystem::directory_iterator(source_path("examples/" + dir)))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), target + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
}

run_result assemble_and_run(const std::string &bin, const std::string &name, const std::string &cwd,
                            const std::string &home)
{
    run_result assembled = run_clean(bin + "/w5asm", {name}, cwd, home);
    if (assembled.status != 0) return assembled;
    return run_clean(bin + "/w5vm", {name, "-q"}, cwd, home);
}

std::string source_text(const std::string &name)
{
    std::ifstream in(source_path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
