#include "build-tool/single_values.h"

#include "build-tool/makefile_data.h"
#include "build-tool/output.h"
#include "build-tool/value_reader.h"

#include <cstdio>
#include <cstdlib>

namespace {
struct value_def {
    const char *key;
    bool quoted;            // read with get_assign_in_quote
    std::string *dest;
    const char *report;
    const char *env_missing;  // null when a "$" reference is not resolved
    const char *no_assign;
};

const value_def values[] = {
    {"cflags", true, &parsed_line.cflags, "cflags = '%s'\n", nullptr,
     "syntax ERROR: no assign found for cflags!\n"},
    {"c++flags", true, &parsed_line.cxxflags, "c++flags = '%s'\n", nullptr,
     "syntax ERROR: no assign found for c++flags!\n"},
    {"ccompiler", false, &comp.ccompiler, "ccompiler = '%s'\n",
     "ERROR: C compiler env variable not found: ''%s'\n",
     "syntax ERROR: no assign found for ccompiler!\n"},
    {"c++compiler", false, &comp.cxxcompiler, "c++compiler = '%s'\n",
     "ERROR: c++ compiler env variable not found: ''%s'\n",
     "syntax ERROR: no assign found for c++compiler!\n"},
    {"archiver", false, &comp.archiver, "archiver = '%s'\n",
     "ERROR: archiver env variable not found: ''%s'\n",
     "syntax ERROR: no assign found for archiver!\n"},
    {"aflags", false, &parsed_line.aflags, "aflags = '%s'\n", nullptr,
     "syntax ERROR: no assign found for aflags!\n"},
    {"lflags", true, &parsed_line.lflags, "lflags = '%s'\n", nullptr,
     "syntax ERROR: no assign found for lflags!\n"},
};

// Replaces "$NAME" by the value of the environment variable NAME.
S2 resolve_env(const value_def &value)
{
    // Works in place on the stored value: "$CC" becomes "CC", then what getenv finds for CC. When
    // the variable is not set, the destination keeps the bare name "CC" and the caller gets 1.
    std::string &text = *value.dest;
    if (value.env_missing == nullptr || text.empty() || text[0] != '$') return 0;
    get_env_var(text);
    const char *env = std::getenv(text.c_str());
    if (env == nullptr) {
        std::printf(value.env_missing, text.c_str());
        return 1;
    }
    text = env;
    return 0;
}

S2 parse_value(const value_def &value, const std::string &line, S8 key)
{
    // No key contains '=', so the search may start inside the key. For "cflags = ..." with the key
    // at 0, the '=' is at 7 and reading starts at 8.
    S8 eq = search_char(line, '=', key + 1);
    if (eq < 0) {
        std::printf("%s", value.no_assign);
        return 1;
    }
    S2 read = value.quoted ? get_assign_in_quote(line, *value.dest, value_limit, eq + 1)
                           : get_assign(line, *value.dest, value_limit, eq + 1);
    if (read != 0) {
        std::printf("syntax ERROR: can't get assign string!\n");
        return 1;
    }
    if (resolve_env(value) != 0) return 1;
    report(value.report, value.dest->c_str());
    return 0;
}
} // namespace

std::vector<std::string> single_value_keys()
{
    std::vector<std::string> keys;
    for (const value_def &value : values) keys.push_back(value.key);
    return keys;
}

S2 parse_single_values(const std::string &line)
{
    for (const value_def &value : values) {
        // The key may stand anywhere in the line, and its first occurrence counts. Several keys in
        // one line are handled in table order, not in line order.
        std::string::size_type key = line.find(value.key);
        if (key == std::string::npos) continue;
        if (parse_value(value, line, static_cast<S8>(key)) != 0) return 1;
    }
    return 0;
}
