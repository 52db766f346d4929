#include "build-tool/dep_record.h"

#include "build-tool/record_path.h"
#include "build-tool/safe_file.h"

namespace {
const char *record_header = "kilnmake record 2";
const char *changed_mark = "?";

// One "i <time> <path>", "o <time> <path>" or "a <path>" line.
bool stamp_line_current(const std::string &line, stamp_cache &cache, std::string &why)
{
    if (line.size() >= 3 && line[0] == 'a' && line[1] == ' ') {
        std::string path = line.substr(2);
        if (cached_stamp(cache, path) == missing_stamp) return true;
        why = "'" + path + "' appeared before a header on the include path";
        return false;
    }
    std::string::size_type space = line.size() >= 5 ? line.find(' ', 2) : std::string::npos;
    if (space == std::string::npos || (line[0] != 'i' && line[0] != 'o') || line[1] != ' ') {
        why = "the record is damaged";
        return false;
    }
    std::string recorded = line.substr(2, space - 2);
    std::string path = line.substr(space + 1);
    S8 now = line[0] == 'i' ? cached_stamp(cache, path) : file_stamp(path);
    if (recorded == std::to_string(now)) return true;
    if (recorded == changed_mark) why = "'" + path + "' changed while the command ran";
    else if (now == missing_stamp) why = "'" + path + "' is missing";
    else why = "'" + path + (line[0] == 'i' ? "' changed" : "' was replaced");
    return false;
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

bool record_text_current(const std::string &text, const std::string &command, stamp_cache &cache,
                         std::string &why)
{
    std::string::size_type at = 0;
    int number = 0;
    while (at < text.size()) {
        std::string::size_type end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (number == 0 && line != record_header) {
            why = "the record is of another version";
            return false;
        }
        if (number == 1 && line != "command " + command) {
            why = line.compare(0, 8, "command ") == 0 ? "the command changed from '" + line.substr(8) + "'"
                                                      : "the record is damaged";
            return false;
        }
        if (number >= 2 && !stamp_line_current(line, cache, why)) return false;
        number++;
    }
    if (number >= 2) return true;
    why = "the record is damaged";
    return false;
}

record_check check_record(const std::string &path, const std::string &command, stamp_cache &cache)
{
    record_check check{false, false, ""};
    std::string text;
    read_state state = record_dirs_safe(path) ? read_no_follow(path, text) : read_state::refused;
    if (state == read_state::refused) {
        check.refused = true;
        check.why = "'" + path + "' is a link";
    } else if (state == read_state::missing) {
        check.why = "there is no record";
    } else {
        check.current = record_text_current(text, command, cache, check.why);
    }
    return check;
}

bool write_record(const std::string &path, const std::string &command, const std::vector<std::string> &inputs,
                  const std::vector<std::string> &absent, const std::vector<std::string> &outputs, S8 started,
                  const stamp_cache &before)
{
    std::string text = std::string(record_header) + "\ncommand " + command + "\n";
    for (const std::string &input : inputs) {
        text += "i " + input_stamp_text(input, started, before) + " " + input + "\n";
    }
    for (const std::string &path : absent) text += "a " + path + "\n";
    for (const std::string &output : outputs) {
        text += "o " + std::to_string(file_stamp(output)) + " " + output + "\n";
    }
    return make_parent_dirs(path) && write_replacing(path, text);
}
