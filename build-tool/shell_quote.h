// File names put into shell command lines.
#ifndef KILN_SHELL_QUOTE_H
#define KILN_SHELL_QUOTE_H

#include <string>

enum class quote_rule {
    // Quote only what the shell would break apart or choke on (blanks,
    // quotes, backslashes, ; & | < > ( ) and backquotes): names that work
    // unquoted, $VAR and globs included, keep working as before.
    when_broken,
    // Quote every name with a character outside letters, digits and _ . / + - = : , % @ ^.
    when_special,
};

// The name as one shell word: unchanged when the rule lets it be, else in
// single quotes (a single quote inside written as '\'').
std::string shell_name(const std::string &name, quote_rule rule);

#endif
