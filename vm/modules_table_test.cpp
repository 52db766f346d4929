// The module table's release at shutdown, called directly.
#include "tests/support/run.h"
#include "vm/modules.h"
#include "vm/state.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
