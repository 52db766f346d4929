// The module table's release at shutdown, called directly.
#include "tests/support/run.h"
#include "vm/modules.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

struct module_table : testing::Test {
    struct threaddata records[2] = {};
    std::string library = build_path("w5testmod");

    void SetUp() override
    {
        init_modules();
        silent_run = 1;
        max_cpu = 2;
        threaddata = records;
    }
    void TearDown() override
    {
        records[0].status = records[1].status = 0;
        free_modules();
        threaddata = nullptr;
    }
};

TEST_F(module_table, ReleaseWaitsUntilNoCpuRuns)
{
    ASSERT_EQ(load_module(reinterpret_cast<const U1 *>(library.c_str()), 4), 0);
    ASSERT_EQ(set_module_func(4, 0, reinterpret_cast<const U1 *>("count_calls")), 0);
    records[1].status = 1;
    free_modules(); // a CPU may still be inside the library
    EXPECT_NE(modules[4].name[0], 0);
    EXPECT_NE(modules[4].func[0], nullptr);

    records[1].status = 0;
    free_modules();
    EXPECT_EQ(modules[4].name[0], 0);
    EXPECT_EQ(modules[4].func[0], nullptr); // a stale binding is never called
    free_modules();                         // again: nothing left to do
    free_module(4);
    free_module(-1);
    free_module(module_slots);
}

TEST_F(module_table, ReleaseSkipsWhileTheDataLockIsHeld)
{
    ASSERT_EQ(load_module(reinterpret_cast<const U1 *>(library.c_str()), 0), 0);
    pthread_mutex_lock(&data_mutex);
    free_modules();
    pthread_mutex_unlock(&data_mutex);
    EXPECT_NE(modules[0].name[0], 0);
}

// True when thread tid of this process sleeps in the kernel (waits for a lock).
bool sleeping(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

TEST_F(module_table, ReleaseWaitsForACallInFlight)
{
    ASSERT_EQ(load_module(reinterpret_cast<const U1 *>(library.c_str()), 5), 0);
    ASSERT_EQ(set_module_func(5, 0, reinterpret_cast<const U1 *>("wait_for_release")), 0);
    lock_module_calls(); // a second CPU runs

    U1 memory[2] = {0, 0};
    U1 stack[16];
    U1 *returned = nullptr;
    std::thread caller([&] { returned = call_module_func(5, 0, stack + 8, stack + 15, stack, memory); });
    while (__atomic_load_n(&memory[0], __ATOMIC_SEQ_CST) == 0) std::this_thread::yield();

    // The release must wait until the call has left the library.
    std::atomic<pid_t> releaser_tid{0};
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        releaser_tid = static_cast<pid_t>(syscall(SYS_gettid));
        free_module(5);
        released = true;
    });
    while (releaser_tid == 0 || (!released && !sleeping(releaser_tid))) std::this_thread::yield();
    EXPECT_FALSE(released);
    __atomic_store_n(&memory[1], 1, __ATOMIC_SEQ_CST);
    caller.join();
    releaser.join();
    EXPECT_EQ(returned, stack + 8);
    EXPECT_EQ(modules[5].name[0], 0);
    EXPECT_EQ(modules[5].func[0], nullptr);
}

} // namespace
