// Packed object files end to end: the VM and w5dis read them through bzip2
// without a file on disk, so no user file is replaced or removed, runs of one
// packed program do not disturb each other, and an unpacked stream longer
// than its header and descriptors declare is refused.
#include "format/opcodes.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::set<std::string> entries(const temp_dir &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.path.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

run_result run_in(const temp_dir &dir, const std::string &tool, const std::vector<std::string> &args)
{
    std::vector<std::string> argv{build_path(tool)};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = dir.path;
    options.env = {"HOME=" + dir.path};
    return run_program(argv, options);
}

// prog.w5obj.bz2 whose unpacked stream is the program followed by copies of
// a packed run of zeros (bzip2 unpacks concatenated streams one after another).
void write_bomb(const temp_dir &dir, const object_builder &program, int zero_streams)
{
    dir.write("prog.w5obj", program.bytes());
    pack_file(dir, "prog.w5obj");
    dir.write("zeros", std::vector<U1>(1 << 20, 0));
    pack_file(dir, "zeros");
    std::string packed = dir.read("prog.w5obj.bz2");
    const std::string zeros = dir.read("zeros.bz2");
    for (int i = 0; i < zero_streams; i++) packed += zeros;
    dir.write("prog.w5obj.bz2", packed);
    ASSERT_EQ(unlink(dir.file("zeros.bz2").c_str()), 0);
}

const char exceeded[] = "unpacks to more bytes than its header and descriptors declare";

TEST(PackedObject, AnUnreadableOrDanglingObjectNameIsLeftAlone)
{
    temp_dir dir;
    dir.write("prog.w5obj", printing_program(8).bytes());
    pack_file(dir, "prog.w5obj");
    ASSERT_EQ(symlink("nowhere", dir.file("prog.w5obj").c_str()), 0);
    run_result r = run_in(dir, "w5vm", {"prog", "-q"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "8\n");
    struct stat info;
    ASSERT_EQ(lstat(dir.file("prog.w5obj").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(entries(dir), (std::set<std::string>{"prog.w5obj", "prog.w5obj.bz2"}));
}

TEST(PackedObject, RunsOfOneProgramStartedTogetherAllLoadIt)
{
    temp_dir dir;
    dir.write("prog.w5obj", printing_program(9).bytes());
    pack_file(dir, "prog.w5obj");
    std::vector<run_result> results(6);
    std::vector<std::thread> runs;
    for (auto &result : results) runs.emplace_back([&] { result = run_in(dir, "w5vm", {"prog", "-q"}); });
    for (auto &run : runs) run.join();
    for (const auto &r : results) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "9\n");
    }
    EXPECT_EQ(entries(dir), (std::set<std::string>{"prog.w5obj.bz2"}));
}

TEST(PackedObject, AStreamLongerThanDeclaredIsRefused)
{
    temp_dir dir;
    write_bomb(dir, printing_program(10), 32);
    run_result r = run_in(dir, "w5vm", {"prog", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(exceeded), std::string::npos) << r.err;
    EXPECT_EQ(entries(dir), (std::set<std::string>{"prog.w5obj.bz2"}));

    r = run_in(dir, "w5dis", {"prog.w5obj.bz2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: data part length does not match the variables!\n");
    EXPECT_NE(r.err.find(exceeded), std::string::npos) << r.err;
}

TEST(PackedObject, AStreamOfTheDeclaredLengthLoads)
{
    // The same program packed in two streams: the reader follows the
    // declared layout, not the stream boundaries.
    temp_dir dir;
    std::vector<U1> bytes = printing_program(11).bytes();
    size_t half = bytes.size() / 2;
    dir.write("a", std::vector<U1>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(half)));
    dir.write("b", std::vector<U1>(bytes.begin() + static_cast<std::ptrdiff_t>(half), bytes.end()));
    pack_file(dir, "a");
    pack_file(dir, "b");
    dir.write("prog.w5obj.bz2", dir.read("a.bz2") + dir.read("b.bz2"));
    run_result r = run_in(dir, "w5vm", {"prog", "-q"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "11\n");
}

} // namespace
