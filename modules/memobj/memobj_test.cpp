/*
 * Calls the functions of w5memobj.so by name through a harness that stands in for the virtual
 * machine: a test pushes arguments, makes the call, then checks the result, the printed text and
 * what is left on the stack. Arguments are pushed in reverse, since the last one pushed is popped
 * first. The object table belongs to the module and lasts from call to call, so init_mem has to
 * come before the first allocation. The text in m.out is that of the latest call alone, and tests
 * that go on after a refused call reset the stack pointer.
 */
#include "tests/support/module_harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include <optional>
#include <string>

namespace {

constexpr S8 text_at = 0;
// Lies beyond the texts the tests place: the longest starts at 1000 and takes 513 characters and a
// zero, ending before 1514.
constexpr S8 dest_at = 2048;

struct memobj_module : testing::Test {
    module_harness m{"w5memobj.so"};

    // A failed ASSERT leaves just this helper, and the test itself runs on.
    void init(S8 n)
    {
        m.push_int(n);
        ASSERT_TRUE(m.call("init_mem"));
        ASSERT_EQ(m.pop_int(), 0);
    }
    // The slot number pushed by alloc_obj_mem for a x b elements.
    S8 alloc(S8 a, S8 b)
    {
        // alloc_obj_mem pops a first, so b goes on before it. The order shows in the failure
        // message, which prints a alone.
        m.push_int(b);
        m.push_int(a);
        EXPECT_TRUE(m.call("alloc_obj_mem")) << m.out;
        return m.pop_int();
    }
    // The three arguments that save_obj_mem and load_obj_mem have in common. For a save, the pairs
    // must be on the stack before them.
    void push_ref(S8 k, S8 ind, S8 memind)
    {
        m.push_int(k);
        m.push_int(ind);
        m.push_int(memind);
    }
    // Pushes a string pair for save_obj_mem: the offset, then type 2 on top. The text is read when
    // the save runs, so texts waiting for the same save need separate offsets.
    void push_text(S8 offset, const std::string &text)
    {
        m.put_string(offset, text);
        m.push_int(offset);
        m.push_int(2);
    }
    // save_obj_mem of the pairs already on the stack; returns its status.
    S8 save(S8 k, S8 ind, S8 memind)
    {
        push_ref(k, ind, memind);
        EXPECT_TRUE(m.call("save_obj_mem")) << m.out;
        return m.pop_int();
    }
    // Empty when the module refuses the call, which lets a test expect a failure without ending
    // there.
    std::optional<std::string> load_string(S8 ind, S8 memind)
    {
        m.push_int(ind);
        m.push_int(memind);
        m.push_int(dest_at);
        if (!m.call("load_string_obj_mem")) return std::nullopt;
        EXPECT_EQ(m.pop_int(), 0);
        return m.string_at(dest_at);
    }
};

// The search starts at slot 0 each time, so a released slot 0 is handed out again before anything
// higher.
TEST_F(memobj_module, allocates_the_lowest_free_slot)
{
    init(2);
    EXPECT_EQ(alloc(3, 1), 0);
    EXPECT_EQ(alloc(3, 1), 1);
    m.push_int(1);
    m.push_int(3);
    EXPECT_FALSE(m.call("alloc_obj_mem"));
    EXPECT_EQ(m.out, "alloc_obj_mem: no more memory slot free!\n");
    // Empties the stack by hand, so that the next steps do not depend on what a refused call left
    // there.
    m.sp = m.sp_top;

    m.push_int(0);
    ASSERT_TRUE(m.call("free_obj_mem"));
    EXPECT_EQ(m.depth(), 0u);
    EXPECT_EQ(alloc(2, 2), 0);
    // The new object is fresh: 4 integer zeros.
    push_ref(4, 0, 0);
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.pop_int(), 0);
    // The table of elements comes zeroed, and type 0 with value 0 is the integer zero.
    for (int i = 0; i < 4; i++) EXPECT_EQ(m.pop_int(), 0);
    EXPECT_EQ(m.depth(), 0u);

    // A slot that is already free has nothing to release.
    m.push_int(0);
    ASSERT_TRUE(m.call("free_obj_mem"));
    m.push_int(0);
    // The first release left count 0 and a null element pointer, so this one loops over nothing
    // and frees null.
    ASSERT_TRUE(m.call("free_obj_mem"));
}

// Sizes that cannot be had give slot number -1 and a message, while the call itself succeeds.
TEST_F(memobj_module, impossible_sizes_take_the_allocation_failure_path)
{
    init(1);
    struct row { S8 a, b; };
    // The products are -1 and -6, which are negative, then one that overflows 64 bits, then 2^60,
    // which is a valid count but too many bytes once multiplied by the element size.
    for (const row &r : {row{-1, 1}, row{2, -3}, row{INT64_MAX, 2}, row{INT64_C(1) << 40, INT64_C(1) << 20}}) {
        EXPECT_EQ(alloc(r.a, r.b), -1) << r.a << " x " << r.b;
        EXPECT_EQ(m.out, "alloc_obj_mem: out of memory: " + std::to_string(r.a) + " of size  byte\n");
    }
    // The slot stayed free; an empty object takes it but has no element.
    EXPECT_EQ(alloc(0, 5), 0);
    m.push_int(1);
    m.push_int(0);
    push_ref(1, 0, 0);
    // With count 0 even ind 0 is out of range, and the call ends before the pair is popped.
    EXPECT_FALSE(m.call("save_obj_mem"));
    EXPECT_EQ(m.out, "save_obj_mem: ERROR: ind index out of range!\n");
}

// The pair 2.5 is pushed last and lands in element 0, while 7 lands in element 1. The load pushes
// 2.5, then 7, then the status, so they pop in the opposite order.
TEST_F(memobj_module, last_pushed_pair_goes_to_the_first_element)
{
    init(1);
    S8 obj = alloc(3, 1);
    m.push_int(7);
    m.push_int(0);
    m.push_double(2.5);
    m.push_int(1);
    EXPECT_EQ(save(2, 0, obj), 0);
    EXPECT_EQ(m.depth(), 0u);

    push_ref(2, 0, obj);
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.pop_int(), 0);
    EXPECT_EQ(m.pop_int(), 7);
    EXPECT_EQ(m.pop_double(), 2.5);
    EXPECT_EQ(m.depth(), 0u);

    // From ind 1 on: element 1 holds 7, element 2 the initial 0.
    push_ref(2, 1, obj);
    // Pushes 7, then the 0 of element 2, then the status.
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.pop_int(), 0);
    EXPECT_EQ(m.pop_int(), 0);
    EXPECT_EQ(m.pop_int(), 7);
}

// Covers the three ways past the end: an integer gives status 1 without a message, a double gives
// status 1 with one, and a string is skipped.
TEST_F(memobj_module, stores_past_the_last_element)
{
    init(1);
    S8 obj = alloc(2, 1);
    // The 1 is on top and goes to element 0, the 2 to element 1, and the 3 finds no element.
    for (S8 v : {3, 2, 1}) {
        m.push_int(v);
        m.push_int(0);
    }
    EXPECT_EQ(save(3, 0, obj), 1);
    EXPECT_EQ(m.out, "");
    // Nothing is left, because the value that did not fit had been popped before the check.
    EXPECT_EQ(m.depth(), 0u);

    m.push_double(9.0);
    m.push_int(1);
    m.push_double(8.0);
    m.push_int(1);
    EXPECT_EQ(save(2, 1, obj), 1);
    // 8.0 fills element 1 and 9.0 is one too many. The number printed is the slot, not the
    // element.
    EXPECT_EQ(m.out, "save_obj_mem: error obj variable index overflow: 0\n");
    push_ref(1, 1, obj);
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.pop_int(), 0);
    EXPECT_EQ(m.pop_double(), 8.0);

    // A string beyond the end is dropped silently; a later pair is still popped.
    m.push_int(5);
    m.push_int(0);
    push_text(text_at, "gone");
    m.push_int(4);
    m.push_int(0);
    // The 4 replaces 8.0 in element 1, the string has no element 2 to go to, and the status 1
    // comes from the 5 after it.
    EXPECT_EQ(save(3, 1, obj), 1);
    EXPECT_EQ(m.out, "");

    push_ref(2, 0, obj);
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.pop_int(), 0);
    EXPECT_EQ(m.pop_int(), 4);
    EXPECT_EQ(m.pop_int(), 1);
    EXPECT_EQ(m.depth(), 0u);

    // Loading past the end reports the slot; the values before it stay pushed.
    push_ref(3, 1, obj);
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.out, "load_obj_mem: error obj variable index overflow: 0\n");
    // Element 1 was pushed before the load ran into the end, so the 4 lies under status 1.
    EXPECT_EQ(m.pop_int(), 1);
    EXPECT_EQ(m.pop_int(), 4);
    EXPECT_EQ(m.depth(), 0u);
}

// Follows texts through saving, replacing and releasing, in slot 1 so that a mix-up with slot 0
// would show.
TEST_F(memobj_module, string_elements_hold_copies_of_their_text)
{
    init(2);
    alloc(1, 1);
    S8 obj = alloc(4, 1);
    const std::string longest(512, 'x');
    push_text(text_at + 1000, longest + "y"); // too long: stored as empty text
    push_text(text_at + 100, longest);
    push_text(text_at, "");
    push_text(text_at + 50, "hello");
    // The last text pushed is element 0: "hello", then the empty text, then 512 characters, then
    // the one that is too long.
    EXPECT_EQ(save(4, 0, obj), 0);
    // Overwrites the source after the save; element 0 must still read "hello".
    m.put_string(text_at + 50, "changed");
    EXPECT_EQ(load_string(0, obj), "hello");
    // One byte is copied here, the closing zero, and it has to cut off the "hello" left at the
    // destination by the load before.
    EXPECT_EQ(load_string(1, obj), "");
    EXPECT_EQ(load_string(2, obj), longest);
    EXPECT_EQ(load_string(3, obj), "");

    // Strings push nothing on load; a type code outside 0 to 2 pops nothing
    // and leaves ind where it is.
    m.push_int(42);
    m.push_int(0);
    m.push_int(7);
    // Type 7 uses up the first of the two rounds, and the second stores 42 in element 1, where the
    // empty text was.
    EXPECT_EQ(save(2, 1, obj), 0);
    push_ref(3, 0, obj);
    ASSERT_TRUE(m.call("load_obj_mem"));
    EXPECT_EQ(m.pop_int(), 0);
    // Elements 0 and 2 are strings, so 42 is the single value of the three.
    EXPECT_EQ(m.pop_int(), 42);
    EXPECT_EQ(m.depth(), 0u);

    // Element 1 is an integer now; element 0 is still a string.
    EXPECT_FALSE(load_string(1, obj).has_value());
    EXPECT_EQ(m.out, "load_string_obj_mem: ERROR: variable type: 0 is not string: 2!\n");
    m.sp = m.sp_top;
    // Stores a string over a string, which releases the old text and keeps the new one.
    push_text(text_at, "again");
    EXPECT_EQ(save(1, 0, obj), 0);
    EXPECT_EQ(load_string(0, obj), "again");

    m.push_int(obj);
    ASSERT_TRUE(m.call("free_obj_mem"));
    // Slot 0 is still taken, so the released slot 1 comes back, and its element is an integer
    // again.
    EXPECT_EQ(alloc(1, 1), 1);
    EXPECT_FALSE(load_string(0, 1).has_value());
    EXPECT_EQ(m.out, "load_string_obj_mem: ERROR: variable type: 0 is not string: 2!\n");
}

// Tries the indexes just outside each end. The table has slots 0 and 1, and the object in slot 0
// has elements 0 and 1.
TEST_F(memobj_module, indexes_out_of_range_end_the_cpu)
{
    init(2);
    S8 obj = alloc(2, 1);
    struct row { const char *function; std::function<void()> push; std::string out; };
    // Copies ind and memind, because the function returned here runs after ref has ended and its
    // parameters are gone.
    auto ref = [&](S8 ind, S8 memind) { return [=, this] { push_ref(1, ind, memind); }; };
    auto string_ref = [&](S8 ind, S8 memind) {
        return [=, this] { m.push_int(ind); m.push_int(memind); m.push_int(dest_at); };
    };
    // Slot 1 is inside the table but free, so its count is 0 and the message is about ind, not
    // memind.
    for (const row &r : {
             row{"free_obj_mem", [&] { m.push_int(-1); }, "free_obj_mem: ERROR: object index out of range!\n"},
             row{"free_obj_mem", [&] { m.push_int(2); }, "free_obj_mem: ERROR: object index out of range!\n"},
             row{"save_obj_mem", ref(0, -1), "save_obj_mem: ERROR: memind index out of range!\n"},
             row{"save_obj_mem", ref(0, 2), "save_obj_mem: ERROR: memind index out of range!\n"},
             row{"save_obj_mem", ref(-1, obj), "save_obj_mem: ERROR: ind index out of range!\n"},
             row{"save_obj_mem", ref(2, obj), "save_obj_mem: ERROR: ind index out of range!\n"},
             row{"save_obj_mem", ref(0, 1), "save_obj_mem: ERROR: ind index out of range!\n"}, // free slot
             row{"load_obj_mem", ref(0, 2), "load_obj_mem: ERROR: memind index out of range!\n"},
             row{"load_obj_mem", ref(2, obj), "load_obj_mem: ERROR: ind index out of range!\n"},
             row{"load_string_obj_mem", string_ref(0, -1), "load_string_obj_mem: ERROR: memind index out of range!\n"},
             row{"load_string_obj_mem", string_ref(-1, obj), "load_string_obj_mem: ERROR: ind index out of range!\n"},
         }) {
        r.push();
        EXPECT_FALSE(m.call(r.function)) << r.function;
        EXPECT_EQ(m.out, r.out);
        m.sp = m.sp_top;
    }
}

TEST_F(memobj_module, table_life_cycle)
{
    m.push_int(-1);
    // A failed init_mem still drops the old table and leaves a size of 0, so the allocation that
    // follows finds no slot.
    ASSERT_TRUE(m.call("init_mem"));
    EXPECT_EQ(m.out, "init_mem: ERROR can't allocate -1 memory indexes!\n");
    EXPECT_EQ(m.pop_int(), 1);
    m.push_int(1);
    m.push_int(1);
    EXPECT_FALSE(m.call("alloc_obj_mem"));
    EXPECT_EQ(m.out, "alloc_obj_mem: no more memory slot free!\n");
    m.sp = m.sp_top;

    init(1);
    EXPECT_EQ(alloc(1, 1), 0);
    ASSERT_TRUE(m.call("free_mem"));
    // Unlike init_mem, free_mem pushes no status.
    EXPECT_EQ(m.depth(), 0u);
    // The size went back to 0 with the table, so even index 0 is refused.
    m.push_int(0);
    EXPECT_FALSE(m.call("free_obj_mem"));
    EXPECT_EQ(m.out, "free_obj_mem: ERROR: object index out of range!\n");
}

// Each row stops short of one argument or value. Comparing the whole output also shows that a
// refused pop prints one line and is not followed by an index message.
TEST_F(memobj_module, refused_pops_print_the_stack_line)
{
    init(1);
    S8 obj = alloc(2, 1);
    struct row { const char *function; std::function<void()> push; };
    for (const row &r : {
             row{"init_mem", [] {}},
             row{"alloc_obj_mem", [&] { m.push_int(1); }},
             row{"free_obj_mem", [&] { m.push_byte(0); }},
             row{"save_obj_mem", [&] { m.push_int(obj); }},
             row{"save_obj_mem", [&] { m.push_int(1); m.push_int(0); m.push_int(obj); }}, // no pair
             row{"save_obj_mem", [&] { m.push_int(0); push_ref(1, 0, obj); }},           // no value
             row{"save_obj_mem", [&] { m.push_int(1); push_ref(1, 0, obj); }},           // no double
             row{"save_obj_mem", [&] { m.push_int(2); push_ref(1, 0, obj); }},           // no offset
             row{"load_obj_mem", [&] { m.push_int(0); m.push_int(obj); }},
             row{"load_string_obj_mem", [&] { m.push_int(obj); m.push_int(dest_at); }},
         }) {
        r.push();
        EXPECT_FALSE(m.call(r.function)) << r.function;
        EXPECT_EQ(m.out, std::string(r.function) + ": ERROR: stack corrupt!\n");
        m.sp = m.sp_top;
    }
}

// Needs its own harness, as the fixture's stack is not this small.
TEST(memobj_module_push, loads_that_overflow_the_stack_end_the_cpu)
{
    module_harness m("w5memobj.so", 4096, 33); // room for 32 bytes
    m.push_int(1);
    ASSERT_TRUE(m.call("init_mem"));
    m.pop_int();
    m.push_int(1);
    m.push_int(4);
    ASSERT_TRUE(m.call("alloc_obj_mem"));
    const S8 obj = m.pop_int();
    struct row { S8 k; bool fits; };
    // Three values and the status take 4 x 8 = 32 bytes. Four values fill the stack by themselves,
    // and the push of the status is refused.
    for (const row &r : {row{3, true}, row{4, false}}) { // 3 or 4 values and the status in 32 bytes
        m.push_int(r.k);
        m.push_int(0);
        m.push_int(obj);
        EXPECT_EQ(m.call("load_obj_mem"), r.fits) << r.k;
        EXPECT_EQ(m.out, r.fits ? "" : "load_obj_mem: ERROR: stack corrupt!\n");
        m.sp = m.sp_top;
    }
}

// Bad offsets are reported in m.err, unlike the index messages, which go to m.out.
TEST_F(memobj_module, texts_outside_data_memory_end_the_cpu)
{
    init(1);
    S8 obj = alloc(1, 1);
    const S8 end = static_cast<S8>(m.data.size()) - 1; // above the stack
    m.data[end] = 'e';
    // In turn: a text whose closing zero would lie past the last byte, one that starts past it,
    // and one that starts before the first.
    for (S8 offset : {end, end + 1, S8{-5}}) {
        m.push_int(offset);
        m.push_int(2);
        push_ref(1, 0, obj);
        EXPECT_FALSE(m.call("save_obj_mem"));
        EXPECT_EQ(m.err.rfind("save_obj_mem: ERROR: data memory access out of range: ", 0), 0u) << m.err;
        m.sp = m.sp_top;
    }
    push_text(text_at, "hello");
    EXPECT_EQ(save(1, 0, obj), 0);
    m.push_int(0);
    m.push_int(obj);
    // Three bytes remain from here, but "hello" needs 6 with its zero.
    m.push_int(end - 2);
    EXPECT_FALSE(m.call("load_string_obj_mem"));
    EXPECT_EQ(m.err.rfind("load_string_obj_mem: ERROR: data memory access out of range: 6 bytes at offset ", 0), 0u)
        << m.err;
    // The last byte is unchanged, so the range was refused before anything was copied.
    EXPECT_EQ(m.data[end], 'e');
}

TEST(memobj_module_table, unloading_touches_only_the_slots_in_use)
{
    // 20 million slots are 480 MB of table, mapped as they are touched; the
    // release at unload must not bring them all in.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok;
        {
            // The inner block ends the harness, and with it the module's use, before _exit, which
            // runs no destructors.
            module_harness m("w5memobj.so");
            m.push_int(20000000);
            ok = m.call("init_mem") && m.pop_int() == 0;
            // One object marks one slot as touched, so the release at unload visits that one and
            // not 20 million.
            m.push_int(1);
            m.push_int(1);
            ok = ok && m.call("alloc_obj_mem") && m.pop_int() == 0;
        }
        // Reports through the exit code, as a gtest assertion in the child would not reach the
        // parent's results.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    struct rusage usage {};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // ru_maxrss counts kilobytes on Linux, so the limit is 200 MB, well under the 480 MB of a
    // fully touched table.
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kilobytes";
}

} // namespace
