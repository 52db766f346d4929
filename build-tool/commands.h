// The command lines that compile, link, archive and strip.
#ifndef KILN_COMMANDS_H
#define KILN_COMMANDS_H

#include <string>
#include <vector>

// The object file of a source: its last character replaced by 'o'
// (main.c gives main.o, x.cpp gives x.cpo).
std::string object_name(const std::string &source);

// A name of at least four characters ending in ".h": not compiled.
bool is_header(const std::string &source);

// The compile command of one source.
std::string compile_command(const std::string &source);

// A source the C++ compiler takes with --deps: ".cpp", ".cc" or ".cxx".
bool is_cxx_source(const std::string &source);

// The compile command with --deps: C++ sources by the C++ compiler with the
// C++ flags after cflags, the dependencies written to depfile.
std::string deps_compile_command(const std::string &source, const std::string &depfile);

// The compiler that links with --deps: the C++ compiler when a source is C++.
std::string deps_linker();

// Objects of all non-header sources, the extra objects and the link flags.
std::string link_list();

// The objects the link reads: those of the sources and the extra ones.
std::vector<std::string> link_inputs();

// The files the link writes: the target, and out.o for a library.
std::vector<std::string> link_outputs();

// The commands that make the target with the given compiler: for an
// executable <linker> -o <target> <list>; for a library <linker> -o out.o
// <list>, the archiver call and ranlib.
std::vector<std::string> link_commands(const std::string &linker);

std::string strip_command();

#endif
