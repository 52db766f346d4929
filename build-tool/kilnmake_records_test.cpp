// The records below .timest: never written through a link, and in the plain
// mode an edit in the second of the record's writing still seen.
#include "build-tool/kiln_project_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A program in dir/proj; outside it dir/victim (a file) and dir/elsewhere
// (a folder), the targets of the links a project may carry.
struct planted_links : testing::Test {
    kiln_project p;
    void SetUp() override
    {
        p.cwd = p.dir.file("proj");
        p.dir.write("victim", "precious\n");
        p.dir.write("elsewhere/keep", "");
        p.write("main.c", "int util(void);\nint main(void) { return util(); }\n");
        p.write("src/util.c", "int util(void) { return 4; }\n");
        p.write("kilnmake.txt", "[executable name = prog]\nsources = \"main.c\", \"src/util.c\"\nccompiler = cc\n");
    }
    void plant(const std::string &link, const std::string &target)
    {
        unlink((p.cwd + "/" + link).c_str());
        ASSERT_EQ(symlink(target.c_str(), (p.cwd + "/" + link).c_str()), 0) << link;
    }
};

TEST_F(planted_links, LinksInTheRecordsAreRefusedAndNeverFollowed)
{
    struct link_case {
        std::vector<std::string> options;
        std::string link;
        std::string target;  // below dir
        bool refused;        // else the link is replaced like any file
    };
    const link_case cases[] = {
        {{"--deps"}, ".timest/main.c.rec", "victim", true},
        {{"--deps"}, ".timest/prog.link", "victim", true},
        {{"--deps"}, ".timest/main.c.d", "victim", true},
        {{"--deps"}, ".timest/src", "elsewhere", true},
        {{"--deps"}, ".timest/.lock", "victim", true},
        {{"--deps"}, ".timest", "elsewhere", true},
        {{}, ".timest/main.c.ts", "victim", true},
        {{}, ".timest/src", "elsewhere", true},
        {{}, ".timest", "elsewhere", true},
        // Names kilnmake once wrote its temporaries under: nothing uses them now.
        {{"--deps"}, ".timest/main.c.rec.new", "victim", false},
        {{"--deps"}, ".timest/prog.link.new", "victim", false},
    };
    std::time_t edit = 1000000000;
    for (const link_case &c : cases) {
        std::string label = c.link + (c.options.empty() ? " (plain)" : " (--deps)");
        std::vector<std::string> args = c.options;
        args.push_back("-q");
        ASSERT_EQ(system(("rm -rf '" + p.cwd + "/.timest' '" + p.cwd + "/prog'").c_str()), 0);
        ASSERT_EQ(mkdir((p.cwd + "/.timest").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((p.cwd + "/.timest/src").c_str(), 0755), 0);
        ASSERT_EQ(p.run(args).status, 0) << label;
        ASSERT_EQ(p.run(args).status, 0) << label;
        // A link in the place of a folder: the folder goes first.
        ASSERT_EQ(system(("rm -rf '" + p.cwd + "/.timest/src/.' 2>/dev/null; rm -rf '" + p.cwd + "/" + c.link + "'")
                             .c_str()),
                  0);
        plant(c.link, p.dir.file(c.target));
        p.set_mtime("main.c", ++edit);
        p.set_mtime("src/util.c", edit);
        run_result r = p.run(args);
        EXPECT_EQ(p.dir.read("victim"), "precious\n") << label;
        EXPECT_EQ(system(("test \"$(ls -A '" + p.dir.file("elsewhere") + "')\" = keep").c_str()), 0) << label;
        if (!c.refused) {
            EXPECT_EQ(r.status, 0) << label << r.out << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << label << r.out;
        EXPECT_EQ(count_of(r.err, "kilnmake: error: '" + c.link + "' is a symbolic link; kilnmake does not follow "
                                  "links in its records\n"),
                  1)
            << label << r.err;
        EXPECT_TRUE(r.out.ends_with("build: failed ERROR!\n")) << label << r.out;
    }
}

// Sets a file's modification time to the nanosecond.
void set_time(const kiln_project &p, const std::string &name, long seconds, long nanoseconds)
{
    timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    utimensat(AT_FDCWD, (p.cwd + "/" + name).c_str(), times, 0);
}

TEST(KilnmakePlainRecords, AnEditInTheSecondOfTheRecordIsDue)
{
    struct second_case {
        long source_ns;  // the record file was written at 500000000
        bool due;
    };
    const second_case cases[] = {{700000000, true}, {500000000, true}, {100000000, false}};
    for (const second_case &c : cases) {
        kiln_project p;
        p.write("main.c", "int main(void) { return 0; }\n");
        p.write("kilnmake.txt", "[executable name = prog]\nsources = \"main.c\"\nccompiler = cc\n");
        ASSERT_EQ(p.run().status, 0);
        ASSERT_EQ(p.run().status, 0);
        // The source as it was recorded, edited after (or before) the record
        // was written within the same second.
        p.write("main.c", "int main(void) { return 3; }\n");
        p.write(".timest/main.c.ts", "1000000000\n");
        set_time(p, ".timest/main.c.ts", 1000000000, 500000000);
        set_time(p, "main.c", 1000000000, c.source_ns);
        run_result r = p.run();
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(count_of(r.out, "'cc -c -o main.o main.c'\n"), c.due ? 1 : 0) << c.source_ns << r.out;
        EXPECT_EQ(p.read(".timest/main.c.ts"), "1000000000\n") << "the format stays whole seconds";
        if (c.due) {
            EXPECT_EQ(run_program({p.dir.file("prog")}).status, 3);
            EXPECT_EQ(count_of(p.run().out, " -c -o "), 0) << "the rewritten record is newer than the source";
        }
    }
}
} // namespace
