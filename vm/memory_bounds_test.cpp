// The access check of w5vm-bounds, through programs: which accesses pass,
// the exact refusal messages, and that every data-access opcode checks its
// own base and offset before it touches memory.
#include "lib-func/data_info.h"
#include "format/opcodes.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"
#include "vm/load_object.h"
#include "vm/memory_bounds.h"
#include "vm/state.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Small programs are built in memory, run under w5vm-bounds, and judged by their printed text and
// exit status. The helpers here write out the three refusal texts, and read_program makes the
// shortest program that performs one checked access. Tables of cases feed these programs with a
// base, an offset and a layout of variables. Two later tests look at what a refusal or a permitted
// access leads to, and one compares the ordinary VM with the checking one. The last test works in
// this process instead, so it must reset the VM's global state before each layout.
const std::string prefix = "memory_bounds: FATAL ERROR: ";

// Covers two situations with one text: no variable holds start, or one does but start + offset
// falls outside it.
std::string not_found(S8 start, S8 offset)
{
    return prefix + "variable not found overflow address: " + std::to_string(start) + ", offset: " +
           std::to_string(offset) + "!\n";
}

// Expected whenever the sum is negative, even in a program without variables, so this test comes
// before the search for a variable.
std::string below_zero(S8 start, S8 offset)
{
    return prefix + "address: " + std::to_string(start) + ", offset: " + std::to_string(offset) + " below zero!\n";
}

// The unit names the element size of the variable that was hit, not that of the opcode. Quadwords
// and double floats share one wording, as both are 8 bytes wide.
std::string off_bound(const std::string &unit, S8 start, S8 offset)
{
    return prefix + "variable access not on " + unit + " bound, address: " + std::to_string(start) +
           ", offset: " + std::to_string(offset) + "!\n";
}

// The default -q keeps the VM's progress lines out of the output, so that tests can compare the
// whole text for equality.
run_result run_bounds(const object_builder &b, const std::vector<std::string> &args = {"-q"})
{
    return run_vm_named("w5vm-bounds", b.bytes(), args);
}

// Reads the byte or word at start + offset with pushb or pushw and prints it.
object_builder read_program(const std::function<void(object_builder &)> &variables, U1 op, S8 start, S8 offset)
{
    object_builder b;
    variables(b);
    set_int(b, 1, start);
    set_int(b, 2, offset);
    // Register 1 is the base, 2 the offset and 3 the destination. A refusal ends the run here, so
    // the print below adds nothing to the expected message.
    b.op(op, {1, 2, 3});
    print_int(b, 3);
    exit_with(b, 0);
    return b;
}

// One access and its outcome. The exit status is not stored, because the test derives it from the
// start of out.
struct access_case {
    const char *what;
    std::function<void(object_builder &)> variables;
    U1 op;
    S8 start, offset;
    std::string out;   // the value printed, or the refusal
};

// Variables lie back to back, so the 8 bytes are followed directly by words at 8 and 16, and data
// ends at 19. Each byte holds its own address, which makes a wrong read easy to recognise.
void bytes_then_words(object_builder &b)
{
    b.var(BYTE, {0, 1, 2, 3, 4, 5, 6, 7});   // 0 to 7
    b.var(WORD, {10, 11, 12, 13});           // 8 to 15
    b.var(WORD, {20, 21});                   // 16 to 19
}

void padding_then_ten_bytes(object_builder &b)
{
    // The entry and its 100 zero bytes are added by hand: info describes the variable, values
    // holds its contents. Both must agree, or the variables below would not start at 100 and 110.
    b.info.emplace_back(BYTE, 100);
    b.values.resize(100, 0);
    b.var(BYTE, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39});   // 100 to 109
    b.var(BYTE, {40});                                       // 110
}

TEST(MemoryBounds, AccessesInsideOneVariableAndRefusals)
{
    // Belonging to the same variable is what counts, not being readable: 100 + 10 = 110 holds the
    // byte 40, yet is refused. Alignment is taken from the offset alone, so base 9 with offset 2
    // passes and prints 0, the upper byte of the word 11 stored at 10. For 8 + INT64_MAX the
    // expected text is "not found"; a sum wrapped to 64 bits would be negative and give the other
    // message.
    const access_case cases[] = {
        {"last byte", padding_then_ten_bytes, OP_pushb, 100, 9, "39\n"},
        {"one past the end reaches the next variable", padding_then_ten_bytes, OP_pushb, 100, 10, not_found(100, 10)},
        {"below zero", padding_then_ten_bytes, OP_pushb, 100, -101, below_zero(100, -101)},
        {"offset 0 is always allowed", bytes_then_words, OP_pushw, 8, 0, "10\n"},
        {"aligned word", bytes_then_words, OP_pushw, 8, 2, "11\n"},
        {"last word", bytes_then_words, OP_pushw, 8, 6, "13\n"},
        {"misaligned word", bytes_then_words, OP_pushw, 8, 3, off_bound("word", 8, 3)},
        {"past the words into the next variable", bytes_then_words, OP_pushw, 8, 8, not_found(8, 8)},
        {"from the first variable into the second", bytes_then_words, OP_pushb, 0, 8, not_found(0, 8)},
        {"back from the second variable into the first", bytes_then_words, OP_pushb, 8, -1, not_found(8, -1)},
        {"back within a variable", bytes_then_words, OP_pushw, 12, -2, "11\n"},
        {"misaligned back within a variable", bytes_then_words, OP_pushw, 12, -1, off_bound("word", 12, -1)},
        {"the named address itself need not be aligned", bytes_then_words, OP_pushb, 9, 2, "0\n"},
        {"behind the last variable", bytes_then_words, OP_pushb, 20, 0, not_found(20, 0)},
        {"a sum that overflows", bytes_then_words, OP_pushb, 8, INT64_MAX, not_found(8, INT64_MAX)},
        {"a sum far below zero", bytes_then_words, OP_pushb, INT64_MIN, -1, below_zero(INT64_MIN, -1)},
        {"no variables at all", [](object_builder &) {}, OP_pushb, 0, 0, not_found(0, 0)},
        {"no variables, below zero", [](object_builder &) {}, OP_pushb, 0, -1, below_zero(0, -1)},
        {"a type without elements is never matched", [](object_builder &b) { b.info.emplace_back(7, 8); }, OP_pushb, 0,
         0, not_found(0, 0)},
        {"an unknown type before a variable takes no room",
         [](object_builder &b) {
             // Type 7 has no element size and no values are added for it, so the word variable
             // starts at 0. The word message for offset 1 proves that this variable was the one
             // found.
             b.info.emplace_back(7, 8);
             b.var(WORD, {5, 6});
         },
         OP_pushw, 0, 1, off_bound("word", 0, 1)},
        {"an empty variable is skipped",
         [](object_builder &b) {
             // The empty variable and the words both begin at 2. Were the empty byte variable
             // matched, offset 1 would not be a misalignment; the word message shows that the
             // search went on to the words.
             b.var(BYTE, {1, 2});
             b.var(BYTE, {});
             b.var(WORD, {7, 8});
         },
         OP_pushw, 2, 1, off_bound("word", 2, 1)},
    };
    for (const auto &c : cases) {
        run_result r = run_bounds(read_program(c.variables, c.op, c.start, c.offset));
        EXPECT_EQ(r.out, c.out) << c.what;
        // A refusal ends the run with 1; any other expected text belongs to a program that reached
        // its exit with 0.
        EXPECT_EQ(r.status, c.out.starts_with(prefix) ? 1 : 0) << c.what;
    }
}

// Reads with pushb throughout, so a refusal can come only from the element size of the variable,
// not from the width of the opcode.
TEST(MemoryBounds, AlignmentByElementType)
{
    struct align_case {
        U1 type;
        S8 misaligned;
        std::string unit;
    };
    // These offsets stay inside the variable and are multiples of half the element size: 2 for
    // width 4, 4 and 12 for width 8. A check with too small a width would let them pass.
    const align_case cases[] = {
        {DOUBLEWORD, 2, "double word"},
        {QUADWORD, 4, "quad word/double float"},
        {DOUBLEFLOAT, 12, "quad word/double float"},
    };
    for (const auto &c : cases) {
        auto variables = [&](object_builder &b) {
            // Eight bytes in front move the tested variable to 8, so base and offset differ from
            // each other and from zero.
            b.var(BYTE, {0, 0, 0, 0, 0, 0, 0, 0});
            b.var(c.type, {0x0102030405060708, 0x1112131415161718});   // 8 to 8 + 2 × element size - 1
        };
        S8 width = type_element_size(c.type);
        // One element further is the start of the second element, which must be allowed for the
        // refusal below to mean anything.
        run_result aligned = run_bounds(read_program(variables, OP_pushb, 8, width));
        EXPECT_EQ(aligned.status, 0) << aligned.out;
        run_result r = run_bounds(read_program(variables, OP_pushb, 8, c.misaligned));
        EXPECT_EQ(r.out, off_bound(c.unit, 8, c.misaligned)) << c.unit;
        EXPECT_EQ(r.status, 1);
    }
}

// Each data-access opcode passes its own base and offset, in that order, and
// works normally when the access is allowed.
TEST(MemoryBounds, EveryDataAccessOpcodeChecksItsBaseAndOffset)
{
    struct opcode_case {
        U1 op;
        U1 type;
    };
    // Pairs an opcode with the variable type of its own width, so that one element is the natural
    // step for the offset.
    const opcode_case cases[] = {
        {OP_pushb, BYTE},       {OP_pushw, WORD},        {OP_pushdw, DOUBLEWORD}, {OP_pushqw, QUADWORD},
        {OP_pushd, DOUBLEFLOAT}, {OP_pullb, BYTE},        {OP_pullw, WORD},        {OP_pulldw, DOUBLEWORD},
        {OP_pullqw, QUADWORD},  {OP_pulld, DOUBLEFLOAT}, {OP_loada, QUADWORD},    {OP_loadd, DOUBLEFLOAT},
    };
    for (const auto &c : cases) {
        const char *name = reinterpret_cast<const char *>(opcode[c.op].op);
        S8 width = type_element_size(c.type);
        // Relies on the pull opcodes being numbered without a gap from OP_pullb to OP_pulld.
        bool is_pull = c.op >= OP_pullb && c.op <= OP_pulld;
        bool is_double = c.type == DOUBLEFLOAT;
        // Writes (pull) or reads (push, load) the second element of a two-element variable at 8.
        auto program = [&](S8 offset) {
            object_builder b;
            b.var(BYTE, {0, 0, 0, 0, 0, 0, 0, 0});
            S8 v = is_double ? b.var_doubles({1.5, 2.5}) : b.var(c.type, {1, 2});
            // 9 differs from both stored elements, so reading it back proves that the pull wrote.
            set_int(b, 4, 9);
            if (is_double) b.op(OP_loadd, {v, 0, 4});   // regd[4] = 1.5
            // These two carry base and offset as operands in the instruction itself; the others
            // take them from registers 1 and 2.
            if (c.op == OP_loada || c.op == OP_loadd) {
                b.op(c.op, {v, offset, 3});
            } else {
                set_int(b, 1, v);
                set_int(b, 2, offset);
                // A pull names its source register first and then base and offset, while a push
                // names base and offset first and the destination last.
                if (is_pull) b.op(c.op, {4, 1, 2});
                else b.op(c.op, {1, 2, 3});
            }
            // Subtracting the distance between the two opcode groups turns a pull into the push of
            // the same width, which depends on both groups having the same order.
            if (is_pull) b.op(static_cast<U1>(c.op - (OP_pullb - OP_pushb)), {1, 2, 3});   // read it back
            if (is_double) {
                b.op(OP_intr0, {5, 3, 0, 0});
                b.op(OP_intr0, {7, 0, 0, 0});
            } else {
                print_int(b, 3);
            }
            exit_with(b, 0);
            return b;
        };
        run_result allowed = run_bounds(program(width));
        EXPECT_EQ(allowed.status, 0) << name << allowed.out;
        std::string value = is_double ? (is_pull ? "1.5000000000\n" : "2.5000000000\n") : (is_pull ? "9\n" : "2\n");
        EXPECT_EQ(allowed.out, value) << name;

        // For widths above 1 this lies inside the second element: width 4 gives offset 5 and
        // address 13, within 8 to 15. For bytes there is no misalignment, and offset 2 is already
        // behind the variable.
        run_result misaligned = run_bounds(program(width + 1));
        std::string unit = width == 8 ? "quad word/double float" : width == 4 ? "double word" : "word";
        std::string expected = width == 1 ? not_found(8, 2) : off_bound(unit, 8, width + 1);
        EXPECT_EQ(misaligned.out, expected) << name;
        EXPECT_EQ(misaligned.status, 1) << name;

        // Twice the width is aligned and is the first address behind the two elements, so only the
        // range can refuse it.
        run_result beyond = run_bounds(program(2 * width));
        EXPECT_EQ(beyond.out, not_found(8, 2 * width)) << name;
    }
}

// A refused pull writes nothing: CPU 1 tries a misaligned word write and
// ends; CPU 0 joins it and finds both words as they were.
TEST(MemoryBounds, RefusedPullLeavesMemoryAndEndsOnlyItsCpu)
{
    object_builder b;
    S8 words = b.var(WORD, {0x1111, 0x2222});
    // The address of CPU 1's code is not known yet; operand 0 is a placeholder that the patch
    // below fills in.
    S8 start_cpu1 = b.op(OP_loadl, {0, 7});
    b.op(OP_intr1, {0, 7, 0, 0});
    b.op(OP_intr1, {1, 0, 0, 0});
    // These reads follow the join, so they see memory after CPU 1 has ended.
    for (S8 offset : {0, 2}) {
        set_int(b, 1, words);
        set_int(b, 2, offset);
        b.op(OP_pushw, {1, 2, 3});
        print_int(b, 3);
    }
    exit_with(b, 0);
    S8 cpu1 = b.here();
    b.patch(start_cpu1, 0, cpu1);
    // Storing -1 would set all bits of the bytes it touched, so even a partial write would change
    // the printed 4369 or 8738.
    set_int(b, 4, -1);
    set_int(b, 1, words);
    set_int(b, 2, 1);
    b.op(OP_pullw, {4, 1, 2});
    b.op(OP_intr1, {255, 4, 0, 0});

    run_result r = run_bounds(b);
    // CPU 1's refusal may come before or after CPU 0's join line, but before the join returns.
    EXPECT_TRUE(r.out.starts_with("current CPU: 0, starts new CPU: 1\n")) << r.out;
    EXPECT_NE(r.out.find("JOINING THREADS...\n"), std::string::npos) << r.out;
    size_t refusal = r.out.find(off_bound("word", 0, 1));
    // A missing refusal gives npos, which is not less than any position, so this also fails when
    // the message is absent.
    EXPECT_LT(refusal, r.out.find("\n4369\n8738\n")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n4369\n8738\n")) << r.out;
    // The refusal ended CPU 1 fatally: the run is a failure although CPU 0 ends with 0.
    EXPECT_EQ(r.status, 1);
}

// The check looks at the first byte only; the access must still lie inside
// data memory, here a quadword read at a one-byte variable followed by a
// one-byte stack.
TEST(MemoryBounds, AllowedAccessStillStaysInsideDataMemory)
{
    // Address 0 with offset 0 passes the bounds check, but a quadword needs 8 bytes and data
    // memory has 2 here.
    object_builder b;
    S8 v = b.var(BYTE, {5});
    b.op(OP_loada, {v, 0, 3});
    exit_with(b, 0);
    run_result r = run_bounds(b, {"-q", "-C", "1", "-S", "1"});
    EXPECT_EQ(r.out, "max_cpu: cores set to: 1\nstack_size: stack size set to 1\n"
                     "FATAL ERROR: loada: address 0 outside of data memory!\n");
    EXPECT_EQ(r.status, 1);
}

// An assembled loop that writes one byte too many: the ordinary VM overwrites
// the next variable, the bounds-checking VM stops at the fifth write.
TEST(MemoryBounds, AssembledLoopStopsAtTheWriteBehindItsArray)
{
    // The data puts buf at 8 to 11 and next, holding 7, at 12. The loop counts register 2 from 0
    // up to the 5 in register 3 and stores each count at buf plus that count, so the fifth store
    // goes to 8 + 4 = 12. The digit is printed before the store.
    const std::string source = ".data\n"
                               "Q, 1, zero\n"
                               "@, 0, 0\n"
                               "B, 4, buf\n"
                               "@, 8, 0\n"
                               "B, 1, next\n"
                               "@, 12, 7\n"
                               ".dend\n"
                               ".code\n"
                               "load, buf, 0, 1\n"
                               "load, zero, 5, 3\n"
                               ":fill\n"
                               "intr0, 4, 2, 0, 0\n"
                               "pullb, 2, 1, 2\n"
                               "inclsijmpi, 2, 3, :fill\n"
                               "load, next, 0, 4\n"
                               "pushb, 4, 0, 5\n"
                               "intr0, 7, 0, 0, 0\n"
                               "intr0, 4, 5, 0, 0\n"
                               "intr0, 255, 0, 0, 0\n"
                               ".cend\n";
    temp_dir ordinary_dir, bounds_dir;
    run_result ordinary = assemble_and_run(ordinary_dir, source);
    // The final 4 is next, whose 7 was overwritten by the fifth store.
    EXPECT_EQ(ordinary.out, "01234\n4");
    EXPECT_EQ(ordinary.status, 0);
    run_result bounds = assemble_and_run(bounds_dir, source, {"-q"}, {}, "w5vm-bounds");
    // The digit 4 still appears because its print precedes the refused store.
    EXPECT_EQ(bounds.out, "01234" + not_found(8, 4));
    EXPECT_EQ(bounds.status, 1);
}

// The search of memory_bounds against the plain linear search over the table
// the loader filled: the first entry of a type 8 to 12 that holds both start
// and start + offset. Run in this process on layouts with empty variables,
// odd sizes and unknown types.
std::string linear_search_answer(S8 start, S8 offset)
{
    // Added in 128 bits, since the sum of two 64-bit values may not fit in 64.
    __int128 address = static_cast<__int128>(start) + offset;
    if (address < 0) return below_zero(start, offset);
    for (S8 i = 0; i <= data_info_ind; i++) {
        const struct data_info &v = data_info[i];
        if (v.type < BYTE || v.type > DOUBLEFLOAT) continue;
        // The first match in table order decides. An entry whose end lies before its offset cannot
        // satisfy these conditions.
        if (v.offset <= start && v.offset <= address && v.end >= address && v.end >= start) {
            S8 width = type_element_size(v.type);
            // The remainder of a negative offset is zero or negative, so comparing with zero works
            // backwards too: -2 % 2 is 0, -1 % 2 is -1.
            if (offset % width == 0) return "";
            return off_bound(width == 2 ? "word" : width == 4 ? "double word" : "quad word/double float", start, offset);
        }
    }
    return not_found(start, offset);
}

// Replaces the program of the previous layout. Buffers are freed and the table emptied first, so
// nothing of an earlier layout can answer for this one. A failed ASSERT leaves just this function,
// not the calling test.
void load_in_process(const object_builder &b)
{
    temp_dir dir;
    dir.write("prog.w5obj", b.bytes());
    std::memset(data_info, 0, sizeof data_info);
    data_info_ind = -1;
    std::free(code);
    std::free(code_starts);
    std::free(data);
    code = code_starts = data = nullptr;
    stack_size = 16;
    max_cpu = 1;
    ASSERT_EQ(load_object(dir.file("prog").c_str()), 0);
    // Has to follow the load, which fills the table that is indexed.
    index_variables();
}

TEST(MemoryBounds, SearchGivesTheLinearSearchAnswer)
{
    using layout = std::vector<std::pair<U1, S8>>;   // type and size in bytes
    const layout layouts[] = {
        {{BYTE, 10}, {WORD, 8}, {DOUBLEWORD, 12}, {QUADWORD, 16}, {DOUBLEFLOAT, 8}},
        {{7, 8}, {BYTE, 0}, {WORD, 3}, {BYTE, 5}, {13, 4}, {QUADWORD, 0}, {DOUBLEWORD, 9}, {0, 2}, {BYTE, 1}},
        {{QUADWORD, 7}, {WORD, 0}, {WORD, 2}, {DOUBLEFLOAT, 16}, {255, 0}},
        {{7, 16}},
        {},
    };
    for (const layout &l : layouts) {
        object_builder b;
        for (auto [type, size] : l) {
            S8 width = type_element_size(type);
            b.info.emplace_back(type, size);
            // Contents get whole elements only, while info keeps the odd size: a word variable of
            // 3 bytes adds 3 / 2 * 2 = 2 bytes. The test for zero width avoids a division by zero
            // for unknown types.
            if (width != 0) b.values.resize(b.values.size() + static_cast<size_t>(size / width * width), 0x5A);
        }
        b.op(OP_rts);
        load_in_process(b);
        std::string expected;
        // Starts after the load, so that anything printed while loading stays out of the
        // comparison.
        testing::internal::CaptureStdout();
        // The first layout fills 54 bytes, so these starts reach from below zero to behind the
        // last variable.
        for (S8 start = -2; start <= 60; start++) {
            for (S8 offset = -20; offset <= 20; offset++) {
                std::string answer = linear_search_answer(start, offset);
                expected += answer;
                EXPECT_EQ(memory_bounds(start, offset), answer.empty() ? 0 : 1) << start << " " << offset;
            }
        }
        // Pushes buffered text out before the capture is read; otherwise the last messages could
        // be missing.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "layout of " << l.size() << " variables";
    }
}

} // namespace
