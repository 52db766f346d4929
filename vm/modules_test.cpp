// The module loader end to end, with the user module built from the public header.
#include "tests/support/vm_services.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

namespace {

// Programs load, bind, call and release libraries through interrupt 0, and the tests compare what
// the VM prints and how it exits. Service 0 loads, 1 releases, 2 binds and 3 calls; their operands
// are registers holding the slot, the function number or the address of a name in data memory. A
// library must be loaded into a slot before a bind, and a function bound before a call, and the
// failure cases break this order on purpose. This helper serves where only part of the output is
// fixed.
bool has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

// Binds add_int of slot 0 as function 3, pushes 2 and 40, calls it and prints the result.
void add_2_and_40(object_builder &b, S8 name)
{
    // Registers 1, 2 and 3 hold slot, function number and name address for the bind; the call
    // below reuses the first two. Slot 0 must already hold the library, which the callers arrange
    // with -M.
    set_int(b, 1, 0);
    set_int(b, 2, 3);
    set_int(b, 3, name);
    int0(b, 2, 1, 2, 3);
    set_int(b, 4, 2);
    b.op(OP_stpushi, {4});
    set_int(b, 4, 40);
    b.op(OP_stpushi, {4});
    int0(b, 3, 1, 2);
    // The module function leaves its sum on the VM stack, from where it is popped for printing.
    b.op(OP_stpopi, {5});
    print_int(b, 5);
}

TEST(ModuleLoader, CommandLineModuleBindsAndRuns)
{
    object_builder b;
    S8 name = b.var_string("add_int");
    add_2_and_40(b, name);
    exit_with(b, 0);
    // Without -q two lines report the load. The first shows the suffix because the name is printed
    // from the slot's own field, which by then holds the full file name.
    run_result loud = run_vm(b, {"-Mw5testmod"});
    EXPECT_TRUE(has(loud.out, "module: 0 w5testmod.so loaded\nmodule: w5testmod.so loaded\n")) << loud.out;
    EXPECT_TRUE(has(loud.out, "\n42\nEXIT\nfree_modules: module 0 w5testmod.so free.\n")) << loud.out;
    EXPECT_EQ(loud.status, 0);
    // -q drops the numbered load line, EXIT and the release line, but not the second load line.
    run_result quiet = run_vm(b, {"-q", "-Mw5testmod"});
    EXPECT_EQ(quiet.out, "module: w5testmod.so loaded\n42\n");
}

// Both VMs take a module name with and without ".so", from the command line
// and from the program; the slot holds the file that was opened.
TEST(ModuleLoader, BothVmsTakeBothFormsOfAName)
{
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        for (std::string name : {"w5testmod", "w5testmod.so"}) {
            object_builder b;
            S8 function = b.var_string("add_int");
            add_2_and_40(b, function);
            exit_with(b, 0);
            run_result option = run_vm_named(vm, b.bytes(), {"-q", "-M" + name});
            EXPECT_EQ(option.out, "module: w5testmod.so loaded\n42\n") << vm << " -M" << name;
            EXPECT_EQ(option.err, "") << vm << " -M" << name;
            EXPECT_EQ(option.status, 0) << vm << " -M" << name;

            object_builder p;
            S8 module_name = p.var_string(name);
            function = p.var_string("add_int");
            set_int(p, 1, module_name);
            set_int(p, 2, 0);
            int0(p, 0, 1, 2);
            add_2_and_40(p, function);
            exit_with(p, 0);
            run_result program = run_vm_named(vm, p.bytes(), {});
            EXPECT_TRUE(has(program.out, "module: 0 " + name + " loaded\n42\n")) << vm << " " << name << program.out;
            EXPECT_TRUE(has(program.out, "free_modules: module 0 w5testmod.so free.\n")) << vm << " " << name;
        }
    }
    // A name that fails in both forms is reported in the build's own form, each attempt's reason on standard error.
    object_builder b;
    exit_with(b, 0);
    for (auto [vm, name, shown, other] : {std::tuple{"w5vm", "nowhere.so", "nowhere.so.so", "nowhere.so"},
                                          std::tuple{"w5vm-bounds", "nowhere", "nowhere", "nowhere.so"}}) {
        run_result missing = run_vm_named(vm, b.bytes(), {"-q", "-M" + std::string(name)});
        EXPECT_EQ(missing.out, "error load module " + std::string(shown) + "!\nEXIT!\n") << vm;
        EXPECT_TRUE(has(missing.err, "load module " + std::string(shown) + ": ")) << vm << missing.err;
        EXPECT_TRUE(has(missing.err, "load module " + std::string(other) + ": ")) << vm << missing.err;
        EXPECT_EQ(missing.status, 1) << vm;
    }
}

TEST(ModuleLoader, ProgramLoadsIntoItsSlotAndReleasesInReverseOrder)
{
    object_builder b;
    S8 module = b.var_string("w5testmod");
    S8 text = b.var_string("from data");
    S8 print_name = b.var_string("print_text");
    // The same library goes into two slots, the higher one first, so that load order and slot
    // order differ.
    for (S8 slot : {3, 1}) {
        set_int(b, 1, module);
        set_int(b, 2, slot);
        int0(b, 0, 1, 2);
    }
    set_int(b, 3, 7);
    set_int(b, 4, print_name);
    // Register 2 still holds 1 from the last turn of the loop.
    int0(b, 2, 2, 3, 4); // slot 1, function 7
    set_int(b, 5, text);
    b.op(OP_stpushi, {5});
    int0(b, 3, 2, 3);
    int0(b, 7);
    exit_with(b, 0);
    run_result r = run_vm(b, {});
    // Here the name comes from the program's data, so the load lines show it without the suffix.
    EXPECT_TRUE(has(r.out, "module: 3 w5testmod loaded\nmodule: 1 w5testmod loaded\n")) << r.out;
    EXPECT_TRUE(has(r.out, "[from data]\n")) << r.out;
    // Release walks from the highest slot down: 3 goes before 1 although 3 was loaded first.
    EXPECT_TRUE(has(r.out, "free_modules: module 3 w5testmod.so free.\nfree_modules: module 1 w5testmod.so free.\n"))
        << r.out;
}

TEST(ModuleLoader, LibraryStateIsSharedAndOutlivesOneSlot)
{
    object_builder b;
    S8 module = b.var_string("w5testmod");
    S8 count = b.var_string("count_calls");
    set_int(b, 1, module);
    set_int(b, 6, 0);
    // Both slots open the same library, so the counter is one and the same: the calls give 1 and
    // then 2.
    for (U1 slot : {0, 1}) {
        set_int(b, 2, slot);
        int0(b, 0, 1, 2);
        set_int(b, 3, count);
        int0(b, 2, 2, 6, 3);
        int0(b, 3, 2, 6);
    }
    set_int(b, 2, 0);
    // Closing one handle does not unload the library while slot 1 still holds it open, and slot 1
    // keeps its own bindings.
    int0(b, 1, 2); // release slot 0
    int0(b, 1, 2); // releasing a free slot does nothing
    set_int(b, 2, 1);
    // Gives 3, not 1, which shows that the library was never unloaded in between.
    int0(b, 3, 2, 6);
    // The three results are still on the stack and come off last first, hence 3, 2, 1.
    for (int i = 0; i < 3; i++) {
        b.op(OP_stpopi, {7});
        print_int(b, 7);
    }
    exit_with(b, 0);
    run_result r = run_vm(b);
    EXPECT_EQ(r.out, "3\n2\n1\n");
    EXPECT_EQ(r.status, 0);
}

// A program that runs the given instructions after loading w5testmod into slot 0.
object_builder with_module(void (*body)(object_builder &, S8 name), const std::string &name)
{
    object_builder b;
    S8 module = b.var_string("w5testmod");
    S8 text = b.var_string(name);
    set_int(b, 1, module);
    // Register 2 stays 0 for the bodies, which use it both as slot 0 and as function number 0.
    set_int(b, 2, 0);
    int0(b, 0, 1, 2);
    body(b, text);
    // Would end with status 0, so the status 1 expected in the failure cases shows that the CPU
    // stopped earlier.
    exit_with(b, 0);
    return b;
}

TEST(ModuleLoader, FailuresEndTheCpuWithAMessage)
{
    struct {
        const char *what;
        void (*body)(object_builder &, S8);
        const char *name;
        const char *out;
    } cases[] = {
        {"unknown function",
         [](object_builder &b, S8 name) {
             set_int(b, 3, name);
             int0(b, 2, 2, 2, 3);
         },
         "no_such_function", "error set module w5testmod.so, function: 'no_such_function'!\n"},
        {"function number above 255",
         [](object_builder &b, S8 name) {
             set_int(b, 3, name);
             // The first number behind the table of 256 functions. It is refused before the symbol
             // is looked up, so a valid name does not help.
             set_int(b, 4, 256);
             int0(b, 2, 2, 4, 3);
         },
         "add_int",
         "error set module w5testmod.so, function: 'add_int'!\nfunction number 256 out of range 0 to 255\nEXIT!\n"},
        {"bind after release",
         [](object_builder &b, S8 name) {
             // Release empties the slot's name, which is why the expected message has nothing
             // between "module" and the comma.
             int0(b, 1, 2);
             set_int(b, 3, name);
             int0(b, 2, 2, 2, 3);
         },
         "add_int", "error set module , function: 'add_int'!\nmodule slot 0 holds no library\nEXIT!\n"},
        {"slot out of range",
         [](object_builder &b, S8 name) {
             set_int(b, 3, name);
             set_int(b, 4, 32);
             int0(b, 2, 4, 2, 3);
         },
         "add_int", "error set module: slot 32 out of range 0 to 31!\nEXIT!\n"},
        {"call never bound",
         [](object_builder &b, S8) {
             // Nothing was bound as function 9, so its entry is still null from the start.
             set_int(b, 4, 9);
             int0(b, 3, 2, 4);
         },
         "", "error call module: slot 0, function 9 is not bound!\n"},
        {"call after release",
         [](object_builder &b, S8 name) {
             set_int(b, 3, name);
             int0(b, 2, 2, 2, 3);
             // Release clears the bindings, so the call finds a null entry and reports it instead
             // of jumping into a closed library.
             int0(b, 1, 2);
             int0(b, 3, 2, 2);
         },
         "count_calls", "error call module: slot 0, function 0 is not bound!\n"},
        {"call with negative slot",
         [](object_builder &b, S8) {
             // The range is checked before the table is indexed, so -1 touches no slot.
             set_int(b, 4, -1);
             int0(b, 3, 4, 2);
         },
         "", "error call module: slot -1, function 0 out of range!\n"},
        {"module function fails",
         [](object_builder &b, S8 name) {
             set_int(b, 3, name);
             int0(b, 2, 2, 2, 3);
             int0(b, 3, 2, 2);
         },
         "fail_always", "fail_always: ERROR: stack corrupt!\n"},
        {"release slot out of range",
         [](object_builder &b, S8) {
             set_int(b, 4, 40);
             int0(b, 1, 4);
         },
         "", "FATAL ERROR: free module: slot out of range 0 to 31!\nepos: "},
        {"stack pointer returned outside the stack",
         [](object_builder &b, S8 name) {
             set_int(b, 3, name);
             int0(b, 2, 2, 2, 3);
             int0(b, 3, 2, 2);
         },
         "wild_stack", "FATAL ERROR: module function returned a stack pointer outside the stack!\nepos: "},
    };
    for (auto &c : cases) {
        run_result r = run_vm(with_module(c.body, c.name));
        // Compares the beginning only: the loader's reason or the value after "epos: " may follow.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.what << ":\n" << r.out;
        EXPECT_EQ(r.status, 1) << c.what;
    }
}

TEST(ModuleLoader, LoadFailures)
{
    // Standard error gives the system loader's reason.
    struct { const char *what; std::string name; S8 slot; std::string out; std::string err; } cases[] = {
        {"missing library", "no_such_module", 0, "error load module no_such_module.so!\nEXIT!\n",
         "load module no_such_module.so: no_such_module.so: cannot open shared object file"},
        {"library needing a missing symbol", "w5testmod_unresolved", 0,
         "error load module w5testmod_unresolved.so!\nEXIT!\n", "undefined symbol: w5_no_such_variable"},
        {"slot out of range", "w5testmod", 32, "error load module: slot 32 out of range 0 to 31!\nEXIT!\n", ""},
        {"name too long", std::string(253, 'm'), 0, "error load module: name too long, at most 252 characters!\nEXIT!\n",
         ""},
    };
    // The suffix counts towards the 256-byte name buffer including its end: 253 + 3 leaves no room
    // for the end, so 252 is the longest name. The missing variable is noticed at load time
    // because lazy binding postpones functions, not data.
    for (auto &c : cases) {
        object_builder b;
        S8 name = b.var_string(c.name);
        set_int(b, 1, name);
        set_int(b, 2, c.slot);
        int0(b, 0, 1, 2);
        exit_with(b, 0);
        run_result r = run_vm(b);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, 1) << c.what;
        // An empty expected text is found in any output, so the last two cases do not check
        // standard error.
        EXPECT_TRUE(has(r.err, c.err)) << c.what << ": " << r.err;
    }
    object_builder b;
    // A negative address is no place for a name. The message differs from those of load_module, as
    // the string is checked before the load.
    set_int(b, 1, -5);
    int0(b, 0, 1, 2);
    run_result outside = run_vm(b);
    EXPECT_EQ(outside.out.rfind("FATAL ERROR: load module: string outside data memory or without end!\nepos: ", 0), 0u)
        << outside.out;
    EXPECT_EQ(outside.status, 1);
}

TEST(ModuleLoader, CommandLineFailureAndSlotLimit)
{
    object_builder b;
    exit_with(b, 0);
    // The program alone would exit with 0; status 1 shows that a failed -M ends the run.
    run_result missing = run_vm(b, {"-q", "-Mno_such_module"});
    EXPECT_EQ(missing.out, "error load module no_such_module.so!\nEXIT!\n");
    EXPECT_EQ(missing.status, 1);

    std::vector<std::string> args{"-q"};
    // Fills all 32 slots with the same library. The name after them does not exist, so any attempt
    // to load it would leave an error in the output.
    for (int i = 0; i < 32; i++) args.push_back("-Mw5testmod");
    args.push_back("-Mno_such_module"); // the 33rd is ignored
    run_result full = run_vm(b, args);
    EXPECT_EQ(full.status, 0) << full.out;
    EXPECT_FALSE(has(full.out, "no_such_module")) << full.out;
}

TEST(ModuleLoader, BindingErrorShowsTheLoaderText)
{
    object_builder b;
    S8 name = b.var_string("missing_symbol");
    set_int(b, 3, name);
    int0(b, 2, 2, 2, 3);
    exit_with(b, 0);
    run_result r = run_vm(b, {"-q", "-Mw5testmod"});
    std::string first = "module: w5testmod.so loaded\nerror set module w5testmod.so, function: 'missing_symbol'!\n";
    ASSERT_EQ(r.out.rfind(first, 0), 0u) << r.out;
    // What follows the fixed line is the system loader's wording, so the test checks just the
    // symbol name in it and the closing EXIT.
    std::string rest = r.out.substr(first.size());
    EXPECT_TRUE(has(rest, "missing_symbol")) << rest; // the loader's own line names the symbol
    EXPECT_EQ(rest.substr(rest.size() - 7), "\nEXIT!\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ModuleLoader, BindingReachesOnlyTheModulesOwnFunctions)
{
    // The C library is loaded with every module: none of its functions binds
    // through a module's slot, whether the VM or the module uses it.
    for (const char *name : {"system", "printf", "getenv", "dlopen"}) {
        object_builder b;
        S8 text = b.var_string(name);
        set_int(b, 3, text);
        int0(b, 2, 2, 2, 3);
        int0(b, 3, 2, 2);
        exit_with(b, 0);
        run_result r = run_vm(b, {"-q", "-Mw5testmod"});
        std::string first = "module: w5testmod.so loaded\nerror set module w5testmod.so, function: '" +
                            std::string(name) + "'!\n";
        EXPECT_EQ(r.out, first + "EXIT!\n");
        EXPECT_TRUE(has(r.err, "w5testmod.so: symbol " + std::string(name) + " is not defined in this module (found in "))
            << r.err;
        EXPECT_EQ(r.status, 1) << name;
    }
}

TEST(ModuleLoader, OnlyFunctionsBind)
{
    // Every module has the variable of data memory's size; called, it would
    // run its bytes as code. Each VM refuses to bind it.
    object_builder b;
    S8 text = b.var_string("w5_data_memory_size");
    set_int(b, 3, text);
    int0(b, 2, 2, 2, 3);
    int0(b, 3, 2, 2);
    exit_with(b, 0);
    for (const char *vm : {"w5vm", "w5vm-bounds"}) {
        std::string library = "w5testmod.so";
        run_result r = run_vm_named(vm, b.bytes(), {"-q", std::string(vm) == "w5vm" ? "-Mw5testmod" : "-M" + library});
        EXPECT_EQ(r.out, "module: " + library + " loaded\nerror set module " + library +
                             ", function: 'w5_data_memory_size'!\nEXIT!\n") << vm;
        EXPECT_TRUE(has(r.err, "symbol w5_data_memory_size is not a function\n")) << vm << ": " << r.err;
        EXPECT_EQ(r.status, 1) << vm;
    }
}

TEST(ModuleLoader, InstalledVmFindsModulesBesideItsInstallation)
{
    temp_dir prefix;
    run_result install = run_program({W5_CMAKE_COMMAND, "--install", W5_BUILD_DIR, "--prefix", prefix.path});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // A user's module placed beside the installed ones.
    std::filesystem::copy_file(build_path("w5testmod.so"), prefix.file("lib/w5vm/w5testmod.so"));

    object_builder b;
    S8 name = b.var_string("add_int");
    add_2_and_40(b, name);
    exit_with(b, 0);
    temp_dir work;
    work.write("prog.w5obj", b.bytes());
    run_options elsewhere;
    // The working directory holds the program but no modules, so they have to be found through the
    // installation.
    elsewhere.cwd = work.path;
    elsewhere.env = {"HOME=" + work.path, "LD_LIBRARY_PATH"};
    // The order matters: the first -M takes slot 0, where the program binds add_int. The second
    // shows that an installed module is found in the same way as the copied one.
    run_result r = run_program({prefix.file("bin/w5vm"), "prog", "-q", "-Mw5testmod", "-Mw5math"}, elsewhere);
    EXPECT_EQ(r.out, "module: w5testmod.so loaded\nmodule: w5math.so loaded\n42\n");
    EXPECT_EQ(r.status, 0);
}

} // namespace
