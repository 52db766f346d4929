// The terminal interface of w5db, driven through tmux as a user would:
// completion of command names, editing keys, history, Ctrl-C while the
// program runs. Skipped where tmux is not installed.
#include "debugger/test_program.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool have_tmux()
{
    return run_program({"/bin/sh", "-c", "command -v tmux"}).status == 0;
}

// A tmux server of its own with one window of 120 x 40 running the command.
struct terminal {
    std::string socket = "w5db-test-" + std::to_string(getpid());

    terminal(const temp_dir &dir, const std::string &command)
    {
        run_result r = tmux({"new-session", "-d", "-s", "db", "-x", "120", "-y", "40", "-c", dir.path,
                             "env HOME=" + dir.path + " TERM=xterm " + command});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    ~terminal() { tmux({"kill-server"}); }

    run_result tmux(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"/usr/bin/env", "tmux", "-L", socket});
        return run_program(args);
    }

    std::string screen() const { return tmux({"capture-pane", "-p", "-t", "db"}).out; }

    void keys(const std::vector<std::string> &keys) const
    {
        std::vector<std::string> args = {"send-keys", "-t", "db"};
        args.insert(args.end(), keys.begin(), keys.end());
        tmux(args);
    }

    // Waits until the screen shows text count times; false after 30 seconds without.
    bool shows(const std::string &text, int count = 1) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::string s = screen();
            int found = 0;
            for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) found++;
            if (found >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST(Terminal, CompletionEditingAndHistory)
{
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    assemble(dir, "squares");
    terminal t(dir, build_path("w5db") + " squares -q");
    ASSERT_TRUE(t.shows("(w5db)")) << t.screen();
    // "brea" and Tab complete to "break ".
    t.keys({"brea", "Tab", "square", "Enter"});
    ASSERT_TRUE(t.shows("Breakpoint 1 at position 165 in :square at squares.w5asm:36")) << t.screen();
    t.keys({"run", "Enter"});
    ASSERT_TRUE(t.shows("Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36")) << t.screen();
    // Typed "r7", then Ctrl-A to the line's start, and "print " before it.
    t.keys({"r7", "C-a", "print ", "Enter"});
    ASSERT_TRUE(t.shows("r7 = 3")) << t.screen();
    // The arrow up brings the line back.
    t.keys({"Up", "Enter"});
    ASSERT_TRUE(t.shows("r7 = 3", 2)) << t.screen();
    // quit ends the session (and tmux's window with it) and saves the history.
    t.keys({"quit", "Enter"});
    // The library's history file writes blanks as \040.
    const std::string saved = "print\\040r7";
    for (int i = 0; i < 1500 && read_file(dir.file(".w5db_history")).find(saved) == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(read_file(dir.file(".w5db_history")).find(saved), std::string::npos) << "the history is kept";
}

TEST(Terminal, CtrlCStopsTheProgram)
{
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    temp_dir dir;
    assemble(dir, "forever");
    terminal t(dir, build_path("w5db") + " forever -q");
    ASSERT_TRUE(t.shows("(w5db)")) << t.screen();
    t.keys({"run", "Enter"});
    ASSERT_TRUE(t.shows("counting")) << t.screen();
    t.keys({"C-c"});
    ASSERT_TRUE(t.shows("Program interrupted.")) << t.screen();
    ASSERT_TRUE(t.shows("CPU 0, position ")) << t.screen();
    t.keys({"info cpus", "Enter"});
    ASSERT_TRUE(t.shows("* CPU 0  stopped at position ")) << t.screen();
    t.keys({"continue", "Enter"});
    ASSERT_TRUE(t.shows("(w5db) continue")) << t.screen();
    t.keys({"C-c"});
    ASSERT_TRUE(t.shows("Program interrupted.", 2)) << t.screen();
    t.keys({"quit", "Enter"});
}

} // namespace
