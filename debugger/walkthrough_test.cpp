// The walk-through of docs/debugger.md, replayed: every program shown there
// is assembled, every session ("$ w5db ..." blocks) is run with the commands
// after its prompts, and the output must be the one shown.
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The lines between two fences of the document, without the fences themselves.
struct block {
    std::vector<std::string> lines;
};

std::vector<block> code_blocks(const std::string &path)
{
    std::ifstream file(path);
    std::vector<block> blocks;
    std::string line;
    bool inside = false;
    while (std::getline(file, line)) {
        // Any line starting with a fence toggles, so an opening one may carry a language name. A
        // block left open runs to the end of the file.
        if (line.rfind("```", 0) == 0) {
            inside = !inside;
            if (inside) blocks.push_back({});
            continue;
        }
        if (inside) blocks.back().lines.push_back(line);
    }
    return blocks;
}

// A line of another CPU in "info cpus": waiting in its join or, had it not
// got there yet, stopped right before it, at the same position.
bool same_cpu_line(const std::string &shown, const std::string &got)
{
    // Works in one direction only: the document must show the waiting form and the run the stopped
    // one. The CPU number before the phrase and the position after it must still be equal.
    const std::string waiting = "  waiting in intr1 join at ", stopped = "  stopped at ";
    size_t w = shown.find(waiting), s = got.find(stopped);
    return shown.rfind("  CPU ", 0) == 0 && w != std::string::npos && s != std::string::npos &&
           shown.substr(0, w) == got.substr(0, s) && shown.substr(w + waiting.size()) == got.substr(s + stopped.size());
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(Walkthrough, SessionsOfTheDocumentation)
{
    temp_dir dir;
    // A document that can't be opened gives no blocks, and the counts at the end then fail the
    // test.
    std::vector<block> blocks = code_blocks(source_path("docs/debugger.md"));
    int programs = 0, sessions = 0;
    // All programs are assembled before a session runs, so a session may stand before its program
    // in the document.
    for (const block &b : blocks) {
        if (b.lines.empty() || b.lines[0].rfind("// ", 0) != 0 || b.lines[0].find(".w5asm:") == std::string::npos)
            continue;
        // In "// squares.w5asm:" the name starts at 3 and the suffix at 10, which leaves 7
        // characters, "squares".
        std::string name = b.lines[0].substr(3, b.lines[0].find(".w5asm:") - 3);
        std::string source;
        for (const std::string &l : b.lines) source += l + "\n";
        dir.write(name + ".w5asm", source);
        run_result r = run_program({build_path("w5asm"), name}, {"", dir.path, {"HOME=" + dir.path}});
        ASSERT_EQ(r.status, 0) << name << ": " << r.out << r.err;
        programs++;
    }
    for (const block &b : blocks) {
        if (b.lines.empty() || b.lines[0].rfind("$ w5db ", 0) != 0) continue;
        std::string commands;
        for (size_t i = 1; i < b.lines.size(); i++) {
            // Only the text after a prompt is sent as input; the other lines are expected output.
            if (b.lines[i].rfind("(w5db) ", 0) == 0) commands += b.lines[i].substr(7) + "\n";
        }
        // substr(6) keeps the blank before the arguments. Error output is merged in because the
        // document shows one stream.
        run_result r = run_program({"/bin/sh", "-c", "exec " + build_path("w5db") + b.lines[0].substr(6) + " 2>&1"},
                                   {commands, dir.path, {"HOME=" + dir.path}});
        EXPECT_EQ(r.status, 0) << b.lines[0];
        std::vector<std::string> got = split_lines(r.out);
        // The prompt lines stay in, so the debugger's output must contain the prompts with their
        // commands too.
        std::vector<std::string> shown(b.lines.begin() + 1, b.lines.end());
        bool same = got.size() == shown.size();
        // same is tested first, so with different line counts no line is compared and the index
        // stays in range of both.
        for (size_t i = 0; same && i < got.size(); i++) same = got[i] == shown[i] || same_cpu_line(shown[i], got[i]);
        EXPECT_TRUE(same) << b.lines[0] << " printed:\n" << r.out;
        sessions++;
    }
    // Keeps the test from passing when blocks are no longer recognized; a program or session added
    // to the document needs the new count here.
    EXPECT_EQ(programs, 3);
    EXPECT_EQ(sessions, 3);
}

// Checks the tolerance itself: the same CPU and position pass, while another position or another
// CPU number must still fail.
TEST(Walkthrough, OtherCpuLinesMayShowTheStopBeforeTheJoin)
{
    EXPECT_TRUE(same_cpu_line("  CPU 0  waiting in intr1 join at position 51 at w.w5asm:14",
                              "  CPU 0  stopped at position 51 at w.w5asm:14"));
    EXPECT_FALSE(same_cpu_line("  CPU 0  waiting in intr1 join at position 51 at w.w5asm:14",
                               "  CPU 0  stopped at position 55 at w.w5asm:15"));
    EXPECT_FALSE(same_cpu_line("  CPU 0  waiting in intr1 join at position 51 at w.w5asm:14",
                               "  CPU 1  stopped at position 51 at w.w5asm:14"));
}

} // namespace
