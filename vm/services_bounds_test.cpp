// The interrupt services as the bounds-checking build offers them.
#include "tests/support/vm_services.h"

#include <gtest/gtest.h>

namespace {

// The default -q keeps the banner out of r.out, which the tests compare as whole text. A test that
// passes its own args must therefore repeat -q.
run_result run_bounds(const object_builder &b, const std::vector<std::string> &args = {"-q"},
                      const run_options &options = {})
{
    return run_vm_named("w5vm-bounds", b.bytes(), args, options);
}

TEST(BoundsServices, TimerAndStackCheckAreMissing)
{
    struct { U1 n; const char *out; } cases[] = {
        {24, "FATAL ERROR: no start timer!\n"},
        {25, "FATAL ERROR: no end timer!\n"},
        {26, "FATAL ERROR: INTR0: 26 does not exist!\n"},
    };
    // Every case exits with 0 straight after the interrupt, so status 1 shows that the run ended
    // at the interrupt and never got to that exit.
    for (auto &c : cases) {
        object_builder b;
        int0(b, c.n, 1);
        exit_with(b, 0);
        run_result r = run_bounds(b);
        // The cast makes a failure report 24 as a number, since a U1 would be streamed as a
        // character.
        EXPECT_EQ(r.out, c.out) << int(c.n);
        EXPECT_EQ(r.status, 1);
    }
}

TEST(BoundsServices, LibrariesOfTheVmItselfAreNoModules)
{
    // The name is opened as given here, so a program could name the C
    // library, or with an empty name the VM's own program, and bind from it.
    for (const char *name : {"libc.so.6", ""}) {
        object_builder b;
        S8 text = b.var_string(name);
        S8 function = b.var_string("system");
        set_int(b, 1, text);
        set_int(b, 2, 0);
        int0(b, 0, 1, 2);
        set_int(b, 3, function);
        // This bind must not be reached: the expected output ends with EXIT! right after the
        // failed load.
        int0(b, 2, 2, 2, 3);
        exit_with(b, 0);
        run_result r = run_bounds(b);
        EXPECT_EQ(r.out, "error load module " + std::string(name) + "!\nEXIT!\n") << name;
        EXPECT_NE(r.err.find("load module " + std::string(name) + ": a library of the VM or of a loaded module, not a module\n"),
                  std::string::npos) << name << ": " << r.err;
        EXPECT_EQ(r.status, 1) << name;
    }
}

TEST(BoundsServices, StackStateAndReadFailureWithoutPositions)
{
    object_builder b;
    int0(b, 14);
    int0(b, 9, 1);
    exit_with(b, 0);
    run_result r = run_bounds(b);
    // The value of sp is not checked, only the prefix; rfind with start 0 is a starts-with test.
    // What follows the first newline is then compared exactly.
    ASSERT_EQ(r.out.rfind("stack pointer sp: ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "input integer: can't read!\n");
    // Status 0 comes from exit_with, so a failed read leaves the program running.
    EXPECT_EQ(r.status, 0);
}

} // namespace
