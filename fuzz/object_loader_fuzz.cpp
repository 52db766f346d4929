// Fuzz target: the bytes of an object file given to the VM's loader, as a
// plain file and, for one input in eight (packing starts a process, so not
// every input), packed with bzip2 through the unpacking stream.
#include "fuzz/scratch_dir.h"
#include "fuzz/vm_setup.h"
#include "format/object_file.h"
#include "lib-func/child_process.h"
#include "vm/core.h"

#include <cstdio>
#include <string>

namespace {
constexpr U8 packed_share = 8;

// Packs the plain input next to itself as input.w5obj.bz2.
bool pack_input(const std::string &plain)
{
    char program[] = "bzip2", keep[] = "-kf", fast[] = "-1", end_of_options[] = "--";
    char *argv[] = {program, keep, fast, end_of_options, const_cast<char *>(plain.c_str()), nullptr};
    return run_child(argv);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    set_up_fuzz_vm();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const std::string name = scratch_path("input");
    static const std::string plain = name + ".w5obj";
    write_scratch_file("input.w5obj", bytes, size);
    vm_load(name.c_str());
    vm_release();
    if (object_checksum(bytes, size) % packed_share != 0) return 0;
    if (pack_input(plain) && std::remove(plain.c_str()) == 0) {
        vm_load(name.c_str());
        vm_release();
    }
    std::remove((plain + ".bz2").c_str());
    return 0;
}
