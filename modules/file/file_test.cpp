/*
 * Calls the file module's functions one at a time through a harness, without an assembled program.
 * A test makes a handle table, pushes the arguments so that the one popped first is pushed last,
 * makes the call and pops the results. It then compares result codes, printed text, data memory
 * and the files left in a sandbox below a temporary HOME. The table belongs to the module and not
 * to a call, so handles stay open from one call to the next, and file_open has none to give before
 * file_init_state has run.
 */
#include "tests/support/module_harness.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <optional>

namespace {

constexpr S8 name_at = 0;      // file names in data memory
// The longest name used has 256 characters and a terminator, so a name at offset 0 does not reach
// the buffers.
constexpr S8 buffer_at = 1024; // line buffers and arrays

// Points HOME at a fresh temporary directory holding the sandbox directory
// "w5vm" for as long as it lives.
struct temp_home {
    temp_dir home;
    std::optional<std::string> old_home;

    temp_home()
    {
        // The value is copied before setenv runs, since the pointer from getenv may not survive
        // the change.
        if (const char *h = std::getenv("HOME")) old_home = h;
        setenv("HOME", home.path.c_str(), 1);
        // Writing a file creates w5vm along with it; file_open fails when that directory does not
        // exist.
        home.write("w5vm/.keep", "");
    }
    ~temp_home()
    {
        // A HOME that was not set is removed again, because an empty one is a different case for
        // the module. With two of these objects nested, the inner one brings back the outer one's
        // directory.
        if (old_home) setenv("HOME", old_home->c_str(), 1);
        else unsetenv("HOME");
    }
};

// The sandbox is declared before the harness, so HOME is in place before the library is loaded and
// is restored only after the harness is gone.
struct file_module : testing::Test {
    temp_home sandbox;
    temp_dir &home = sandbox.home;
    module_harness m{"w5file.so"};

    void init(S8 n)
    {
        m.push_int(n);
        ASSERT_TRUE(m.call("file_init_state"));
        ASSERT_EQ(m.pop_int(), 0);
    }
    // The handle pushed by file_open, or nullopt when it returned null.
    std::optional<S8> open(const std::string &name, U1 mode)
    {
        m.put_string(name_at, name);
        // file_open pops the name offset first and the mode byte second, hence the mode goes on
        // the stack first.
        m.push_byte(mode);
        m.push_int(name_at);
        // A null return ends the program and leaves no result to pop. An open that merely fails
        // still pushes -1, which is returned like a handle.
        if (!m.call("file_open")) return std::nullopt;
        return m.pop_int();
    }
    S8 open_ok(const std::string &name, U1 mode)
    {
        std::optional<S8> h = open(name, mode);
        EXPECT_TRUE(h.has_value()) << m.out;
        // The -1 for a missing value looks like a failed open, but the expectation above has
        // marked the test as failed by then.
        return h.value_or(-1);
    }
    void close(S8 handle)
    {
        m.push_int(handle);
        // A successful close pushes nothing, so there is no code to pop.
        ASSERT_TRUE(m.call("file_close")) << m.out;
    }
    // Calls a function that pushes one result code and returns it.
    S8 call_code(const std::string &function)
    {
        EXPECT_TRUE(m.call(function)) << m.out;
        return m.pop_int();
    }
    std::string sandbox_file(const std::string &name) const { return home.read("w5vm/" + name); }
    void put_sandbox_file(const std::string &name, const std::string &content) const
    {
        home.write("w5vm/" + name, content);
    }
};

TEST_F(file_module, opens_names_below_the_sandbox_root)
{
    init(4);
    struct row { std::string name, stored_as; };
    // The leading slash of the last name is skipped, so that name too is taken from the sandbox
    // directory and not from the root of the file system.
    for (const row &r : {row{"data.bin", "data.bin"}, row{"sub/x", "sub/x"}, row{"/lead", "lead"}}) {
        home.write("w5vm/sub/.keep", "");
        S8 h = open_ok(r.name, 2);
        ASSERT_GE(h, 0) << r.name;
        m.push_int(h);
        m.put_string(name_at, r.name);
        m.push_int(name_at);
        EXPECT_EQ(call_code("file_put_string"), 0);
        close(h);
        // The text written is the name itself, which ties the file found to the row that made it.
        EXPECT_EQ(sandbox_file(r.stored_as), r.name);
    }
}

TEST_F(file_module, refuses_names_that_could_leave_the_sandbox)
{
    init(2);
    const std::string root = home.path + "/w5vm/";
    struct row { std::string name, out; };
    // One character more than file_name_max, so file_open refuses this name before a path is
    // built.
    const std::string long_name(256, 'n');
    // Short enough by itself, but one too long behind the root: with a root of 30 characters it
    // has 226, which makes a path of 256. Dropping one character gives exactly 255.
    const std::string fits_alone(255 - root.size() + 1, 'f');
    for (const row &r : {
             row{"../x", "ERROR: get_sandbox_filename: file name: '" + root + "../x' illegal!\n"
                         "ERROR: file_open: illegal filename: ../x\n"},
             row{"a..b", "ERROR: get_sandbox_filename: file name: '" + root + "a..b' illegal!\n"
                         "ERROR: file_open: illegal filename: a..b\n"},
             row{long_name, "ERROR: file_open: file name: '" + long_name + "' too long!\n"},
             row{fits_alone, "ERROR: get_sandbox_filename: file name: '" + fits_alone + "' too long!\n"
                             "ERROR: file_open: illegal filename: " + fits_alone + "\n"},
         }) {
        EXPECT_FALSE(open(r.name, 2).has_value()) << r.name;
        EXPECT_EQ(m.out, r.out);
    }
    // "../x" would have landed in the home directory, one level above w5vm.
    EXPECT_FALSE(home.exists("x"));
    // The longest name that fits is accepted.
    EXPECT_EQ(open_ok(fits_alone.substr(1), 2), 0);
}

TEST_F(file_module, refuses_every_name_without_a_usable_home)
{
    init(1);
    // Without HOME the path builder fails silently, so the line from file_open stands alone.
    unsetenv("HOME");
    EXPECT_FALSE(open("data.bin", 2).has_value());
    EXPECT_EQ(m.out, "ERROR: file_open: illegal filename: data.bin\n");

    // The slash and 250 letters make 251 characters, and "/w5vm/" adds 6: the root alone exceeds
    // 255 before the name counts.
    const std::string long_home = "/" + std::string(250, 'h');
    setenv("HOME", long_home.c_str(), 1);
    EXPECT_FALSE(open("d", 2).has_value());
    EXPECT_EQ(m.out, "ERROR: get_sandbox_filename: file root: '/w5vm/' too long!\n"
                     "ERROR: file_open: illegal filename: d\n");
}

TEST_F(file_module, hands_out_the_lowest_free_handle)
{
    put_sandbox_file("a", "a");
    init(2);
    // A failed open does not claim its entry, so the next open still gets handle 0.
    EXPECT_EQ(open_ok("missing", 1), -1);
    EXPECT_EQ(open_ok("a", 1), 0);
    EXPECT_EQ(open_ok("a", 1), 1);
    // Both entries are taken, and the search for a free one ends with -1 before the name is read.
    EXPECT_EQ(open_ok("a", 1), -1);
    close(0);
    EXPECT_EQ(open_ok("a", 1), 0);
    EXPECT_EQ(open_ok("missing", 3), -1);

    // A new table replaces the old one with all handles free.
    init(1);
    EXPECT_EQ(open_ok("a", 1), 0);
}

TEST_F(file_module, modes_create_truncate_and_append)
{
    init(1);
    S8 h = open_ok("f", 2);
    m.push_int(h);
    m.push_byte('a');
    EXPECT_EQ(call_code("file_putc"), 0);
    close(h);
    // Mode 5 keeps the content and writes at its end, which gives "ab".
    h = open_ok("f", 5);
    m.push_int(h);
    m.push_byte('b');
    EXPECT_EQ(call_code("file_putc"), 0);
    close(h);
    EXPECT_EQ(sandbox_file("f"), "ab");

    // Mode 3 keeps the content as well but starts at position 0, so X replaces the a and the b
    // stays.
    h = open_ok("f", 3);
    m.push_int(h);
    m.push_byte('X');
    EXPECT_EQ(call_code("file_putc"), 0);
    close(h);
    EXPECT_EQ(sandbox_file("f"), "Xb");

    // Mode 4 empties the file at the open itself, without a write.
    h = open_ok("f", 4);
    close(h);
    EXPECT_EQ(sandbox_file("f"), "");

    // The one handle has to be free here: with a full table file_open would push -1 before it
    // looks at the mode. A refused mode leaves the entry free for the next round.
    for (U1 mode : {0, 6, 255}) {
        EXPECT_FALSE(open("f", mode).has_value());
        EXPECT_EQ(m.out, "ERROR: file_open: unknown file mode! " + std::to_string(mode) + "\n");
    }
}

TEST_F(file_module, writes_values_in_native_byte_order)
{
    init(1);
    struct row { const char *function; std::function<void()> push_value; std::string bytes; };
    for (const row &r : {
             // The integers are cut to their low bytes: 0x12345 keeps 0x2345 and 0x1234567890
             // keeps 0x34567890, each stored low byte first. The strings get an explicit length
             // because the double 1.0 begins with zero bytes, which would end a plain C string.
             row{"file_put_int16", [&] { m.push_int(0x12345); }, std::string("\x45\x23", 2)},
             row{"file_put_int32", [&] { m.push_int(0x1234567890LL); }, std::string("\x90\x78\x56\x34", 4)},
             row{"file_put_int64", [&] { m.push_int(-2); }, std::string("\xfe\xff\xff\xff\xff\xff\xff\xff", 8)},
             row{"file_put_double", [&] { m.push_double(1.0); }, std::string("\0\0\0\0\0\0\xf0\x3f", 8)},
         }) {
        S8 h = open_ok("v", 2);
        m.push_int(h);
        // The value is pushed by a function because it must lie above the handle, which is known
        // only after the open.
        r.push_value();
        EXPECT_EQ(call_code(r.function), 0) << r.function;
        // The value, the handle and the code have all left the stack, so the function pushed
        // nothing besides its code.
        EXPECT_EQ(m.depth(), 0u);
        close(h);
        EXPECT_EQ(sandbox_file("v"), r.bytes) << r.function;
    }
}

TEST_F(file_module, reads_values_sign_extended_and_zero_at_end)
{
    init(1);
    struct row { const char *function; std::string bytes; S8 value; };
    for (const row &r : {
             // Set top bits must come back as a negative number, so ff ff reads as -1 and not as
             // 65535. In the last row three bytes cannot fill a 32-bit value: the read counts as
             // failed and pushes 0, not the part that arrived.
             row{"file_get_int16", "\xff\xff", -1},
             row{"file_get_int16", "\x45\x23", 0x2345},
             row{"file_get_int32", "\xfe\xff\xff\xff", -2},
             row{"file_get_int64", "\x01\x02\x03\x04\x05\x06\x07\x08", 0x0807060504030201LL},
             row{"file_get_int32", "\x01\x02\x03", 0}, // short read
         }) {
        put_sandbox_file("v", r.bytes);
        S8 h = open_ok("v", 1);
        m.push_int(h);
        ASSERT_TRUE(m.call(r.function)) << m.out;
        // The short row is the one that expects the value 0, so a value other than 0 stands for a
        // complete read.
        const bool complete = r.bytes.size() >= 2 && r.value != 0;
        // The code lies above the value, since it is pushed last.
        EXPECT_EQ(m.pop_int(), complete ? 0 : -3) << r.function;
        EXPECT_EQ(m.pop_int(), r.value) << r.function;
        // The file is used up: the next read fails with value 0.
        m.push_int(h);
        ASSERT_TRUE(m.call(r.function));
        EXPECT_EQ(m.pop_int(), -3);
        EXPECT_EQ(m.pop_int(), 0);
        close(h);
    }

    // -2.5 is 0xC004000000000000, here with its low byte first.
    put_sandbox_file("d", std::string("\0\0\0\0\0\0\x04\xc0", 8));
    S8 h = open_ok("d", 1);
    // The first read uses up the eight bytes, so the second meets the end of the file and delivers
    // 0.0 with -3.
    for (auto [code, value] : {std::pair{0, -2.5}, std::pair{-3, 0.0}}) {
        m.push_int(h);
        ASSERT_TRUE(m.call("file_get_double"));
        EXPECT_EQ(m.pop_int(), code);
        EXPECT_EQ(m.pop_double(), value);
    }
}

TEST_F(file_module, single_bytes_round_trip_as_unsigned)
{
    put_sandbox_file("c", "A\xff");
    init(1);
    S8 h = open_ok("c", 1);
    // The byte 0xff must arrive as 255: as -1 it could be taken for the end of the file, which has
    // its own code, -6, with the value 0.
    for (auto [code, c] : {std::pair{0, 65}, std::pair{0, 255}, std::pair{-6, 0}}) {
        m.push_int(h);
        ASSERT_TRUE(m.call("file_getc"));
        EXPECT_EQ(m.pop_int(), code);
        EXPECT_EQ(m.pop_int(), c);
    }
    close(h);

    h = open_ok("c", 2);
    // A zero byte, a byte with its top bit set and a line feed must all reach the file unchanged.
    for (U1 c : {0x00, 0x80, 0x0a}) {
        m.push_int(h);
        m.push_byte(c);
        EXPECT_EQ(call_code("file_putc"), 0);
    }
    close(h);
    EXPECT_EQ(sandbox_file("c"), std::string("\x00\x80\x0a", 3));
}

TEST_F(file_module, lines_lose_their_line_end)
{
    put_sandbox_file("t", "hello\nworld\r\nx\rlast");
    init(1);
    S8 h = open_ok("t", 1);
    // file_get_string removes only a '\n' itself, so the "\r\n" and the lone '\r' are dealt with
    // by the line reader. The last line has no line end and still counts as a line.
    for (const char *line : {"hello", "world", "x", "last"}) {
        m.push_int(h);
        m.push_int(buffer_at);
        m.push_int(10);
        EXPECT_EQ(call_code("file_get_string"), 0);
        EXPECT_EQ(m.string_at(buffer_at), line);
    }
    m.push_int(h);
    m.push_int(buffer_at);
    m.push_int(10);
    // Nothing is left to read, which is told apart from an empty line by -3.
    EXPECT_EQ(call_code("file_get_string"), -3);
    close(h);

    // A line longer than size - 2 characters comes in pieces; nothing is
    // written past the buffer.
    put_sandbox_file("t", "abcdef\n");
    h = open_ok("t", 1);
    // The marks make a byte stored beyond the buffer visible.
    std::memset(m.data.data() + buffer_at, '#', 8);
    // Size 5 leaves room for three characters per call. After "abc" and "def" only the line end
    // remains, and it becomes an empty string with code 0.
    for (const char *piece : {"abc", "def", ""}) {
        m.push_int(h);
        m.push_int(buffer_at);
        m.push_int(5);
        EXPECT_EQ(call_code("file_get_string"), 0);
        EXPECT_EQ(m.string_at(buffer_at), piece);
        // The buffer covers offsets 0 to 4, so this is the first byte outside it.
        EXPECT_EQ(m.data[buffer_at + 5], '#');
    }
    close(h);

    h = open_ok("s", 2);
    m.put_string(buffer_at, "one line\n");
    m.push_int(h);
    m.push_int(buffer_at);
    EXPECT_EQ(call_code("file_put_string"), 0);
    // An empty string writes no bytes and still succeeds, since zero written equals zero wanted.
    m.put_string(buffer_at, "");
    m.push_int(h);
    m.push_int(buffer_at);
    EXPECT_EQ(call_code("file_put_string"), 0);
    close(h);
    EXPECT_EQ(sandbox_file("s"), "one line\n");
}

TEST_F(file_module, arrays_move_count_elements_from_index)
{
    std::string bytes;
    // The byte at offset k holds k + 1, so a value shows where it came from.
    for (int i = 0; i < 32; i++) bytes += static_cast<char>(i + 1);
    put_sandbox_file("arr", bytes);
    init(1);
    auto transfer = [&](const char *function, S8 h, S8 index, S8 count, S8 type) {
        m.push_int(h);
        m.push_int(buffer_at);
        m.push_int(index);
        m.push_int(count);
        m.push_int(type);
        return call_code(function);
    };
    S8 h = open_ok("arr", 1);
    // Type 11 has elements of 8 bytes: index 2 starts at byte 16, and 3 elements fill bytes 16 to
    // 39 with the values 1 to 24. Everything around them stays 0.
    EXPECT_EQ(transfer("file_read_array", h, 2, 3, 11), 0);
    for (int i = 0; i < 48; i++)
        EXPECT_EQ(m.data[buffer_at + i], i >= 16 && i < 40 ? i - 15 : 0) << i;
    // The elements of type 10 have 4 bytes. The call fails, yet the two that were left in the file
    // are stored, as the next two checks show.
    EXPECT_EQ(transfer("file_read_array", h, 0, 3, 10), -3); // 8 bytes left: 2 of 3 elements
    EXPECT_EQ(m.data[buffer_at], 25);
    EXPECT_EQ(m.data[buffer_at + 7], 32);
    EXPECT_EQ(transfer("file_read_array", h, 0, 1, 8), -3);
    close(h);

    struct row { S8 index, count, type, code; std::string written; };
    // The start is index times element size: index 1 of type 9 begins at byte 2, which holds 3,
    // and index 3 of type 12 at byte 24, which holds 25. An unknown type reports 0 like a success,
    // so only the empty file shows that nothing moved. INT64_MAX times 8 overflows and is refused
    // like a negative count.
    for (const row &r : {
             row{1, 2, 9, 0, std::string("\x03\x04\x05\x06", 4)},
             row{4, 1, 10, 0, std::string("\x11\x12\x13\x14", 4)},
             row{3, 1, 12, 0, std::string("\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20", 8)},
             row{0, 0, 8, 0, ""},
             row{0, 4, 7, 0, ""},   // unknown type: nothing moves
             row{0, 4, 13, 0, ""},
             row{0, -1, 8, -4, ""}, // no run of elements
             row{INT64_MAX, 1, 11, -4, ""},
         }) {
        std::memcpy(m.data.data() + buffer_at, bytes.data(), bytes.size());
        // Mode 2 empties the file again, so a row that writes nothing must leave it empty.
        h = open_ok("out", 2);
        EXPECT_EQ(transfer("file_write_array", h, r.index, r.count, r.type), r.code) << r.type;
        close(h);
        EXPECT_EQ(sandbox_file("out"), r.written) << r.type;
    }
    h = open_ok("arr", 1);
    // The memory still holds the bytes of the last row; zeros make a stray store visible.
    std::memset(m.data.data() + buffer_at, 0, 64);
    EXPECT_EQ(transfer("file_read_array", h, 0, -1, 8), -3);
    EXPECT_EQ(transfer("file_read_array", h, 0, 2, 0), 0);
    EXPECT_EQ(m.data[buffer_at], 0);
}

TEST_F(file_module, seek_moves_the_position_or_reports_failure)
{
    put_sandbox_file("s", "abcdef");
    init(1);
    S8 h = open_ok("s", 1);
    struct row { S8 offset, whence, code; int next; };
    // The rows share one stream and depend on their order. Reading c leaves position 3, one
    // further is e at 4, and one before the end is f at 5. The next row asks for a position before
    // the start, and the last two have a whence outside 0 to 2, refused without a seek.
    for (const row &r : {row{2, 0, 0, 'c'}, row{1, 1, 0, 'e'}, row{-1, 2, 0, 'f'}, row{-1, 0, -7, 0},
                         row{0, 3, -7, 0}, row{0, -1, -7, 0}}) {
        m.push_int(h);
        m.push_int(r.offset);
        m.push_int(r.whence);
        EXPECT_EQ(call_code("file_seek"), r.code) << r.offset << " " << r.whence;
        // A refused seek has no byte to expect.
        if (r.code != 0) continue;
        m.push_int(h);
        ASSERT_TRUE(m.call("file_getc"));
        EXPECT_EQ(m.pop_int(), 0);
        EXPECT_EQ(m.pop_int(), r.next);
    }
}

// Pushes the inputs that precede the handle-taking function's work, handle first.
struct handle_call { const char *function; std::function<void(module_harness &, S8)> push; };

// The arguments besides the handle are usable, so the handle is the one thing left to refuse. It
// is pushed first because these functions pop it last.
std::vector<handle_call> handle_calls()
{
    auto handle_only = [](module_harness &m, S8 h) { m.push_int(h); };
    auto handle_int = [](module_harness &m, S8 h) { m.push_int(h); m.push_int(1); };
    auto handle_offset = [](module_harness &m, S8 h) { m.push_int(h); m.push_int(buffer_at); };
    auto handle_array = [](module_harness &m, S8 h) {
        m.push_int(h); m.push_int(buffer_at); m.push_int(0); m.push_int(1); m.push_int(8);
    };
    return {
        {"file_close", handle_only},
        {"file_seek", [](module_harness &m, S8 h) { m.push_int(h); m.push_int(0); m.push_int(0); }},
        {"file_put_int16", handle_int},
        {"file_put_int32", handle_int},
        {"file_put_int64", handle_int},
        {"file_put_double", [](module_harness &m, S8 h) { m.push_int(h); m.push_double(1.0); }},
        {"file_get_int16", handle_only},
        {"file_get_int32", handle_only},
        {"file_get_int64", handle_only},
        {"file_get_double", handle_only},
        {"file_putc", [](module_harness &m, S8 h) { m.push_int(h); m.push_byte('x'); }},
        {"file_getc", handle_only},
        {"file_put_string", handle_offset},
        {"file_get_string", [](module_harness &m, S8 h) { m.push_int(h); m.push_int(buffer_at); m.push_int(10); }},
        {"file_read_array", handle_array},
        {"file_write_array", handle_array},
    };
}

TEST_F(file_module, unusable_handles_end_the_cpu)
{
    init(2);
    for (const handle_call &c : handle_calls()) {
        const std::string f = c.function;
        // The table has the handles 0 and 1, so these are the nearest values outside it on either
        // side.
        for (S8 h : {S8{-1}, S8{2}}) {
            c.push(m, h);
            EXPECT_FALSE(m.call(f));
            EXPECT_EQ(m.out, "ERROR: " + f + ": handle out of range!\n");
            m.sp = m.sp_top;
        }
        // Handle 1 is in range but free, which leads to the other message.
        c.push(m, 1);
        EXPECT_FALSE(m.call(f));
        EXPECT_EQ(m.out, "ERROR: " + f + ": handle not open!\n");
        // The call below needs a truly empty stack, which the module recognises by sp being equal
        // to sp_top.
        m.sp = m.sp_top;

        EXPECT_FALSE(m.call(f));
        EXPECT_EQ(m.out, "FATAL ERROR: " + f + ": stack pointer can't pop empty stack!\n");
    }

    // Without a table every handle is out of range.
    ASSERT_TRUE(m.call("free_mem"));
    m.push_int(0);
    EXPECT_FALSE(m.call("file_close"));
    EXPECT_EQ(m.out, "ERROR: file_close: handle out of range!\n");
    m.sp = m.sp_top;
    // With no entries the search ends at once and file_open reports -1 as for a full table.
    EXPECT_EQ(open_ok("x", 2), -1);

    m.push_int(-1);
    ASSERT_TRUE(m.call("file_init_state"));
    EXPECT_EQ(m.out, "file_init_state: ERROR can't allocate -1 memory indexes!\n");
    // The failure comes back as status 1 from a call that succeeded, so the program could go on,
    // but without a table.
    EXPECT_EQ(m.pop_int(), 1);
    EXPECT_EQ(open_ok("x", 2), -1);
}

TEST_F(file_module, refused_pops_print_the_function_form)
{
    init(1);
    struct row { const char *function; std::function<void()> push; std::string out; };
    // One byte makes the stack non-empty, which gets past the check at entry, yet is too short for
    // an integer.
    auto one_byte = [&] { m.push_byte(1); };
    auto one_int = [&] { m.push_int(0); };
    auto two_ints = [&] { m.push_int(0); m.push_int(0); };
    for (const row &r : {
             // The form tells which pop was refused. For file_put_int16 a lone byte fails at the
             // value, while for file_put_int64 one integer serves as the value and the pop of the
             // handle fails. file_open has no check for an empty stack, so there even an empty one
             // gives the corrupt line.
             row{"file_put_int16", one_byte, "file_put_int16: ERROR: stack corrupt!\n"},
             row{"file_put_int64", one_int, "ERROR: file_put_int64: ERROR: stack corrupt!\n"},
             row{"file_put_double", one_byte, "file_put_double: ERROR: stack corrupt!\n"},
             row{"file_get_int32", one_byte, "ERROR: file_get_int32: ERROR: stack corrupt!\n"},
             row{"file_putc", one_byte, "ERROR: file_putc: ERROR: stack corrupt!\n"},
             row{"file_getc", one_byte, "ERROR: file_getc: ERROR: stack corrupt!\n"},
             row{"file_put_string", one_byte, "file_put_string: ERROR: stack corrupt!\n"},
             row{"file_put_string", one_int, "ERROR: file_put_string: ERROR: stack corrupt!\n"},
             row{"file_get_string", one_int, "file_get_string: ERROR: stack corrupt!\n"},
             row{"file_get_string", two_ints, "ERROR: file_get_string: ERROR: stack corrupt!\n"},
             row{"file_read_array", two_ints, "ERROR: file_read_array: ERROR: stack corrupt!\n"},
             row{"file_write_array", one_byte, "ERROR: file_write_array: ERROR: stack corrupt!\n"},
             row{"file_close", one_byte, "ERROR: file_close: ERROR: stack corrupt!\n"},
             row{"file_seek", one_int, "file_seek: ERROR: stack corrupt!\n"},
             row{"file_seek", two_ints, "ERROR: file_seek: ERROR: stack corrupt!\n"},
             row{"file_open", [] {}, "ERROR: file_open: ERROR: stack corrupt!\n"},
             row{"file_open", one_int, "ERROR: file_open: ERROR: stack corrupt!\n"},
             row{"file_init_state", one_byte, "file_init_state: ERROR: stack corrupt!\n"},
         }) {
        r.push();
        EXPECT_FALSE(m.call(r.function)) << r.function;
        // Some functions go on popping after the first refusal; the exact comparison shows that
        // only one line is printed.
        EXPECT_EQ(m.out, r.out);
        // What a refused call leaves on the stack must not serve the next row as input.
        m.sp = m.sp_top;
    }
}

TEST(file_module_push, refused_result_pushes_print_the_function_form)
{
    temp_home sandbox;
    // Mode 1 does not create files, so the file has to exist. It may be empty, because a failed
    // read pushes a value and a code just the same.
    sandbox.home.write("w5vm/v", "");
    module_harness m("w5file.so", 4096, 10); // room for 9 bytes: one value, not two
    m.push_int(1);
    ASSERT_TRUE(m.call("file_init_state"));
    EXPECT_EQ(m.pop_int(), 0);
    m.put_string(0, "v");
    // The mode byte and the 8-byte offset fill the 9 bytes exactly.
    m.push_byte(1);
    m.push_int(0);
    ASSERT_TRUE(m.call("file_open")) << m.out;
    ASSERT_EQ(m.pop_int(), 0);
    struct row { const char *function; std::string out; };
    for (const row &r : {row{"file_get_int16", "file_get_int16 ERROR: stack corrupt!\n"},
                         row{"file_get_int64", "file_get_int64 ERROR: stack corrupt!\n"},
                         row{"file_get_double", "file_get_double ERROR: stack corrupt!\n"},
                         row{"file_getc", "file_getc: ERROR: stack corrupt!\n"}}) {
        // The handle's 8 bytes are popped and taken again by the value, so the push of the code is
        // the one refused.
        m.push_int(0);
        EXPECT_FALSE(m.call(r.function));
        EXPECT_EQ(m.out, r.out);
        m.sp = m.sp_top;
    }
}

TEST_F(file_module, links_inside_the_sandbox_are_not_followed)
{
    temp_dir outside;
    outside.write("secret", "outside");
    outside.write("dir/inner", "outside too");
    home.write("w5vm/real/file", "inside");
    namespace fs = std::filesystem;
    fs::create_symlink(outside.file("secret"), home.file("w5vm/to_secret"));
    fs::create_symlink(outside.file("dir"), home.file("w5vm/to_dir"));
    fs::create_symlink(outside.file("missing"), home.file("w5vm/dangling"));
    // The target is relative to w5vm and stays inside it; the link is refused all the same.
    fs::create_symlink("real", home.file("w5vm/inside_link"));
    init(1);
    for (const char *name : {"to_secret", "to_dir/inner", "dangling", "inside_link/file", "real/../to_secret"})
        for (U1 mode : {1, 2, 3, 4, 5}) {
            std::optional<S8> h = open(name, mode);
            // Two dots are refused by name before a directory is opened, so this call ends the
            // program. A link only makes the open fail with -1.
            if (std::string(name).find("..") != std::string::npos) {
                EXPECT_FALSE(h.has_value());
                continue;
            }
            ASSERT_TRUE(h.has_value()) << m.out;
            EXPECT_EQ(*h, -1) << name << " mode " << int(mode);
            EXPECT_EQ(m.out, "");
            EXPECT_EQ(m.err, std::string("ERROR: file_open: '") + name + "' leads through a symbolic link: refused!\n");
        }
    // Modes 2 and 4 would have emptied the file and mode 5 opens for appending, so unchanged
    // content shows that no mode got through.
    EXPECT_EQ(outside.read("secret"), "outside");
    EXPECT_EQ(outside.read("dir/inner"), "outside too");
    // The modes that create files must not create one through a dangling link either.
    EXPECT_FALSE(outside.exists("missing"));
    // Real directories and names with extra slashes still work.
    S8 h = open_ok("/real//file", 1);
    // The table has a single entry, so handle 0 also shows that the refused opens did not use it
    // up.
    EXPECT_EQ(h, 0);
    close(h);
}

TEST_F(file_module, an_empty_or_relative_home_is_refused)
{
    init(1);
    for (const char *bad_home : {"", "relative/home"}) {
        setenv("HOME", bad_home, 1);
        EXPECT_FALSE(open("x", 2).has_value()) << bad_home;
        // The path is built before HOME is judged, so the message shows it in full, starting with
        // the bad value.
        EXPECT_EQ(m.out, std::string("ERROR: get_sandbox_filename: file name: '") + bad_home +
                             "/w5vm/x' illegal!\nERROR: file_open: illegal filename: x\n");
    }
}

TEST_F(file_module, a_failing_close_ends_the_cpu)
{
    // The sandbox directory is the device directory: "full" is /dev/full,
    // which takes writes into the stream buffer and refuses them at close.
    temp_home device_home;
    std::filesystem::remove_all(device_home.home.file("w5vm"));
    // Links are refused only below the sandbox directory. w5vm itself may be one, which is what
    // lets this test reach the devices.
    std::filesystem::create_directory_symlink("/dev", device_home.home.file("w5vm"));
    init(1);
    S8 h = open_ok("full", 2);
    m.put_string(buffer_at, "lost");
    m.push_int(h);
    m.push_int(buffer_at);
    // The four bytes only go into the stream's buffer, so the write reports success although the
    // device will refuse them.
    EXPECT_EQ(call_code("file_put_string"), 0);
    m.push_int(h);
    EXPECT_FALSE(m.call("file_close"));
    EXPECT_EQ(m.out, "");
    // The harness flushes every stream before the call, so the write may fail there already.
    const std::string start = "ERROR: file_close: " + device_home.home.path + "/w5vm/full: ";
    EXPECT_EQ(m.err.rfind(start, 0), 0u) << m.err;
    // The text in between varies: the system's error when the close fails, or "write error" when
    // an earlier flush had failed and the close itself succeeded.
    EXPECT_TRUE(m.err.ends_with(": the data written may be lost!\n")) << m.err;
    // The handle is free again.
    EXPECT_EQ(open_ok("null", 2), h);
}

TEST_F(file_module, a_read_error_is_no_end_of_file)
{
    home.write("w5vm/dir/x", "");
    init(1);
    // A directory can be opened for reading; only the read from it fails.
    S8 h = open_ok("dir", 1);
    m.push_int(h);
    m.push_int(buffer_at);
    m.push_int(10);
    // The error ends the program instead of giving -3, which would pass for the end of the file.
    EXPECT_FALSE(m.call("file_get_string"));
    EXPECT_EQ(m.err, "ERROR: file_get_string: can't read " + home.path + "/w5vm/dir: Is a directory!\n");
}

TEST_F(file_module, data_memory_ranges_are_checked)
{
    put_sandbox_file("in", std::string(64, 'x'));
    // The second handle has to stay free: with a full table file_open would push -1 before it
    // looks at the name's address.
    init(2);
    const S8 size = static_cast<S8>(m.data.size());
    S8 h = open_ok("in", 1);
    // A string that starts at the last byte now finds no terminator inside data memory.
    m.data[size - 1] = 'n';
    struct row {
        const char *function;
        std::function<void()> push;
    };
    // Some of these miss narrowly: five bytes from size - 4 end one byte too far, and two 8-byte
    // elements from index 1 at size - 16 end eight too far. A line size of 0 still needs a byte
    // for the terminator, so its address is checked too.
    for (const row &r : {
             row{"file_open", [&] { m.push_byte(1); m.push_int(size + 100); }},
             row{"file_open", [&] { m.push_byte(1); m.push_int(size - 1); }},
             row{"file_put_string", [&] { m.push_int(h); m.push_int(size - 1); }},
             row{"file_get_string", [&] { m.push_int(h); m.push_int(size - 4); m.push_int(5); }},
             row{"file_get_string", [&] { m.push_int(h); m.push_int(-8); m.push_int(0); }},
             row{"file_read_array", [&] { m.push_int(h); m.push_int(size - 16); m.push_int(1); m.push_int(2); m.push_int(11); }},
             row{"file_write_array", [&] { m.push_int(h); m.push_int(0); m.push_int(0); m.push_int(size); m.push_int(9); }},
         }) {
        r.push();
        EXPECT_FALSE(m.call(r.function)) << r.function;
        EXPECT_EQ(m.out, "") << r.function;
        EXPECT_EQ(m.err.rfind(std::string(r.function) + ": ERROR: data memory access out of range: ", 0), 0u) << m.err;
        m.sp = m.sp_top;
    }
    // Up to the last byte is fine.
    m.push_int(h);
    m.push_int(size - 16);
    m.push_int(0);
    m.push_int(2);
    m.push_int(11);
    // The same array from index 0 ends exactly at the last byte, where an x from the file replaces
    // the n.
    EXPECT_EQ(call_code("file_read_array"), 0);
    EXPECT_EQ(m.data[size - 1], 'x');
}

} // namespace
