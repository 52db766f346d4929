#include "lib-func/option_list.h"

#include "lib-func/closest_name.h"

#include <vector>

void print_option_list(std::FILE *out, std::span<const option_help> options)
{
    std::fprintf(out, "options:\n");
    for (const option_help &o : options)
        if (o.shown) std::fprintf(out, "  %-14s %s\n", o.shown, o.text);
}

std::string unknown_option_text(const char *word, std::span<const option_help> options)
{
    std::vector<const char *> names;
    for (const option_help &o : options) names.push_back(o.name);
    std::string text = std::string("unknown option '") + word + "'";
    if (const char *name = closest_name(word, names.data(), names.size()))
        text += std::string("; did you mean '") + name + "'?";
    return text;
}
