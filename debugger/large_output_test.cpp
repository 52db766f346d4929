// w5db on requests that make much output: written as it is made, in memory
// that does not grow with it.
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

TEST(LargeOutput, MemoryDumpIsWrittenAsItIsMade)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory hides the program's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' own memory hides the program's";
#endif
#endif
    // 8 MiB of data memory dumped byte by byte: 60 MB of text, which the
    // debugger built whole before it wrote a line (twice that at its peak).
    temp_dir dir;
    dir.write("big.w5asm", ".data\nB, 8388608, big\n@, 0, 1\n.dend\n.code\nintr0, 255, 0, 0, 0\n.cend\n");
    ASSERT_EQ(run_program({build_path("w5asm"), "big"}, {"", dir.path, {"HOME=" + dir.path}}).status, 0);
    run_result r = run_program({"/bin/sh", "-c", "exec \"$0\" big -q > dump.txt", build_path("w5db")},
                               {"x/100000000b 0\n", dir.path, {"HOME=" + dir.path}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(dir.read("dump.txt").size(), size_t{60000000});
    // The largest child so far is this w5db (ctest runs each test in a process of its own).
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 40000) << "kilobytes at the peak";
}

} // namespace
