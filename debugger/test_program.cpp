#include "debugger/test_program.h"

#include "tests/support/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

std::string read_file(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void assemble(const temp_dir &dir, const std::string &name)
{
    dir.write(name + ".w5asm", read_file(source_path("debugger/test_programs/" + name + ".w5asm")));
    run_result r = run_program({build_path("w5asm"), name}, {"", dir.path, {"HOME=" + dir.path}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
}
