#include "build-tool/kiln_project_test_support.h"

#include <sys/stat.h>
#include <utime.h>

kiln_project::kiln_project() : cwd(dir.path) {}

std::string kiln_project::below_dir(const std::string &name) const
{
    return cwd.substr(dir.path.size()) + "/" + name;
}

run_result kiln_project::run(const std::vector<std::string> &args) const
{
    std::vector<std::string> argv{build_path("kilnmake")};
    argv.insert(argv.end(), args.begin(), args.end());
    run_options options;
    options.cwd = cwd;
    options.env = {"HOME=" + dir.path};
    return run_program(argv, options);
}

void kiln_project::write(const std::string &name, const std::string &content) const
{
    dir.write(below_dir(name), content);
}

std::string kiln_project::read(const std::string &name) const
{
    return dir.read(below_dir(name));
}

bool kiln_project::exists(const std::string &name) const
{
    struct stat st;
    return stat((cwd + "/" + name).c_str(), &st) == 0;
}

void kiln_project::set_mtime(const std::string &name, std::time_t seconds) const
{
    utimbuf times{seconds, seconds};
    utime((cwd + "/" + name).c_str(), &times);
}

int count_of(const std::string &out, const std::string &text)
{
    int n = 0;
    for (std::string::size_type pos = out.find(text); pos != std::string::npos; pos = out.find(text, pos + 1)) n++;
    return n;
}
