/*
 * Keeps a text record of one finished command and later tells from it whether that command may be
 * skipped. A record is a header line, the command line, then one stamped line for each input and
 * output. The check reads it in that order and stops at the first mismatch, so an absent or
 * foreign record means the command is due. The writer takes stamps after the command and compares
 * inputs with what the cache held before it.
 */
#include "build-tool/dep_record.h"

#include "build-tool/record_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {
const char *record_header = "kilnmake record 1";
const char *changed_mark = "?";

// One "i <time> <path>" or "o <time> <path>" line; false when it does not match.
bool stamp_line_current(const std::string &line, stamp_cache &cache)
{
    if (line.size() < 5 || (line[0] != 'i' && line[0] != 'o') || line[1] != ' ') return false;
    // The time ends at the first space after it, so the path may hold spaces itself.
    std::string::size_type space = line.find(' ', 2);
    if (space == std::string::npos) return false;
    std::string recorded = line.substr(2, space - 2);
    if (recorded == changed_mark) return false;
    std::string path = line.substr(space + 1);
    S8 now = line[0] == 'i' ? cached_stamp(cache, path) : file_stamp(path);
    return recorded == std::to_string(now);
}

std::string input_stamp_text(const std::string &path, S8 started, const stamp_cache &before)
{
    S8 stamp = file_stamp(path);
    S8 earlier = earlier_stamp(before, path);
    // With started at 500, an input stamped 400 and cached as 400 is written as 400; cached as
    // 300, or stamped 500, it becomes "?", which fails every later check.
    if (stamp >= started || (earlier != missing_stamp && earlier != stamp)) return changed_mark;
    return std::to_string(stamp);
}
} // namespace

bool record_current(const std::string &path, const std::string &command, stamp_cache &cache)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    if (!std::getline(in, line) || line != record_header) return false;
    if (!std::getline(in, line) || line != "command " + command) return false;
    while (std::getline(in, line)) {
        if (!stamp_line_current(line, cache)) return false;
    }
    return true;
}

bool write_record(const std::string &path, const std::string &command, const std::vector<std::string> &inputs,
                  const std::vector<std::string> &outputs, S8 started, const stamp_cache &before)
{
    std::string text = std::string(record_header) + "\ncommand " + command + "\n";
    for (const std::string &input : inputs) {
        text += "i " + input_stamp_text(input, started, before) + " " + input + "\n";
    }
    for (const std::string &output : outputs) {
        text += "o " + std::to_string(file_stamp(output)) + " " + output + "\n";
    }
    if (!make_parent_dirs(path)) return false;
    // Written beside and renamed, so that a stopped run never leaves half a record.
    std::string temp = path + ".new";
    FILE *f = std::fopen(temp.c_str(), "w");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes buffered text, so a write error may first show here and must still prevent
    // the rename.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "kilnmake: error: can't write record '%s': %s\n", path.c_str(), std::strerror(errno));
        unlink(temp.c_str());
    }
    return ok;
}
