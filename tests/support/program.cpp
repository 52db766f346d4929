/*
 * Runs w5asm, w5dis and a VM as separate processes on files in one temp_dir. A test's source is
 * assembled, checked by the round trip and only then run.
 */
#include "tests/support/program.h"

#include <gtest/gtest.h>

void expect_disassembly_round_trip(const temp_dir &dir, const std::string &name)
{
    run_result source = run_program({build_path("w5dis"), dir.file(name + ".w5obj")});
    ASSERT_EQ(source.status, 0) << source.out << source.err;
    dir.write(name + "-again.w5asm", source.out);
    run_options in_dir;
    in_dir.cwd = dir.path;
    run_result again = run_program({build_path("w5asm"), name + "-again"}, in_dir);
    ASSERT_EQ(again.status, 0) << again.out << "\n" << source.out;
    // The original file is still there to compare with, because the second assembly uses the
    // "-again" name.
    EXPECT_EQ(dir.read(name + ".w5obj"), dir.read(name + "-again.w5obj")) << "disassembly of " << name << ":\n" << source.out;
}

run_result assemble_and_run(const temp_dir &dir, const std::string &source, const std::vector<std::string> &vm_args,
                            run_options options, const std::string &vm)
{
    dir.write("prog.w5asm", source);
    options.cwd = dir.path;
    // Entries are applied in order, so this last one wins over a HOME the caller put in
    // options.env.
    options.env.push_back("HOME=" + dir.path);
    run_result assembled = run_program({build_path("w5asm"), dir.file("prog")}, options);
    EXPECT_EQ(assembled.status, 0) << assembled.out << assembled.err;
    if (assembled.status != 0) return assembled;
    // A failed ASSERT in there only leaves that helper; the program is run all the same.
    expect_disassembly_round_trip(dir, "prog");
    std::vector<std::string> argv = {build_path(vm), "prog"};
    argv.insert(argv.end(), vm_args.begin(), vm_args.end());
    return run_program(argv, options);
}
