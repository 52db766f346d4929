#include "modules/string/string_test_fixture.h"

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const exported[] = {
    "string_len", "string_copy", "string_cat", "string_compare", "string_search", "string_regex",
    "string_int64_to_string", "string_double_to_string", "string_byte_to_hexstring", "string_bytenum_to_string",
    "string_left", "string_right", "string_mid", "string_to_string", "string_string_to_array",
    "string_array_to_string", "stringmem_to_string", "stringmem_search_string", "get_env", "set_env"};

TEST_F(StringModule, ExportsOnlyItsFunctions)
{
    for (const char *name : exported) EXPECT_TRUE(h.has(name)) << name;
    // Helper names inside the module, which programs must not be able to call.
    for (const char *name : {"strlen_safe", "searchstr", "stpushi", "module_error", "stack_corrupt", "get_home"})
        EXPECT_FALSE(h.has(name)) << name;
}

TEST_F(StringModule, EveryFunctionReportsAnEmptyStack)
{
    for (const char *name : exported) {
        // Nothing is pushed, so popping the arguments fails before any other work, and the message
        // carries the function's own name.
        EXPECT_FALSE(h.call(name)) << name;
        EXPECT_EQ(h.out, std::string(name) + ": ERROR: stack corrupt!\n");
        EXPECT_EQ(h.depth(), 0u);
    }
}

TEST_F(StringModule, TooFewArgumentsAreReported)
{
    S8 s = put("abc");
    EXPECT_FALSE(call("string_copy", {s}));
    EXPECT_EQ(h.out, "string_copy: ERROR: stack corrupt!\n");
    h.sp = h.sp_top;
    // Seven bytes are one short of an 8-byte integer, so a partly filled stack must be refused
    // too.
    for (U1 b = 0; b < 7; b++) h.push_byte(b);
    EXPECT_FALSE(h.call("string_len"));
    EXPECT_EQ(h.out, "string_len: ERROR: stack corrupt!\n");
}

TEST_F(StringModule, LengthIsBoundedBy512)
{
    // 512 is the last length reported; 513 gives 0, the same as the empty string.
    struct { std::string s; S8 len; } cases[] = {
        {"hello", 5}, {"", 0}, {std::string(512, 'x'), 512}, {std::string(513, 'x'), 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(call("string_len", {put(c.s)}));
        EXPECT_EQ(h.pop_int(), c.len) << c.s.size();
        EXPECT_EQ(h.depth(), 0u);
    }
}

TEST_F(StringModule, CopyAndCat)
{
    S8 dest = put("old", 20), src = put("hello");
    ASSERT_TRUE(call("string_copy", {dest, src}));
    EXPECT_EQ(text(dest), "hello");
    // "hello" and its terminator fill bytes 0 to 5, so byte 6 must be untouched.
    EXPECT_EQ(byte(dest + 6), 'Z');
    ASSERT_TRUE(call("string_cat", {dest, put(", world")}));
    EXPECT_EQ(text(dest), "hello, world");
    ASSERT_TRUE(call("string_cat", {dest, put("")}));
    EXPECT_EQ(text(dest), "hello, world");
    S8 empty = put("", 10);
    ASSERT_TRUE(call("string_cat", {empty, src}));
    EXPECT_EQ(text(empty), "hello");
    EXPECT_EQ(h.depth(), 0u);
}

TEST_F(StringModule, OverlongStringsAreNotCopied)
{
    // The destination has 600 bytes, so the refusals come from the length limit and not from lack
    // of room.
    S8 longer = put(std::string(513, 'x')), dest = put("keep", 600), ok = put("ab");
    struct { const char *name; S8 dest, src; const char *message; } cases[] = {
        {"string_copy", dest, longer, "string_copy: ERROR: source string overflow!\n"},
        {"string_cat", dest, longer, "string_cat: ERROR: source string overflow!\n"},
        {"string_cat", longer, ok, "string_cat: ERROR: destination string overflow!\n"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(call(c.name, {c.dest, c.src}));
        EXPECT_EQ(h.out, c.message);
        h.sp = h.sp_top;
    }
    // Neither refused call may have written part of its source here.
    EXPECT_EQ(text(dest), "keep");
    ASSERT_TRUE(call("string_copy", {dest, put(std::string(512, 'y'))}));
    EXPECT_EQ(text(dest), std::string(512, 'y'));
}

TEST_F(StringModule, CompareTakesTheFirstPushedAsLeft)
{
    // Bytes compare as unsigned, so "\x80" is above "a" although a signed char would make it
    // negative.
    struct { const char *a, *b; int sign; } cases[] = {
        {"abc", "abd", -1}, {"abc", "abc", 0}, {"b", "a", 1}, {"ab", "abc", -1}, {"\x80", "a", 1}, {"", "", 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(call("string_compare", {put(c.a), put(c.b)}));
        S8 r = h.pop_int();
        // Reduces the result to -1, 0 or 1, since strcmp fixes only its sign.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b;
    }
}

TEST_F(StringModule, SearchGivesThePositionOrMinusOne)
{
    struct { const char *s, *pattern; S8 pos; } cases[] = {
        {"hello", "lo", 3}, {"hello", "x", -1}, {"hello", "hello", 0}, {"hello", "", 0},
        {"abab", "ab", 0}, {"lo", "hello", -1}};
    for (const auto &c : cases) {
        ASSERT_TRUE(call("string_search", {put(c.s), put(c.pattern)}));
        EXPECT_EQ(h.pop_int(), c.pos) << c.s << " / " << c.pattern;
    }
}

TEST_F(StringModule, RegexMatchesExtendedSyntaxAnywhere)
{
    // The text "a{2}" does not match the pattern "a{2}": the braces are a count, and the text has
    // no "aa".
    struct { const char *s, *pattern; S8 result; } cases[] = {
        {"hello", "^h.*o$", 0}, {"help", "^h.*o$", 1}, {"hello", "ll", 0}, {"hello", "H", 1},
        {"hello", "(xx|el)l+", 0}, {"hello", "x|y", 1}, {"a{2}", "a{2}", 1}, {"aa", "^a{2}$", 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(call("string_regex", {put(c.s), put(c.pattern)}));
        EXPECT_EQ(h.pop_int(), c.result) << c.s << " / " << c.pattern;
        // A text that does not match is a normal result and prints nothing.
        EXPECT_EQ(h.out, "");
    }
}

TEST_F(StringModule, RegexThatDoesNotCompile)
{
    // An open group costs 0 items and passes the limits, so it is regcomp that rejects this
    // pattern. The call still succeeds and pushes -1.
    ASSERT_TRUE(call("string_regex", {put("hello"), put("(")}));
    EXPECT_EQ(h.pop_int(), -1);
    EXPECT_EQ(h.out, "string_regex: ERROR can't compile regex: '('\n");
    EXPECT_EQ(h.depth(), 0u);
}

TEST_F(StringModule, RegexPatternsBeyondTheLimitsAreRefused)
{
    // Nested counted repetitions multiply: the first would make the compiler
    // copy its "a" a million times.
    struct {
        const char *pattern, *reason;
    } refused[] = {
        {"(((a{1,1000}){1,1000}))", "pattern too large"},
        {"(a|b){1,1001}", "pattern too large"},
        {"x{1000}y", "pattern too large"},
        {"(ab){600}", "pattern too large"},
        {"a?????????++++++", "a repetition of a repetition"},
        {"(ab)+{2}", "a repetition of a repetition"},
        {"((a{,255}){,255}){,255}", "nested more than two deep"},
        {"(x(a{,255})){,255}", "pattern too large"},  // no lower count: 0, as the engine reads it
        {"(a{,255}){,255}", "pattern too large"},
        {"(a{\\,255}){1\\,255}", "pattern too large"},  // an escaped comma is a comma to the engine,
        {"a{1\\0\\01}", "pattern too large"},               // an escaped zero a digit
        {"a{,}{2}", "a repetition of a repetition"},
        {"(((){,5}){,4})+", "nested more than two deep"},  // 62 items; seconds of compiling, and minutes for {,5}{,5}
        {"(((a?){,5}){,5})+", "nested more than two deep"},
        {"(x|(a+)*)+", "nested more than two deep"},
        {"(|$){19,}", "both match nothing"},  // 40 items; 12 seconds of compiling, minutes for {25,}
        {"(a|b|c|d|e|f|g|h|i|j){100}", "pattern too large"},  // each choice is an item too
        {"(^$){51}", "anchors"},  // in a row, 800 took the compiler 690 MB
        {"(ab|){88\\0}", "pattern too large"},  // the engine reads an escaped 0 or comma in an interval as itself
        {"(a?|b?){25,}", "both match nothing"},
        {"x\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\By", "both match nothing"},  // each a choice of two anchors: 50 took 900 MB
        {"(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)(^|$)+", "both match nothing"},
        {"(a)\\1", "back-references"},
        {"([a-z]+) \\2", "back-references"},
    };
    for (const auto &c : refused) {
        ASSERT_TRUE(call("string_regex", {put("aaaa"), put(c.pattern)}));
        EXPECT_EQ(h.pop_int(), -1) << c.pattern;
        EXPECT_EQ(h.out, std::string("string_regex: ERROR can't compile regex: '") + c.pattern + "'\n");
        EXPECT_NE(h.err.find(c.reason), std::string::npos) << h.err;
    }
    // Anchors before many parts that can match nothing, each count within its
    // own limit: 32 "^" among 900 "()" compiled into 354 MB, 84 "^", 16 "(\b)"
    // and 100 "()" into 1.8 GB.
    auto repeated = [](const std::string &part, int times) {
        std::string text;
        for (int i = 0; i < times; i++) text += part;
        return text;
    };
    const std::string anchored[] = {
        repeated("^" "()()()()()()()()()()()()()()()()()()()()()()()()()()()()", 32) + repeated("()", 4),
        repeated("^", 84) + repeated("(\\b)", 16) + repeated("()", 100),
        "(^()()()()()()()()()()){60}",
    };
    for (const std::string &pattern : anchored) {
        ASSERT_TRUE(call("string_regex", {put("aaaa"), put(pattern.c_str())}));
        EXPECT_EQ(h.pop_int(), -1) << pattern;
        EXPECT_NE(h.err.find("too many parts that can match nothing for the anchors"), std::string::npos) << h.err;
    }
    // Each optional copy of a part that can match nothing is such a choice:
    // after an anchor two ranges of 100 took 861 MB and "^(){0,300}" (found by
    // the regex_limits fuzz target) 157 MB; 56 copies among "()*" and
    // "(a?|b?)" compiled for minutes.
    for (const char *pattern : {"^(){0,100}(){0,100}", "()()())^(){0,300}}}", "(a?){0,17}",
                                "(){0,8}a?(){0,16}(){0,2}(){0,4}(){0,2}(){0,8}(){0,16}(a?|b?)()*(a?){0,4}()(){0,4}(a?){0,4}"}) {
        ASSERT_TRUE(call("string_regex", {put("aaaa"), put(pattern)}));
        EXPECT_EQ(h.pop_int(), -1) << pattern;
        EXPECT_NE(h.err.find("both match nothing"), std::string::npos) << h.err;
    }
    // Within the limit, and characters that only look like repetitions or references.
    struct {
        const char *s, *pattern;
        S8 result;
    } allowed[] = {
        {"aaa", "^(a{1,10}){1,90}$", 0}, {"x", "x{998}|x", 0}, {"{1,9999}", "[{]1,9999}", 0},
        {"\\1", "[\\1]", 0},          {"ab", "(a|b){1,200}", 0}, {"aaa", "^a{,5}$", 0}, {"ab", "(a?|b){,16}", 0}, {"a,x", "(^|,)x($|,)", 0}, {"a word", "\\bword\\B|\\bword\\b", 0},
        {"b", "^\\b(a|b)?c*\\b$|^(x?y?z?)*$", 0}, {"ab", "^(a?b?){0,8}$", 0}, {"xab", "x(ab?){0,300}", 0},
    };
    for (const auto &c : allowed) {
        ASSERT_TRUE(call("string_regex", {put(c.s), put(c.pattern)}));
        EXPECT_EQ(h.pop_int(), c.result) << c.pattern;
        EXPECT_EQ(h.err, "") << c.pattern;
    }
}

TEST_F(StringModule, RegexOutOfMemoryIsAFailedPatternNotACrash)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory cannot live with a capped address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' shadow memory cannot live with a capped address space";
#endif
#endif
    // A pattern within the limits, compiled in a child whose address space
    // leaves no room for it: the compiler reports that it ran out of memory.
    const S8 s = put("ab");
    // Four branches and the group make 5 items, times 190 is 950, so the limits let it through and
    // the memory runs out in regcomp.
    const S8 pattern = put("(a|b|c|d){1,190}");
    // The address space limit would stay in force for the whole process, so only a child takes it
    // on. It inherits the two strings already placed in memory.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        // The first number in statm is the size of the address space in pages.
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        // Leaves 1 MiB above what is already mapped: 5000 pages of 4096 bytes would give a cap of
        // 21528576.
        const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1 << 20);
        const struct rlimit limit{cap, cap};
        // Exit codes tell the parent what went wrong: 2 the cap could not be set, 3 the call
        // failed, 4 the result or message was wrong. _exit skips the exit handlers copied from the
        // parent.
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        h.push_int(s);
        h.push_int(pattern);
        if (!h.call("string_regex")) _exit(3);
        _exit(h.pop_int() == -1 && h.out == "string_regex: ERROR can't compile regex: '(a|b|c|d){1,190}'\n" ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, as in a crash, has not exited normally and fails here.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
