/*
 * Starts the assembler or a shell with the temporary directory as its working directory, so that
 * plain file names resolve there, and hands back the run's result. assemble writes the source
 * first and then goes through run_w5asm.
 */
#include "assembler/asm_test_support.h"

run_result run_w5asm(const temp_dir &dir, const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    std::vector<std::string> argv{build_path("w5asm")};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = dir.path;
    options.env = env;
    return run_program(argv, options);
}

run_result assemble(const temp_dir &dir, const std::string &name, const std::string &source,
                    const std::vector<std::string> &extra)
{
    dir.write(name + ".w5asm", source);
    // The name is passed without the extension that the file has.
    std::vector<std::string> args{name};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_w5asm(dir, args);
}

std::vector<U1> file_bytes(const temp_dir &dir, const std::string &name)
{
    std::string s = dir.read(name);
    return std::vector<U1>(s.begin(), s.end());
}

run_result run_shell(const temp_dir &dir, const std::string &command)
{
    run_options options;
    options.cwd = dir.path;
    return run_program({"/bin/sh", "-c", command}, options);
}
