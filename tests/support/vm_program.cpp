/*
 * Emits short instruction sequences into an object_builder and runs finished programs on a VM from
 * the build directory. The run functions all end in run_vm_named, which puts the object file into
 * a temporary directory that lasts until the process has ended.
 */
#include "tests/support/vm_program.h"

#include "format/opcodes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::string bzip2_path()
{
    // run_program starts programs with execv, which does not search PATH, so the full path is
    // needed.
    for (const char *p : {"/usr/bin/bzip2", "/bin/bzip2"}) {
        if (access(p, X_OK) == 0) return p;
    }
    return "bzip2";
}

} // namespace

void set_int(object_builder &b, U1 reg, S8 value)
{
    b.op(OP_load, {value, 0, reg});
}

void print_int(object_builder &b, U1 reg)
{
    // The first argument selects the interrupt function, here 4 for the integer and 7 for the
    // newline; the second names the register.
    b.op(OP_intr0, {4, reg, 0, 0});
    b.op(OP_intr0, {7, 0, 0, 0});
}

void print_double(object_builder &b, U1 reg)
{
    b.op(OP_intr0, {5, reg, 0, 0});
    b.op(OP_intr0, {7, 0, 0, 0});
}

void exit_with(object_builder &b, S8 code)
{
    set_int(b, 255, code);
    b.op(OP_intr0, {255, 255, 0, 0});
}

object_builder printing_program(S8 value)
{
    object_builder b;
    set_int(b, 1, value);
    print_int(b, 1);
    exit_with(b, 0);
    return b;
}

run_result run_vm_bytes(const std::vector<U1> &bytes, const std::vector<std::string> &args, const run_options &options)
{
    return run_vm_named("w5vm", bytes, args, options);
}

run_result run_vm_named(const std::string &vm, const std::vector<U1> &bytes, const std::vector<std::string> &args,
                        const run_options &options)
{
    temp_dir dir;
    dir.write("prog.w5obj", bytes);
    run_options in_dir = options;
    // A working directory given by the caller is kept, while HOME points at dir in either case.
    if (in_dir.cwd.empty()) in_dir.cwd = dir.path;
    in_dir.env.push_back("HOME=" + dir.path);
    std::vector<std::string> argv{build_path(vm), "prog"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, in_dir);
}

run_result run_vm(const object_builder &program, const std::vector<std::string> &args, const run_options &options)
{
    return run_vm_bytes(program.bytes(), args, options);
}

void pack_file(const temp_dir &dir, const std::string &name)
{
    // "-f" replaces a .bz2 file left from before, and "--" keeps a name starting with "-" from
    // being read as an option.
    run_result r = run_program({bzip2_path(), "-z", "-f", "--", dir.file(name)});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string fatal_lines(const std::string &message, S8 epos)
{
    return message + "\nepos: " + std::to_string(epos) + "\n\n";
}
