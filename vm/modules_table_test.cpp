// The module table's release at shutdown and its records for compiled code,
// called directly.
#include "tests/support/run.h"
#include "vm/modules.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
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

// A direct function's description is recorded at its bind while one CPU
// runs; once calls are locked it is forgotten and not recorded again, and
// the function is called through the service, until the table is released.
TEST_F(module_table, DirectCallsAreRecordedOnlyWhileOneCpuRuns)
{
    ASSERT_EQ(load_module(reinterpret_cast<const U1 *>(library.c_str()), 3), 0);
    ASSERT_EQ(set_module_func(3, 9, reinterpret_cast<const U1 *>("difference")), 0);
    ASSERT_EQ(set_module_func(3, 10, reinterpret_cast<const U1 *>("add_int")), 0);
    const auto *description =
        static_cast<const w5_direct_description *>(dlsym(modules[3].lptr, "w5_direct_difference"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(modules[3].native_kind[9], direct_call_first + direct_form_number("ii>i"));
    EXPECT_EQ(modules[3].direct[9], reinterpret_cast<void *>(description->function));
    EXPECT_EQ(modules[3].native_kind[10], native_call_none);

    lock_module_calls(); // a second CPU starts
    EXPECT_EQ(modules[3].native_kind[9], native_call_none);
    EXPECT_EQ(modules[3].direct[9], nullptr);
    ASSERT_EQ(set_module_func(3, 11, reinterpret_cast<const U1 *>("difference")), 0);
    EXPECT_EQ(modules[3].native_kind[11], native_call_none);
    EXPECT_NE(modules[3].func[11], nullptr);

    free_modules(); // the program's end
    ASSERT_EQ(load_module(reinterpret_cast<const U1 *>(library.c_str()), 3), 0);
    ASSERT_EQ(set_module_func(3, 9, reinterpret_cast<const U1 *>("difference")), 0);
    EXPECT_EQ(modules[3].native_kind[9], direct_call_first + direct_form_number("ii>i"));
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

TEST(DirectForms, NumbersAndTextsAgree)
{
    struct form_case {
        const char *text;
        direct_form form;
    };
    const form_case cases[] = {{">d", {0, 0, false}},       {">i", {0, 0, true}},     {"d>d", {1, 0, false}},
                               {"i>d", {1, 1, false}},      {"dd>d", {2, 0, false}},  {"di>d", {2, 2, false}},
                               {"id>i", {2, 1, true}},      {"ddd>d", {3, 0, false}}, {"iii>i", {3, 7, true}},
                               {"did>i", {3, 2, true}}};
    for (const form_case &k : cases) {
        int number = direct_form_number(k.text);
        ASSERT_GE(number, 0) << k.text;
        ASSERT_LT(number, direct_form_count) << k.text;
        direct_form f = direct_form_of(number);
        EXPECT_EQ(f.arguments, k.form.arguments) << k.text;
        EXPECT_EQ(f.integer_arguments, k.form.integer_arguments) << k.text;
        EXPECT_EQ(f.integer_result, k.form.integer_result) << k.text;
    }
    bool seen[direct_form_count] = {};
    for (int number = 0; number < direct_form_count; number++) {
        direct_form f = direct_form_of(number);
        std::string text;
        for (int k = 0; k < f.arguments; k++) text += (f.integer_arguments >> k & 1) != 0 ? 'i' : 'd';
        text += f.integer_result ? ">i" : ">d";
        EXPECT_EQ(direct_form_number(text.c_str()), number) << text;
        seen[number] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    for (const char *bad : {"", ">", "d", "d>", "dddd>d", "d>dd", "x>d", "d>x", "d>d ", "D>d", "d<d"})
        EXPECT_EQ(direct_form_number(bad), -1) << bad;
}

} // namespace
