#include "tests/support/program.h"

#include <gtest/gtest.h>

run_result assemble_and_run(const temp_dir &dir, const std::string &source, const std::vector<std::string> &vm_args,
                            run_options options, const std::string &vm)
{
    dir.write("prog.w5asm", source);
    options.cwd = dir.path;
    options.env.push_back("HOME=" + dir.path);
    run_result assembled = run_program({build_path("w5asm"), dir.file("prog")}, options);
    EXPECT_EQ(assembled.status, 0) << assembled.out << assembled.err;
    if (assembled.status != 0) return assembled;
    std::vector<std::string> argv = {build_path(vm), "prog"};
    argv.insert(argv.end(), vm_args.begin(), vm_args.end());
    return run_program(argv, options);
}
