/*
 * Deletes build products by working out their names from the parsed makefile instead of scanning
 * the folder. made_files gives the candidates, and clean_build either prints those that exist or
 * unlinks them. The makefile must therefore be parsed first, and products of sources no longer
 * listed in it stay.
 */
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
std::vector<std::string> made_files()
{
    std::vector<std::string> files;
    for (S4 i = 0; i <= parsed_line.sources_ind; i++) {
        const std::string &source = parsed_line.sources[i];
        if (!is_header(source)) files.push_back(object_name(source));
        // With "../a.c" this path would resolve to a.c.ts outside .timest, so such sources are
        // left out.
        if (source.find("../") == std::string::npos) files.push_back(".timest/" + source + ".ts");
        files.push_back(record_path(source, ".rec"));
        files.push_back(record_path(source, ".d"));
    }
    for (const std::string &output : link_outputs()) files.push_back(output);
    files.push_back(record_path(parsed_line.target_name, ".link"));
    return files;
}
} // namespace

int clean_build(bool dry_run)
{
    struct stat st;
    if (dry_run) {
        for (const std::string &file : made_files()) {
            if (lstat(file.c_str(), &st) == 0) std::printf("%s\n", file.c_str());
        }
        return 0;
    }
    // The lock file lives in .timest, so without that folder there is nothing to lock.
    if (stat(".timest", &st) == 0 && S_ISDIR(st.st_mode) && !lock_build_dir()) return 1;
    int status = 0;
    int removed = 0;
    for (const std::string &file : made_files()) {
        if (unlink(file.c_str()) == 0) {
            // Candidates cover both kinds of records, so a missing file or folder is normal. Other
            // errors are reported and the loop goes on.
            removed++;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            std::fprintf(stderr, "kilnmake: error: can't remove '%s': %s\n", file.c_str(), std::strerror(errno));
            status = 1;
        }
    }
    report("clean: %i files removed\n", removed);
    return status;
}
