/*
 * Builds command strings and file lists from the shared parsed_line and comp, and runs nothing
 * itself. Compile commands and link lists both take their names from object_name, so the link
 * reads what the compiles write. Without --deps only .cpp selects the C++ compiler; with it .cc
 * and .cxx do too, and the C++ flags are added. The _ind fields hold the last used index, so loops
 * include it and -1 gives no passes.
 */
#include "build-tool/commands.h"

#include "build-tool/makefile_data.h"

namespace {
bool ends_with(const std::string &name, const std::string &tail)
{
    // The minimum of four characters applies to short tails too: "ab.h" matches ".h", "a.h" does
    // not.
    return name.size() >= 4 && name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string include_part()
{
    std::string part;
    for (S4 i = 0; i <= parsed_line.includes_ind; i++) part += " -I" + parsed_line.includes[i] + " ";
    return part;
}

std::string compile_tail(const std::string &source)
{
    return " -c -o " + object_name(source) + " " + source;
}
} // namespace

std::string object_name(const std::string &source)
{
    std::string object = source;
    // Calling back() on an empty string is undefined, hence the test before it.
    if (!object.empty()) object.back() = 'o';
    return object;
}

bool is_header(const std::string &source)
{
    return ends_with(source, ".h");
}

std::string compile_command(const std::string &source)
{
    const std::string &compiler = ends_with(source, ".cpp") ? comp.cxxcompiler : comp.ccompiler;
    return compiler + include_part() + parsed_line.cflags + compile_tail(source);
}

bool is_cxx_source(const std::string &source)
{
    return ends_with(source, ".cpp") || ends_with(source, ".cc") || ends_with(source, ".cxx");
}

std::string deps_compile_command(const std::string &source, const std::string &depfile)
{
    const bool cxx = is_cxx_source(source);
    std::string command = (cxx ? comp.cxxcompiler : comp.ccompiler) + include_part() + parsed_line.cflags;
    if (cxx && !parsed_line.cxxflags.empty()) {
        // Adds a space only when the flags bring none: "-O2" becomes " -O2", while " -O2" stays as
        // it is.
        command += (parsed_line.cxxflags[0] == ' ' ? "" : " ") + parsed_line.cxxflags;
    }
    // -MMD makes the compiler write the dependencies, without system headers, while it compiles;
    // -MF names the file.
    return command + " -MMD -MF " + depfile + compile_tail(source);
}

std::string deps_linker()
{
    for (S4 i = 0; i <= parsed_line.sources_ind; i++) {
        // One C++ source is enough, because its object may need the C++ runtime that the C++
        // compiler links in.
        if (is_cxx_source(parsed_line.sources[i])) return comp.cxxcompiler;
    }
    return comp.ccompiler;
}

std::string link_list()
{
    std::string list;
    for (S4 i = 0; i <= parsed_line.sources_ind; i++) {
        const std::string &source = parsed_line.sources[i];
        if (source.back() == 'h') continue;
        list += object_name(source);
        if (i < parsed_line.sources_ind) list += " ";
    }
    for (S4 i = 0; i <= parsed_line.objects_ind; i++) list += " " + parsed_line.objects[i];
    if (!parsed_line.lflags.empty()) list += " " + parsed_line.lflags;
    return list;
}

std::vector<std::string> link_inputs()
{
    // Must pick the same objects in the same order as link_list; the link flags are left out
    // because they are not inputs by name.
    std::vector<std::string> inputs;
    for (S4 i = 0; i <= parsed_line.sources_ind; i++) {
        if (parsed_line.sources[i].back() != 'h') inputs.push_back(object_name(parsed_line.sources[i]));
    }
    for (S4 i = 0; i <= parsed_line.objects_ind; i++) inputs.push_back(parsed_line.objects[i]);
    return inputs;
}

std::vector<std::string> link_outputs()
{
    if (parsed_line.target_type == 2) return {parsed_line.target_name, "out.o"};
    return {parsed_line.target_name};
}

std::vector<std::string> link_commands(const std::string &linker)
{
    if (parsed_line.target_type != 2) return {linker + " -o " + parsed_line.target_name + " " + link_list()};
    // The order matters: the archiver packs the out.o that the first command writes, and ranlib
    // then indexes the finished archive.
    return {linker + " -o out.o " + link_list(),
            comp.archiver + " " + parsed_line.aflags + " " + parsed_line.target_name + " out.o",
            "ranlib " + parsed_line.target_name};
}

std::string strip_command()
{
    return "strip " + parsed_line.target_name;
}
