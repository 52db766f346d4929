#include "build-tool/commands.h"

#include "build-tool/makefile_data.h"

namespace {
bool ends_with(const std::string &name, const std::string &tail)
{
    return name.size() >= 4 && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}
} // namespace

std::string object_name(const std::string &source)
{
    std::string object = source;
    if (!object.empty()) object.back() = 'o';
    return object;
}

bool is_header(const std::string &source)
{
    return ends_with(source, ".h");
}

std::string compile_command(const std::string &source)
{
    std::string command = ends_with(source, ".cpp") ? comp.cxxcompiler : comp.ccompiler;
    for (S4 i = 0; i <= parsed_line.includes_ind; i++) command += " -I" + parsed_line.includes[i] + " ";
    command += parsed_line.cflags + " -c -o " + object_name(source) + " " + source;
    return command;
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

std::string link_command()
{
    return comp.ccompiler + " -o " + parsed_line.target_name + " " + link_list();
}

std::string library_link_command()
{
    return comp.ccompiler + " -o out.o " + link_list();
}

std::string archive_command()
{
    return comp.archiver + " " + parsed_line.aflags + " " + parsed_line.target_name + " out.o";
}

std::string ranlib_command()
{
    return "ranlib " + parsed_line.target_name;
}

std::string strip_command()
{
    return "strip " + parsed_line.target_name;
}
