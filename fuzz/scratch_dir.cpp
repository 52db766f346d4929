/*
 * Keeps one temporary directory for the process, whose path sits in a buffer that mkdtemp
 * completes in place; the path and write functions give usable results only once make_scratch_dir
 * has run.
 */
#include "fuzz/scratch_dir.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
char dir[] = "/tmp/w5fuzz-XXXXXX";

void remove_scratch_dir()
{
    if (DIR *d = opendir(dir)) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') unlink((std::string(dir) + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir);
}
} // namespace

void make_scratch_dir()
{
    if (mkdtemp(dir) == nullptr || setenv("HOME", dir, 1) != 0) {
        std::perror("scratch directory");
        std::abort();
    }
    std::atexit(remove_scratch_dir);
}

std::string scratch_path(const char *name)
{
    return std::string(dir) + "/" + name;
}

void write_scratch_file(const char *name, const uint8_t *bytes, size_t size)
{
    std::string path = scratch_path(name);
    FILE *f = std::fopen(path.c_str(), "wb");
    // The result of fclose counts too, because buffered bytes may fail to reach the file only at
    // that point.
    if (f == nullptr || std::fwrite(bytes, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
