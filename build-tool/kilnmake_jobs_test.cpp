// -j: compiles at once, each one's output kept together, the first failure stops the build.
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

namespace {
// Sources s0.c ... s<n-1>.c, each with an unused variable that cc -Wall
// reports, and main.c that adds up their values.
void write_sources(const kiln_project &p, int n, const std::string &compiler, const std::string &first = "")
{
    // The optional first source goes to the head of the list, so it is among the first compiles
    // started. main.c never calls it, and it adds nothing to the sum.
    std::string list = first.empty() ? "" : "\"" + first + "\", ";
    std::string decls, sum = "0";
    for (int i = 0; i < n; i++) {
        const std::string name = std::string("s").append(std::to_string(i));
        // The variable carries the name of its source, so each warning can be traced to one
        // compile: s3.c warns about s3_unused.
        p.write(name + ".c", "int " + name + "(void) { int " + name + "_unused; return 1; }\n");
        list += "\"" + name + ".c\", ";
        decls += "int " + name + "(void);\n";
        // Each function returns 1, so the program exits with n.
        sum += " + " + name + "()";
    }
    p.write("main.c", decls + "int main(void) { return " + sum + "; }\n");
    p.write("kilnmake.txt", "[executable name = prog]\nsources = " + list + "\"main.c\"\nccompiler = " + compiler +
                                "\ncflags = \"-Wall\"\n");
}

TEST(KilnmakeJobs, ParallelBuildKeepsEachCompilesOutputWithItsCommand)
{
    kiln_project p;
    write_sources(p, 12, "cc");
    run_result r = p.run({"-j", "4", "-q"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Twelve sources, main.c and the link make 14 steps, and each number may appear only once even
    // though compiles overlap.
    for (int k = 1; k <= 14; k++) EXPECT_EQ(count_of(r.out, std::string("[").append(std::to_string(k)).append("/14] '")), 1) << k << r.out;
    for (int i = 0; i < 12; i++) {
        std::string source = std::string("s").append(std::to_string(i)).append(".c");
        // Including the object name and the line end keeps s1.c from matching the command of
        // s11.c.
        std::string::size_type command = r.out.find(" -c -o s" + std::to_string(i) + ".o " + source + "'\n");
        ASSERT_NE(command, std::string::npos) << source;
        std::string after = r.out.substr(r.out.find('\n', command) + 1);
        // The warning follows its command before any other command line.
        std::string until_next = after.substr(0, after.find("] '"));
        const std::string own = std::string("s").append(std::to_string(i)).append("_unused");
        EXPECT_GE(count_of(until_next, own), 1) << source << r.out;
        // Equal counts mean that every warning in this stretch belongs to the compile above it.
        EXPECT_EQ(count_of(until_next, "_unused"), count_of(until_next, own)) << r.out;
    }
    // Compiles may finish in any order, but the link comes last and names the objects in makefile
    // order.
    EXPECT_TRUE(r.out.ends_with("[14/14] 'cc -o prog s0.o s1.o s2.o s3.o s4.o s5.o s6.o s7.o s8.o s9.o s10.o s11.o "
                                "main.o'\n"))
        << r.out;
    EXPECT_EQ(run_program({p.dir.file("prog")}).status, 12);
}

TEST(KilnmakeJobs, FirstFailureStopsNewCompilesAndTheLink)
{
    kiln_project p;
    write_holding_compiler(p);
    p.write("bad.c", "int bad(void) { return }\n");
    write_sources(p, 10, "./cc-hold", "bad.c");
    // s0.c waits until the failure of bad.c has been reported: by then no
    // further compile may have started.
    p.write("hold", "s0.c\n");
    background_kilnmake run = start_kilnmake(p, {"-j", "2"});
    // With two jobs bad.c and s0.c start together, and this waits until the held one is really
    // running.
    ASSERT_EQ(next_started(p), "s0.c");
    ASSERT_TRUE(wait_for_text(run, "build ERROR! 256\n")) << run.out;
    release_compile(p);
    run_result r = finish(run);
    EXPECT_EQ(r.status, 1);
    // These are bad.c and s0.c. A third compile would mean that the slot freed by the failure was
    // filled again.
    EXPECT_EQ(count_of(r.out, " -c -o "), 2) << r.out;
    EXPECT_EQ(count_of(r.out, "-o prog"), 0) << r.out;
    std::string::size_type command = r.out.find("-c -o bad.o bad.c'\n");
    ASSERT_NE(command, std::string::npos) << r.out;
    // Cuts out the text from the failing command up to its error line, where the compiler's
    // message has to be. The stray brace is the 24th character of bad.c.
    std::string failure = r.out.substr(command, r.out.find("build ERROR! 256\n") - command);
    EXPECT_EQ(count_of(failure, "bad.c:1:24: error"), 1) << r.out;
    EXPECT_EQ(count_of(failure, "] '"), 0) << "no other command inside the failure's output: " << r.out;
    EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n")) << r.out;

    // An emptied hold file lets the following builds run through.
    p.write("hold", "");
    EXPECT_EQ(p.run({"-j", "2"}).status, 1) << "bad.c is still due";
    p.write("bad.c", "int bad(void) { return 0; }\n");
    run_result fixed = p.run({"-j", "4"});
    EXPECT_EQ(fixed.status, 0) << fixed.out;
    EXPECT_EQ(count_of(fixed.out, "-o prog bad.o s0.o"), 1) << fixed.out;
    // The ten sources return 1 each, and bad() is linked but not called.
    EXPECT_EQ(run_program({p.dir.file("prog")}).status, 10);
}
} // namespace
