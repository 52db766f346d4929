// The command lines that compile, link, archive and strip.
#ifndef KILN_COMMANDS_H
#define KILN_COMMANDS_H

#include <string>

// The object file of a source: its last character replaced by 'o'
// (main.c gives main.o, x.cpp gives x.cpo).
std::string object_name(const std::string &source);

// A name of at least four characters ending in ".h": not compiled.
bool is_header(const std::string &source);

// The compile command of one source.
std::string compile_command(const std::string &source);

// Objects of all non-header sources, the extra objects and the link flags.
std::string link_list();

// cc -o <target> <list> for an executable.
std::string link_command();

// For a library: cc -o out.o <list>, the archiver call, ranlib.
std::string library_link_command();
std::string archive_command();
std::string ranlib_command();

std::string strip_command();

#endif
