#include "format/debug_file.h"
#include "format/object_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <cstring>

namespace {
debug_info sample_info()
{
    debug_info info;
    info.source = "prog.w5asm";
    info.source_folder = "/home/user/work";
    info.source_size = 4321;
    info.source_checksum = 0xFEDCBA9876543210ull;
    info.lines = {{16, 12}, {20, 13}, {38, 15}, {39, 15}, {200000, 90000}};
    info.labels = {{":main", 16, 11}, {":loop", 20, 14}, {":end", 200001, 90001}};
    info.variables = {{"x", 11, 3, 0, 3}, {"hello", 8, 13, 24, 5}, {"", 12, 0, 37, 6}};
    return info;
}

// Has to lie above the sample's highest position, 200001, because positions beyond the object are
// refused.
constexpr U8 object_size = 300000;
constexpr U8 checksum = 0x0123456789ABCDEFull;

bool decode(const std::vector<U1> &bytes, debug_info &info, std::string &reason)
{
    return decode_debug_file(bytes.data(), bytes.size(), object_size, checksum, info, reason);
}

void expect_same(const debug_info &a, const debug_info &b)
{
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.source, b.source);
    EXPECT_EQ(a.source_folder, b.source_folder);
    EXPECT_EQ(a.source_size, b.source_size);
    EXPECT_EQ(a.source_checksum, b.source_checksum);
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); i++) {
        EXPECT_EQ(a.lines[i].position, b.lines[i].position);
        EXPECT_EQ(a.lines[i].line, b.lines[i].line);
    }
    ASSERT_EQ(a.labels.size(), b.labels.size());
    for (size_t i = 0; i < a.labels.size(); i++) {
        EXPECT_EQ(a.labels[i].name, b.labels[i].name);
        EXPECT_EQ(a.labels[i].position, b.labels[i].position);
        EXPECT_EQ(a.labels[i].line, b.labels[i].line);
    }
    ASSERT_EQ(a.variables.size(), b.variables.size());
    for (size_t i = 0; i < a.variables.size(); i++) {
        EXPECT_EQ(a.variables[i].name, b.variables[i].name);
        EXPECT_EQ(a.variables[i].type, b.variables[i].type);
        EXPECT_EQ(a.variables[i].count, b.variables[i].count);
        EXPECT_EQ(a.variables[i].address, b.variables[i].address);
        EXPECT_EQ(a.variables[i].line, b.variables[i].line);
    }
}
} // namespace

TEST(ObjectChecksum, IsFnv1a64)
{
    // With no bytes to fold in, the result is the FNV-1a start value, and the null pointer must
    // not be read.
    EXPECT_EQ(object_checksum(nullptr, 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(object_checksum(reinterpret_cast<const U1 *>("a"), 1), 0xAF63DC4C8601EC8Cull);
    EXPECT_EQ(object_checksum(reinterpret_cast<const U1 *>("foobar"), 6), 0x85944171F73967E8ull);
}

TEST(DebugFile, WriteThenReadGivesTheSameInformation)
{
    temp_dir dir;
    std::string path = dir.file("prog.w5dbg");
    debug_info info = sample_info();
    ASSERT_TRUE(write_debug_file(path, info, object_size, checksum));
    debug_info back;
    std::string reason;
    ASSERT_TRUE(read_debug_file(path, object_size, checksum, back, reason)) << reason;
    expect_same(info, back);

    // Writing again replaces the file and leaves no temporary file beside it.
    info.lines.pop_back();
    // back still holds the five lines of the first read, so the comparison after this also shows
    // that a read replaces the old content instead of appending to it.
    ASSERT_TRUE(write_debug_file(path, info, object_size, checksum));
    ASSERT_TRUE(read_debug_file(path, object_size, checksum, back, reason)) << reason;
    expect_same(info, back);
    EXPECT_FALSE(dir.exists("prog.w5dbg.tmp" + std::to_string(getpid())));

    // Information with no source name, lines, labels or variables is valid and must survive the
    // round trip as well.
    debug_info empty;
    ASSERT_TRUE(write_debug_file(path, empty, 33, 7));
    ASSERT_TRUE(read_debug_file(path, 33, 7, back, reason)) << reason;
    expect_same(empty, back);
}

TEST(DebugFile, VersionOneFilesAreStillRead)
{
    // Version 1 records nothing of the source: any source matches it.
    debug_info old = sample_info();
    old.version = 1;
    old.source_folder.clear();
    old.source_size = old.source_checksum = 0;
    std::vector<U1> bytes = encode_debug_file(old, object_size, checksum);
    EXPECT_EQ(bytes[7], 1);
    debug_info back;
    std::string reason;
    ASSERT_TRUE(decode(bytes, back, reason)) << reason;
    expect_same(old, back);
    EXPECT_TRUE(source_matches(back, reinterpret_cast<const U1 *>("anything"), 8));

    debug_info now = sample_info();
    std::string source(4321, 'x');
    EXPECT_FALSE(source_matches(now, reinterpret_cast<const U1 *>(source.data()), source.size()));
    now.source_checksum = object_checksum(reinterpret_cast<const U1 *>(source.data()), source.size());
    EXPECT_TRUE(source_matches(now, reinterpret_cast<const U1 *>(source.data()), source.size()));
    source[0] = 'y';
    EXPECT_FALSE(source_matches(now, reinterpret_cast<const U1 *>(source.data()), source.size()));
}

TEST(DebugFile, OnlyRegularFilesAreReadAndNeverWaitedFor)
{
    temp_dir dir;
    std::string fifo = dir.file("fifo.w5dbg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    debug_info info;
    std::string reason;
    for (const std::string &path : {fifo, std::string("/dev/zero"), std::string("/dev/stdin")}) {
        EXPECT_FALSE(read_debug_file(path, object_size, checksum, info, reason)) << path;
        EXPECT_EQ(reason, "not a regular file") << path;
    }
    std::vector<U1> bytes;
    dir.write("big", std::string(100, 'x'));
    EXPECT_FALSE(read_regular_file(dir.file("big"), 99, bytes, reason));
    EXPECT_EQ(reason, "too large");
    EXPECT_TRUE(read_regular_file(dir.file("big"), 100, bytes, reason));
    EXPECT_EQ(bytes.size(), 100u);
}

TEST(DebugFile, AForeignFileIsRefusedBeforeItsBodyIsDecoded)
{
    // Ten million labels: stale, refused without decoding them; and as many
    // entries as no object file of its size could need.
    debug_info many;
    for (int i = 0; i < 100000; i++) many.labels.push_back({":l", 16, 1});
    std::vector<U1> bytes = encode_debug_file(many, 5000, 1);
    debug_info back;
    std::string reason;
    EXPECT_FALSE(decode_debug_file(bytes.data(), bytes.size(), 5001, 1, back, reason));
    EXPECT_EQ(reason, "stale (made for another object file)");
    EXPECT_TRUE(back.labels.empty());
    EXPECT_FALSE(decode_debug_file(bytes.data(), bytes.size(), 5000, 1, back, reason));
    EXPECT_EQ(reason, "corrupt (more entries than its object file can have)");
}

TEST(DebugFile, SmallForTypicalPrograms)
{
    debug_info info;
    // Each step is 4 in position and 1 in line, and the last position is 16 + 4 * 999 = 4012,
    // inside the object of 5000 bytes. At two bytes each the lines take about 2000 bytes, which
    // leaves under 100 for everything else.
    for (S8 i = 0; i < 1000; i++) info.lines.push_back({16 + 4 * i, 10 + i});
    // Two bytes per instruction: the steps of position and line.
    EXPECT_LT(encode_debug_file(info, 5000, 1).size(), 2100u);
}

TEST(DebugFile, WriteFailsWithErrnoWhenTheFolderIsMissing)
{
    temp_dir dir;
    // Cleared first so that an ENOENT left by an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_FALSE(write_debug_file(dir.file("no/such/prog.w5dbg"), sample_info(), object_size, checksum));
    EXPECT_EQ(errno, ENOENT);
}

TEST(DebugFile, MissingUnreadableAndStaleFilesAreRefusedWithAReason)
{
    temp_dir dir;
    debug_info info;
    std::string reason;
    EXPECT_FALSE(read_debug_file(dir.file("none.w5dbg"), object_size, checksum, info, reason));
    EXPECT_EQ(reason, debug_file_missing);

    // A file below folder.w5dbg makes that name a directory, which must be refused with a reason
    // of its own and not as missing.
    dir.write("folder.w5dbg/x", "");
    EXPECT_FALSE(read_debug_file(dir.file("folder.w5dbg"), object_size, checksum, info, reason));
    EXPECT_EQ(reason, "not a regular file");

    std::string path = dir.file("prog.w5dbg");
    ASSERT_TRUE(write_debug_file(path, sample_info(), object_size, checksum));
    // Size and checksum are altered one at a time, so each of them alone has to be enough to make
    // the file stale.
    EXPECT_FALSE(read_debug_file(path, object_size + 1, checksum, info, reason));
    EXPECT_EQ(reason, "stale (made for another object file)");
    EXPECT_FALSE(read_debug_file(path, object_size, checksum ^ 1, info, reason));
    EXPECT_EQ(reason, "stale (made for another object file)");
    // No read in this test has succeeded, so a line found here would have leaked out of a refused
    // file.
    EXPECT_TRUE(info.lines.empty());

    EXPECT_TRUE(is_debug_file(path));
    dir.write("short.w5dbg", "W5DBG");
    dir.write("other.w5dbg", "W5DBH\0\0\1");
    for (const char *name : {"none.w5dbg", "folder.w5dbg", "short.w5dbg", "other.w5dbg"})
        EXPECT_FALSE(is_debug_file(dir.file(name))) << name;
}

TEST(DebugFile, EveryTruncationAndEveryChangedByteIsRefused)
{
    std::vector<U1> bytes = encode_debug_file(sample_info(), object_size, checksum);
    debug_info info;
    std::string reason;
    // Runs from no bytes at all to one byte short. At size 0 data() may be nullptr, so the decoder
    // has to look at the size before it reads.
    for (size_t size = 0; size < bytes.size(); size++) {
        std::vector<U1> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        EXPECT_FALSE(decode(cut, info, reason)) << size;
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        // Changes the lowest bit, the highest bit and all bits. None of the masks is 0, so the
        // byte really differs each time.
        for (U1 flip : {0x01, 0x80, 0xFF}) {
            std::vector<U1> changed = bytes;
            changed[i] ^= flip;
            EXPECT_FALSE(decode(changed, info, reason)) << i;
        }
    }
    std::vector<U1> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decode(longer, info, reason));
    // The untouched bytes still decode, so the refusals above come from the changes and not from
    // the sample.
    EXPECT_TRUE(decode(bytes, info, reason)) << reason;
}

TEST(DebugFile, ReasonsNameTheFault)
{
    std::vector<U1> bytes = encode_debug_file(sample_info(), object_size, checksum);
    struct { std::vector<U1> bytes; const char *reason; } cases[] = {
        {{'W', '5', 'X'}, "not a debug file"},
        {{'W', '5', 'D', 'B', 'G', 0, 0, 1}, "truncated"},
        {std::vector<U1>(bytes.begin(), bytes.end() - 9), "corrupt (checksum mismatch)"},
        {{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "not a debug file"},
    };
    debug_info info;
    std::string reason;
    for (const auto &c : cases) {
        EXPECT_FALSE(decode(c.bytes, info, reason));
        EXPECT_EQ(reason, c.reason);
    }
    std::vector<U1> newer = bytes;
    newer[7] = 3;
    EXPECT_FALSE(decode(newer, info, reason));
    EXPECT_EQ(reason, "version 3, this program reads versions 1 to 2");
    std::vector<U1> flipped = bytes;
    flipped[30] ^= 1;
    EXPECT_FALSE(decode(flipped, info, reason));
    EXPECT_EQ(reason.rfind("corrupt", 0), 0u) << reason;
}

TEST(DebugFile, InconsistentContentIsRefusedEvenWithAValidChecksum)
{
    // Each entry breaks one rule in the sample, mostly right at its limit: 15 is the last header
    // byte, and object_size is one past the object's last byte. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    struct { const char *what; void (*spoil)(debug_info &); } cases[] = {
        {"unsorted lines", [](debug_info &i) { std::swap(i.lines[0], i.lines[1]); }},
        {"two lines at one position", [](debug_info &i) { i.lines[1].position = i.lines[0].position; }},
        {"position in the header", [](debug_info &i) { i.lines[0].position = 15; }},
        {"position beyond the object", [](debug_info &i) { i.lines.back().position = object_size; }},
        {"line 0", [](debug_info &i) { i.lines[2].line = 0; }},
        {"label beyond the object", [](debug_info &i) { i.labels[0].position = object_size + 1; }},
        {"label line 0", [](debug_info &i) { i.labels[1].line = 0; }},
        {"unknown type", [](debug_info &i) { i.variables[0].type = 7; }},
        {"negative count", [](debug_info &i) { i.variables[0].count = -1; }},
        {"negative address", [](debug_info &i) { i.variables[1].address = -8; }},
        {"variable line 0", [](debug_info &i) { i.variables[2].line = 0; }},
    };
    for (const auto &c : cases) {
        debug_info spoilt = sample_info();
        c.spoil(spoilt);
        // Encoding after the damage gives the file a checksum that fits the bad content, so only
        // the decoder's checks of the fields themselves can refuse it.
        std::vector<U1> bytes = encode_debug_file(spoilt, object_size, checksum);
        debug_info info;
        std::string reason;
        EXPECT_FALSE(decode(bytes, info, reason)) << c.what;
        EXPECT_EQ(reason.rfind("corrupt", 0), 0u) << c.what << ": " << reason;
    }
}

TEST(DebugFile, LineAtFindsOnlyInstructionStarts)
{
    debug_info info = sample_info();
    // A line of -1 stands for an expected nullptr. The misses cover a position before the first
    // entry (0), between entries (17, 37, 40) and after the last (200001); a nearest-entry search
    // would wrongly return a line for some of them.
    struct { S8 position; S8 line; } cases[] = {{16, 12}, {20, 13}, {38, 15}, {39, 15}, {200000, 90000},
                                                {0, -1},  {17, -1}, {37, -1}, {40, -1}, {200001, -1}};
    for (auto c : cases) {
        const debug_line *l = line_at(info, c.position);
        if (c.line < 0) {
            EXPECT_EQ(l, nullptr) << c.position;
        } else {
            ASSERT_NE(l, nullptr) << c.position;
            EXPECT_EQ(l->line, c.line);
        }
    }
    EXPECT_EQ(line_at(debug_info{}, 16), nullptr);
}
