#include "build-tool/clean.h"

#include "build-tool/build_lock.h"
#include "build-tool/commands.h"
#include "build-tool/makefile_data.h"
#include "build-tool/output.h"
#include "build-tool/record_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void add_made_files(const kiln_target &target, std::vector<std::string> &files)
{
    const makefile_data &data = target.data;
    for (S4 i = 0; i <= data.sources_ind; i++) {
        const std::string &source = data.sources[i];
        if (!is_header(source)) files.push_back(object_name(source));
        if (source.find("../") == std::string::npos) files.push_back(".timest/" + source + ".ts");
        files.push_back(record_path(source, ".rec"));
        files.push_back(record_path(source, ".d"));
    }
    for (const std::string &output : link_outputs(target, false)) files.push_back(output);
    if (data.target_type == 2) files.push_back(partial_object(target, true));
    files.push_back(record_path(data.target_name, ".link"));
}

std::vector<std::string> made_files(const std::vector<kiln_target> &targets)
{
    std::vector<std::string> files;
    for (const kiln_target &target : targets) add_made_files(target, files);
    return files;
}
} // namespace

int clean_build(const std::vector<kiln_target> &targets, bool dry_run)
{
    struct stat st;
    if (dry_run) {
        for (const std::string &file : made_files(targets)) {
            if (lstat(file.c_str(), &st) == 0) std::printf("%s\n", file.c_str());
        }
        return 0;
    }
    if (stat(".timest", &st) == 0 && S_ISDIR(st.st_mode) && !lock_build_dir()) return 1;
    int status = 0;
    int removed = 0;
    for (const std::string &file : made_files(targets)) {
        if (file.compare(0, 8, ".timest/") == 0 && !record_dirs_safe(file)) {
            status = 1;
        } else if (unlink(file.c_str()) == 0) {
            removed++;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            std::fprintf(stderr, "kilnmake: error: can't remove '%s': %s\n", file.c_str(), std::strerror(errno));
            status = 1;
        }
    }
    report("clean: %i files removed\n", removed);
    return status;
}
