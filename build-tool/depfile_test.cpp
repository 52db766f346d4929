/*
 * Table tests for two text functions: reading prerequisites out of a dependency file and turning a
 * source name into its record's path. A failing row prints its input.
 */
#include "build-tool/depfile.h"
#include "build-tool/record_path.h"

#include <gtest/gtest.h>

namespace {
using names = std::vector<std::string>;

TEST(Depfile, PrerequisitesWithoutTargets)
{
    struct depfile_case {
        const char *text;
        names expected;
    };
    const depfile_case cases[] = {
        {"a.o: a.c inc/a.h\n", {"a.c", "inc/a.h"}},
        {"a.o: a.c \\\n inc/a.h \\\n  b.h\n", {"a.c", "inc/a.h", "b.h"}},
        {"a.o: a.c \\\r\n b.h\r\n", {"a.c", "b.h"}},
        {"a.o : a.c b.h\n", {"a.c", "b.h"}},
        {"my\\ dir/a.o: my\\ dir/a.c my\\ dir/x\\#1.h cost$$.h\n", {"my dir/a.c", "my dir/x#1.h", "cost$.h"}},
        // With -MP every header also appears as a target of its own.
        {"a.o: a.c b.h\nb.h:\n", {"a.c", "b.h"}},
        {"", {}},
    };
    for (const depfile_case &c : cases) EXPECT_EQ(parse_depfile(c.text), c.expected) << c.text;
}

TEST(RecordPath, EveryNameStaysInsideTheFolderOnItsOwnPath)
{
    struct path_case {
        const char *name;
        const char *path;
    };
    // Plain names stay readable. The components "." and ".." and a leading slash are written as
    // percent codes so that no record lands outside the folder, and "%" itself becomes "%25",
    // which keeps a source named "%2E%2E/y.c" apart from "../y.c".
    const path_case cases[] = {
        {"main.c", ".timest/main.c.rec"},
        {"src/x.c", ".timest/src/x.c.rec"},
        {"../lib/y.c", ".timest/%2E%2E/lib/y.c.rec"},
        {"./z.c", ".timest/%2E/z.c.rec"},
        {"/abs/w.c", ".timest/%2F/abs/w.c.rec"},
        {"100%.c", ".timest/100%25.c.rec"},
        {"%2E%2E/y.c", ".timest/%252E%252E/y.c.rec"},
    };
    for (const path_case &c : cases) EXPECT_EQ(record_path(c.name, ".rec"), c.path) << c.name;
}
} // namespace
