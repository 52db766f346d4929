#include "format/file_names.h"

#include <gtest/gtest.h>

TEST(FileNames, ProgramFilesAndTheDebugFileBesideThem)
{
    EXPECT_EQ(object_file_name("dir/prog"), "dir/prog.w5obj");
    EXPECT_EQ(packed_object_file_name("dir/prog"), "dir/prog.w5obj.bz2");
    EXPECT_EQ(debug_file_name("dir/prog"), "dir/prog.w5dbg");
    struct { const char *path, *program, *debug; bool packed; } cases[] = {
        {"dir/prog.w5obj", "dir/prog", "dir/prog.w5dbg", false},
        {"dir/prog.w5obj.bz2", "dir/prog", "dir/prog.w5dbg", true},
        {"prog.w5obj.w5obj", "prog.w5obj", "prog.w5obj.w5dbg", false},
        {"prog", "", "prog.w5dbg", false},
        {"prog.bz2", "", "prog.bz2.w5dbg", true},
        {".w5obj", "", ".w5obj.w5dbg", false},
        {"", "", ".w5dbg", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(program_name_of(c.path), c.program) << c.path;
        EXPECT_EQ(debug_file_beside(c.path), c.debug) << c.path;
        EXPECT_EQ(is_packed_name(c.path), c.packed) << c.path;
    }
}
