// The object file loader end to end: every failure path with a broken file,
// the values it loads, the four candidates and packed files through bzip2.
#include "lib-func/data_info.h"
#include "format/debug_file.h"
#include "format/opcodes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vm_program.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using bytes = std::vector<U1>;

bytes operator+(bytes a, const bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives eight bytes, most significant first, as the size fields of the object file are stored:
// be8(17) is seven zero bytes and then 17, and be8(-1) is eight bytes of 0xFF.
bytes be8(S8 v)
{
    bytes out;
    put_big_endian(out, v, 8);
    return out;
}

bytes text(const std::string &s)
{
    return bytes(s.begin(), s.end());
}

const bytes magic = be8(object_magic);
// Header and code of a program that is a single rts.
const bytes rts_code = magic + be8(17) + bytes{OP_rts};
// The data size counts its own eight bytes, so 8 means that no values follow; four BYTE values
// need a size of 12.
const bytes no_data = text("data") + be8(8);

struct broken_case {
    const char *what;
    bytes file;
    std::string message;
};

// Breaks the file at one point per case, from the header to the data values, so that each message
// shows which check stopped the loader.
TEST(Loader, RefusesBrokenFiles)
{
    // Only the last byte differs, so the header has its full length and the comparison, not the
    // read, must refuse it.
    bytes wrong_magic = magic;
    wrong_magic[7] = 0x18;
    bytes many;
    // One descriptor more than the 4096 the table holds. Their sizes are zero, so the size sum
    // cannot be what refuses the file.
    for (int i = 0; i < 4097; i++) many = many + bytes{BYTE} + be8(0);
    // Magic and code size take 16 bytes, so the first instruction is at position 16 and 17 is the
    // smallest code size. Size 18 leaves two bytes for an addi that takes four; more bytes follow
    // it, so only the size check can catch it. Two variables of 2147483648 bytes make 4294967296,
    // and 576000 bytes of stacks bring that to 4295543296. The sum 1 + INT64_MAX does not fit 64
    // bits and is reported as 9223372036854775807. The 120 is the character code of x.
    const broken_case cases[] = {
        {"empty file", {}, "error: can't load header!"},
        {"short header", bytes(magic.begin(), magic.begin() + 5), "error: can't load header!"},
        {"wrong magic", wrong_magic + be8(17), "ERROR: wrong header!"},
        {"no code size", magic, "error: can't load codesize!"},
        {"code size above the maximum", magic + be8(4294967297LL),
         "ERROR: code_size to big: 4294967297, must be less than: 4294967296!"},
        {"code size without an instruction", magic + be8(16), "ERROR: code_size too small: 16, must be at least: 17!"},
        {"negative code size", magic + be8(-1), "ERROR: code_size too small: -1, must be at least: 17!"},
        {"code ends early", magic + be8(20) + bytes{OP_rts}, "error: can't load opcode!"},
        {"register argument cut", magic + be8(20) + bytes{OP_addi, 1}, "error: can't load opcode arg!"},
        {"label argument cut", magic + be8(25) + bytes{OP_jmp, 0, 0, 0}, "error: can't load opcode arg!"},
        {"opcode 61", magic + be8(17) + bytes{61}, "ERROR: unknown opcode: 61 at code position: 16!"},
        {"opcode 255 after an instruction", magic + be8(18) + bytes{OP_rts, 255}, "ERROR: unknown opcode: 255 at code position: 17!"},
        {"instruction past the code size", magic + be8(18) + bytes{OP_addi, 1, 2, 3} + text("info") + no_data,
         "ERROR: instruction at code position: 16 runs past the code size: 18!"},
        {"ends after the code", rts_code, "error: can't load info header!"},
        {"info marker cut", rts_code + text("in"), "error: can't load info header!"},
        {"info marker wrong first letter", rts_code + text("xnfo"), "ERROR: wrong info header!\n120"},
        {"info marker wrong third letter", rts_code + text("inxo"), "ERROR: wrong info header!"},
        {"descriptor list not ended", rts_code + text("info"), "error: can't load data info!"},
        {"descriptor size cut", rts_code + text("info") + bytes{QUADWORD, 0, 0, 0}, "error: can't load data info!"},
        {"negative size", rts_code + text("info") + bytes{BYTE} + be8(1) + bytes{QUADWORD} + be8(-8),
         "ERROR: variable 1 has a negative size: -8!"},
        {"more descriptors than the table holds", rts_code + text("info") + many + no_data,
         "ERROR: too many variables: the table holds 4096!"},
        {"size sum overflows", rts_code + text("info") + bytes{BYTE} + be8(1) + bytes{BYTE} + be8(INT64_MAX),
         "ERROR: data_mem_size to big: 9223372036854775807, must be less than: 4294967296!"},
        {"variables and stacks above the maximum",
         rts_code + text("info") + bytes{BYTE} + be8(2147483648LL) + bytes{BYTE} + be8(2147483648LL) + no_data,
         "ERROR: data_mem_size to big: 4295543296, must be less than: 4294967296!"},
        {"data marker cut after d", rts_code + text("infod"), "error: can't load data header!"},
        {"data marker cut after da", rts_code + text("infoda"), "error: can't load data header!"},
        {"data marker cut after dat", rts_code + text("infodat"), "error: can't data info header!"},
        {"data marker wrong", rts_code + text("infodxta"), "ERROR: wrong data header!"},
        {"no data size", rts_code + text("infodata"), "error: can't load data: SIZE!"},
        {"BYTE values cut", rts_code + text("info") + bytes{BYTE} + be8(4) + text("data") + be8(12) + bytes{1, 2},
         "error: can't load data: BYTE!"},
        {"WORD values cut", rts_code + text("info") + bytes{WORD} + be8(4) + text("data") + be8(12) + bytes{1, 2, 3},
         "error: can't load data: WORD!"},
        {"DOUBLEWORD values cut", rts_code + text("info") + bytes{DOUBLEWORD} + be8(4) + text("data") + be8(12) + bytes{1},
         "error: can't load data: DOUBLEWORD!"},
        {"QUADWORD values cut",
         rts_code + text("info") + bytes{BYTE} + be8(1) + bytes{QUADWORD} + be8(8) + text("data") + be8(17) + bytes{9, 1, 2},
         "error: can't load data: QUADWORD | DOUBLEFLOAT! index: 1"},
        {"DOUBLEFLOAT values cut", rts_code + text("info") + bytes{DOUBLEFLOAT} + be8(8) + text("data") + be8(16),
         "error: can't load data: QUADWORD | DOUBLEFLOAT! index: 0"},
    };
    for (const auto &c : cases) {
        run_result r = run_vm_bytes(c.file);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, c.message + "\n") << c.what;
    }
}

// An object made by an assembler that let a variable go without its value
// line: the descriptors take more data than the data part holds.
TEST(Loader, AVariableBeyondTheDataIsNamed)
{
    const bytes object = rts_code + text("info") + bytes{BYTE} + be8(16) + bytes{QUADWORD} + be8(8) + text("data") +
                         be8(16) + be8(5);
    temp_dir dir;
    dir.write("prog.w5obj", object);
    const std::vector<std::string> argv{build_path("w5vm"), "prog", "-q"};
    run_options options;
    options.cwd = dir.path;
    options.env = {"HOME=" + dir.path};
    run_result r = run_program(argv, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "error: can't load data: BYTE!\n");
    EXPECT_EQ(r.err, "prog.w5obj: error: variable 0 lies beyond the data: the variables take 24 bytes of data, "
                     "the data part holds 8\n");

    debug_info info;
    info.source = "prog.w5asm";
    info.variables = {{"buf", BYTE, 16, 0, 2}, {"x", QUADWORD, 1, 0, 3}};
    ASSERT_TRUE(write_debug_file(dir.file("prog.w5dbg"), info, object.size(), object_checksum(object.data(), object.size())));
    r = run_program(argv, options);
    EXPECT_EQ(r.out, "error: can't load data: BYTE!\n");
    EXPECT_EQ(r.err, "prog.w5obj: error: variable 'buf' (number 0) lies beyond the data: the variables take 24 bytes "
                     "of data, the data part holds 8\n");
}

// The stack size alone is below the maximum, but data memory holds nine slices here: 9 *
// 1000000000 = 9000000000 is refused even without variables.
TEST(Loader, StacksAboveTheMaximumDataSizeAreRefused)
{
    run_result r = run_vm_bytes(rts_code + text("info") + no_data, {"-q", "-S", "1000000000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "stack_size: stack size set to 1000000000\n"
                     "ERROR: data_mem_size to big: 9000000000, must be less than: 4294967296!\n");
}

// Uses values whose bytes differ, so a wrong byte order shows: 0x1234 must print 4660, while
// swapped bytes would print 13330. 0xFFFF, 0xCAFEBABE and 0x80 have the top bit set and must still
// come back positive.
TEST(Loader, LoadsValuesInHostOrder)
{
    object_builder b;
    S8 word = b.var(WORD, {0x1234, 0xFFFF});
    S8 dword = b.var(DOUBLEWORD, {0x12345678, 0xCAFEBABE});
    S8 quads = b.var(QUADWORD, {1, -1});
    S8 dbl = b.var_doubles({1.5});
    S8 byte = b.var(BYTE, {0x80});
    set_int(b, 1, 0);
    // The second element lies one element size further on: 2, 4 or 8 bytes. Register 2 holds the
    // address, register 1 the offset 0, and register 3 receives the value.
    for (auto [op, address] : {std::pair{OP_pushw, word}, {OP_pushw, word + 2}, {OP_pushdw, dword}, {OP_pushdw, dword + 4},
                               {OP_pushqw, quads}, {OP_pushqw, quads + 8}, {OP_pushb, byte}}) {
        set_int(b, 2, address);
        b.op(op, {2, 1, 3});
        print_int(b, 3);
    }
    b.op(OP_loadd, {dbl, 0, 1});
    print_double(b, 1);
    exit_with(b, 0);
    run_result r = run_vm(b);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "4660\n65535\n305419896\n3405691582\n1\n-1\n128\n1.5000000000\n");
}

// The empty argument list leaves out -q, so the lines with the sizes are printed. The data size is
// the stacks alone, 576000 / 1024 = 562.5 KB, and the code size includes the 16 bytes before the
// first instruction.
TEST(Loader, WithoutVariablesDataMemoryIsTheStackSlices)
{
    object_builder b;
    exit_with(b, 0);
    run_result r = run_vm(b, {});
    EXPECT_NE(r.out.find("CPU 0 ready\ncodesize: 39 bytes\ndatasize: 576000 , 562.500 KB\nep: 16\n\n"), std::string::npos) << r.out;
}

// The counterpart of the 4097 descriptors refused above. Each variable is one byte, so variable i
// lies at address i, and reading address 4095 gives 4095 & 0xFF = 255, the value of the last
// entry.
TEST(Loader, AcceptsAFullDescriptorTable)
{
    object_builder b;
    for (int i = 0; i < 4096; i++) b.var(BYTE, {i & 0xFF});
    set_int(b, 1, 4095);
    set_int(b, 2, 0);
    b.op(OP_pushb, {1, 2, 3});
    print_int(b, 3);
    exit_with(b, 0);
    run_result r = run_vm(b);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "255\n");
}

// Runs the VM with the given current directory and HOME. An empty home passes the bare name HOME
// without a value, for the run in which no sandbox directory may appear in the reported path.
run_result run_in(const temp_dir &cwd, const std::string &home, const std::vector<std::string> &args)
{
    std::vector<std::string> argv{build_path("w5vm")};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = cwd.path;
    options.env = {home.empty() ? "HOME" : "HOME=" + home};
    return run_program(argv, options);
}

// The packed file holds no bzip2 data, so a loader that tried it first would fail instead of
// printing 1.
TEST(Loader, PrefersTheUnpackedFileInTheCurrentDirectory)
{
    temp_dir dir;
    dir.write("prog.w5obj", printing_program(1).bytes());
    dir.write("prog.w5obj.bz2", std::string("not packed at all"));
    run_result r = run_in(dir, dir.path, {"prog", "-q"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1\n");
}

// Relies on pack_file leaving no prog.w5obj behind, as the unpacked file would be taken first. The
// second run shows that the packed file survives the first one and can be unpacked again.
TEST(Loader, UnpacksNextToThePackedFileAndDeletesTheUnpackedFile)
{
    temp_dir dir;
    dir.write("prog.w5obj", printing_program(2).bytes());
    pack_file(dir, "prog.w5obj");
    std::string packed = dir.read("prog.w5obj.bz2");
    run_result r = run_in(dir, dir.path, {"prog", "-C", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("loading packed object file...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n2\nEXIT\n"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("prog.w5obj"));
    EXPECT_EQ(dir.read("prog.w5obj.bz2"), packed);

    r = run_in(dir, dir.path, {"prog", "-q"});
    EXPECT_EQ(r.out, "2\n");
    EXPECT_FALSE(dir.exists("prog.w5obj"));
}

// Covers two failures: bzip2 succeeds but the unpacked header is broken, and bzip2 itself fails.
// Neither may leave prog.w5obj, which a later run would prefer to the packed file.
TEST(Loader, DeletesTheUnpackedFileWhenLoadingFails)
{
    temp_dir dir;
    bytes broken = printing_program(3).bytes();
    broken[0] = 0;
    dir.write("prog.w5obj", broken);
    pack_file(dir, "prog.w5obj");
    run_result r = run_in(dir, dir.path, {"prog", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: wrong header!\n");
    EXPECT_FALSE(dir.exists("prog.w5obj"));
    EXPECT_TRUE(dir.exists("prog.w5obj.bz2"));

    dir.write("prog.w5obj.bz2", std::string("BZh9 but not really"));
    r = run_in(dir, dir.path, {"prog", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "load_object: ERROR: can't run bzip2 to unpack object code: 'prog.w5obj.bz2'!\n");
    EXPECT_FALSE(dir.exists("prog.w5obj"));
}

// The VM takes its first argument as the program name even with a leading dash, but bzip2 would
// read a file name that begins with a dash as options.
TEST(Loader, PassesANameThatLooksLikeAnOptionToBzip2AsAFile)
{
    temp_dir dir;
    dir.write("-p.w5obj", printing_program(4).bytes());
    pack_file(dir, "-p.w5obj");
    run_result r = run_in(dir, dir.path, {"-p", "-q"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "4\n");
    EXPECT_FALSE(dir.exists("-p.w5obj"));
}

// The current directory is empty, so the loader must go on to w5vm/prog below HOME, where it must
// remove its unpacked copy as well.
TEST(Loader, FindsProgramsInTheSandbox)
{
    temp_dir home, cwd;
    home.write("w5vm/prog/plain.w5obj", printing_program(5).bytes());
    home.write("w5vm/prog/packed.w5obj", printing_program(6).bytes());
    pack_file(home, "w5vm/prog/packed.w5obj");
    run_result r = run_in(cwd, home.path, {"plain", "-q"});
    EXPECT_EQ(r.out, "5\n");
    r = run_in(cwd, home.path, {"packed", "-q"});
    EXPECT_EQ(r.out, "6\n");
    EXPECT_FALSE(home.exists("w5vm/prog/packed.w5obj"));
    EXPECT_TRUE(home.exists("w5vm/prog/packed.w5obj.bz2"));
}

TEST(Loader, ReportsAMissingProgram)
{
    temp_dir home, cwd;
    run_result r = run_in(cwd, home.path, {"prog", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: can't open object file 'prog.w5obj'!\nCan't open an packed object file or object file in: '" +
                         home.path + "/w5vm/prog/prog.w5obj.bz2' !\n");

    r = run_in(cwd, "", {"prog", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: can't open object file 'prog.w5obj'!\n"
                     "Can't open an packed object file or object file in: 'prog.w5obj.bz2' !\n");

    // 500 characters for HOME, 11 for /w5vm/prog/ and 14 for prog.w5obj.bz2 make a path of 525,
    // which must be refused and not cut short.
    r = run_in(cwd, std::string(500, 'h'), {"prog", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: filename or sandbox root too long!\n");
}

// Ten directories of 49 letters and a slash give 500 characters, and prog55 makes 506, the longest
// name accepted. One more letter is refused for its length, not reported as a missing file.
TEST(Loader, NameLengthLimit)
{
    temp_dir dir;
    std::string path;
    for (int i = 0; i < 10; i++) path += std::string(49, 'd') + "/";
    std::string name = path + "prog55";
    ASSERT_EQ(name.size(), 506u);
    dir.write(name + ".w5obj", printing_program(7).bytes());
    run_result r = run_in(dir, dir.path, {name, "-q"});
    EXPECT_EQ(r.out, "7\n");
    r = run_in(dir, dir.path, {name + "x", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: filename too long!\n");
}

// The name is first tried as typed, with .w5obj added, and only then with its suffix taken off.
// The packed program is run twice, which works because a run keeps the packed file.
TEST(Loader, ANameTypedWithTheObjectSuffixNamesTheProgram)
{
    temp_dir dir;
    dir.write("prog.w5obj", printing_program(12).bytes());
    dir.write("packed.w5obj", printing_program(13).bytes());
    pack_file(dir, "packed.w5obj");
    const std::pair<std::string, std::string> cases[] = {
        {"prog.w5obj", "12\n"},
        {"packed.w5obj", "13\n"},
        {"packed.w5obj.bz2", "13\n"},
    };
    for (const auto &[name, out] : cases) {
        run_result r = run_in(dir, dir.path, {name, "-q"});
        EXPECT_EQ(r.status, 0) << name << r.out;
        EXPECT_EQ(r.out, out) << name;
    }

    // A program whose name has the suffix comes first.
    dir.write("prog.w5obj.w5obj", printing_program(14).bytes());
    EXPECT_EQ(run_in(dir, dir.path, {"prog.w5obj", "-q"}).out, "14\n");

    run_result r = run_in(dir, dir.path, {"missing.w5obj", "-q"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ERROR: can't open object file 'missing.w5obj.w5obj'!\nCan't open an packed object file or object file in: '" +
                         dir.path + "/w5vm/prog/missing.w5obj.w5obj.bz2' !\n");
}

} // namespace
