// Where a new file would shadow a header, for the ways include directories are written.
#include "build-tool/header_shadows.h"

#include <gtest/gtest.h>

namespace {
TEST(HeaderShadows, PathsBeforeTheDirectoryTheHeaderWasFoundIn)
{
    struct shadow_case {
        std::string header;
        std::string source;
        std::vector<std::string> dirs;
        std::vector<std::string> paths;
    };
    const shadow_case cases[] = {
        {"b/x.h", "main.c", {"a", "b"}, {"x.h", "a/x.h"}},
        {"b/x.h", "src/main.c", {"a/", "b//", "c"}, {"src/x.h", "a/x.h"}},
        {"b/sys/x.h", "main.c", {"a", "b"}, {"sys/x.h", "a/sys/x.h"}},
        // Found beside the source: nothing is searched before.
        {"src/x.h", "src/main.c", {"a"}, {}},
        {"x.h", "main.c", {"a", "."}, {}},
        {"./x.h", "main.c", {"a", "."}, {"x.h", "a/x.h"}},
        {"/usr/local/include/x.h", "main.c", {"inc", "/usr/local/include"}, {"x.h", "inc/x.h"}},
        {"/opt/x.h", "main.c", {"inc", "/"}, {"opt/x.h", "inc/opt/x.h"}},
        // a/b/x.h may have been found as b/x.h in a or as x.h in a/b.
        {"a/b/x.h", "main.c", {"z", "a", "a/b"}, {"b/x.h", "z/b/x.h", "x.h", "z/x.h", "a/x.h"}},
    };
    for (const shadow_case &c : cases) {
        EXPECT_EQ(shadowing_paths(c.header, c.source, c.dirs), c.paths) << c.header << " in " << c.dirs.back();
    }
}
} // namespace
