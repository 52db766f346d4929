// The command lines that compile, link, archive and strip one target. File
// names from the makefile are quoted for the shell (shell_quote.h): in the
// plain mode only where the unquoted command would break, with --deps
// wherever a character is not plain.
#ifndef KILN_COMMANDS_H
#define KILN_COMMANDS_H

#include "build-tool/target.h"

#include <string>
#include <vector>

// The object file of a source: its last character replaced by 'o'
// (main.c gives main.o, x.cpp gives x.cpo).
std::string object_name(const std::string &source);

// A name of at least four characters ending in ".h": not compiled.
bool is_header(const std::string &source);

// The compile command of one source in the plain mode.
std::string compile_command(const kiln_target &target, const std::string &source);

// A source the C++ compiler takes with --deps: ".cpp", ".cc" or ".cxx".
bool is_cxx_source(const std::string &source);

// The compile command with --deps: C++ sources by the C++ compiler with the
// C++ flags after cflags, the dependencies written to depfile.
std::string deps_compile_command(const kiln_target &target, const std::string &source, const std::string &depfile);

// The include directories a compile searches, in order: the includes list,
// then the -I flags of cflags.
std::vector<std::string> include_dirs(const kiln_target &target);

// The objects the link reads: those of the sources and the extra ones.
std::vector<std::string> link_inputs(const kiln_target &target);

// The files the link writes: the target, and the partial-link object of a library.
std::vector<std::string> link_outputs(const kiln_target &target, bool deps);

// The object a library's objects are combined into before archiving: out.o
// in the plain mode; with --deps one per library, out-<name>.o beside it.
std::string partial_object(const kiln_target &target, bool deps);

// The commands that make the target: for an executable <linker> -o <target>
// <list>; for a library <linker> -o <partial object> <list>, the archiver
// call and ranlib. The linker is the C compiler, with --deps the C++
// compiler when a source is C++.
std::vector<std::string> link_commands(const kiln_target &target, bool deps);

std::string strip_command(const kiln_target &target, bool deps);

#endif
