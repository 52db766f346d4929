#include "build-tool/commands.h"

#include "build-tool/shell_quote.h"

namespace {
bool ends_with(const std::string &name, const std::string &tail)
{
    // The minimum of four characters applies to short tails too: "ab.h" matches ".h", "a.h" does
    // not.
    return name.size() >= 4 && name.size() >= tail.size() &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

quote_rule rule_of(bool deps)
{
    return deps ? quote_rule::when_special : quote_rule::when_broken;
}

std::string include_part(const makefile_data &data, bool deps)
{
    std::string part;
    for (S4 i = 0; i <= data.includes_ind; i++) part += " -I" + shell_name(data.includes[i], rule_of(deps)) + " ";
    return part;
}

std::string compile_tail(const std::string &source, bool deps)
{
    return " -c -o " + shell_name(object_name(source), rule_of(deps)) + " " + shell_name(source, rule_of(deps));
}

// An item of objects that starts with '-' is a flag (-lm) and stays as written.
std::string object_item(const std::string &item, bool deps)
{
    return !item.empty() && item[0] == '-' ? item : shell_name(item, rule_of(deps));
}

std::string linker(const kiln_target &target, bool deps)
{
    if (deps) {
        for (S4 i = 0; i <= target.data.sources_ind; i++) {
            if (is_cxx_source(target.data.sources[i])) return target.tools.cxxcompiler;
        }
    }
    return target.tools.ccompiler;
}

// Objects of all non-header sources, the extra objects and the link flags.
std::string link_list(const makefile_data &data, bool deps)
{
    std::string list;
    for (S4 i = 0; i <= data.sources_ind; i++) {
        const std::string &source = data.sources[i];
        if (source.back() == 'h') continue;
        list += shell_name(object_name(source), rule_of(deps));
        if (i < data.sources_ind) list += " ";
    }
    for (S4 i = 0; i <= data.objects_ind; i++) {
        list += ' ';
        list += object_item(data.objects[i], deps);
    }
    if (!data.lflags.empty()) {
        list += ' ';
        list += data.lflags;
    }
    return list;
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

std::string compile_command(const kiln_target &target, const std::string &source)
{
    const std::string &compiler = ends_with(source, ".cpp") ? target.tools.cxxcompiler : target.tools.ccompiler;
    return compiler + include_part(target.data, false) + target.data.cflags + compile_tail(source, false);
}

bool is_cxx_source(const std::string &source)
{
    return ends_with(source, ".cpp") || ends_with(source, ".cc") || ends_with(source, ".cxx");
}

std::string deps_compile_command(const kiln_target &target, const std::string &source, const std::string &depfile)
{
    const makefile_data &data = target.data;
    const bool cxx = is_cxx_source(source);
    std::string command = (cxx ? target.tools.cxxcompiler : target.tools.ccompiler) + include_part(data, true) +
                          data.cflags;
    if (cxx && !data.cxxflags.empty()) command += (data.cxxflags[0] == ' ' ? "" : " ") + data.cxxflags;
    return command + " -MMD -MF " + shell_name(depfile, quote_rule::when_special) + compile_tail(source, true);
}

std::vector<std::string> include_dirs(const kiln_target &target)
{
    std::vector<std::string> dirs;
    for (S4 i = 0; i <= target.data.includes_ind; i++) dirs.push_back(target.data.includes[i]);
    const std::string &flags = target.data.cflags;
    std::string::size_type at = 0;
    while (at < flags.size()) {
        std::string::size_type start = flags.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        std::string::size_type end = flags.find_first_of(" \t", start);
        if (end == std::string::npos) end = flags.size();
        std::string word = flags.substr(start, end - start);
        at = end;
        if (word == "-I") {
            std::string::size_type next = flags.find_first_not_of(" \t", end);
            if (next == std::string::npos) break;
            at = flags.find_first_of(" \t", next);
            if (at == std::string::npos) at = flags.size();
            dirs.push_back(flags.substr(next, at - next));
        } else if (word.size() > 2 && word.compare(0, 2, "-I") == 0) {
            dirs.push_back(word.substr(2));
        }
    }
    return dirs;
}

std::vector<std::string> link_inputs(const kiln_target &target)
{
    std::vector<std::string> inputs;
    const makefile_data &data = target.data;
    for (S4 i = 0; i <= data.sources_ind; i++) {
        if (data.sources[i].back() != 'h') inputs.push_back(object_name(data.sources[i]));
    }
    for (S4 i = 0; i <= data.objects_ind; i++) inputs.push_back(data.objects[i]);
    return inputs;
}

std::string partial_object(const kiln_target &target, bool deps)
{
    if (!deps) return "out.o";
    const std::string &name = target.data.target_name;
    std::string::size_type slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    return dir + "out-" + name.substr(slash == std::string::npos ? 0 : slash + 1) + ".o";
}

std::vector<std::string> link_outputs(const kiln_target &target, bool deps)
{
    if (target.data.target_type == 2) return {target.data.target_name, partial_object(target, deps)};
    return {target.data.target_name};
}

std::vector<std::string> link_commands(const kiln_target &target, bool deps)
{
    const makefile_data &data = target.data;
    const std::string name = shell_name(data.target_name, rule_of(deps));
    const std::string list = link_list(data, deps);
    if (data.target_type != 2) return {linker(target, deps) + " -o " + name + " " + list};
    const std::string partial = shell_name(partial_object(target, deps), rule_of(deps));
    return {linker(target, deps) + " -o " + partial + " " + list,
            target.tools.archiver + " " + data.aflags + " " + name + " " + partial, "ranlib " + name};
}

std::string strip_command(const kiln_target &target, bool deps)
{
    return "strip " + shell_name(target.data.target_name, rule_of(deps));
}
