#include "build-tool/timestamp.h"

#include "build-tool/commands.h"
#include "build-tool/process.h"
#include "lib-func/line_reader.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {
const char *timestamp_dir = ".timest";

// Writes the time at the start of an open timestamp file; -1 after a message.
S2 write_time(FILE *f, long mtime, const std::string &ts_name)
{
    std::rewind(f);
    if (std::fprintf(f, "%li\n", mtime) < 0 || std::fflush(f) != 0) {
        std::printf("ERROR: can't update timestamp: '%s'\n", ts_name.c_str());
        return -1;
    }
    return 0;
}

// Closes the file; a failed close means the time may not have been written.
S2 close_timestamp(FILE *f, S2 result, const std::string &ts_name)
{
    if (std::fclose(f) != 0 && result != -1) {
        std::printf("ERROR: can't update timestamp: '%s'\n", ts_name.c_str());
        return -1;
    }
    return result;
}

S2 create_timestamp(long mtime, const std::string &ts_name)
{
    std::printf("ERROR: can't open last timestamp: '%s'\n", ts_name.c_str());
    FILE *f = std::fopen(ts_name.c_str(), "w");
    if (f == nullptr) {
        std::printf("ERROR: can't create last timestamp: '%s'\n", ts_name.c_str());
        return -1;
    }
    S2 result = write_time(f, mtime, ts_name) == 0 ? 1 : -1;
    return close_timestamp(f, result, ts_name);
}

S2 compare_timestamp(FILE *f, long mtime, const std::string &ts_name)
{
    U1 line[64];
    if (fgets_uni(line, sizeof line, f) == nullptr) {
        std::printf("ERROR: can't read last timestamp: '%s'\n", ts_name.c_str());
        return write_time(f, mtime, ts_name) == 0 ? 1 : -1;
    }
    long recorded = std::strtol(reinterpret_cast<const char *>(line), nullptr, 10);
    if (recorded == mtime) return 0;
    return write_time(f, mtime, ts_name) == 0 ? 1 : -1;
}
} // namespace

S2 make_timestamp_dir()
{
    if (run_process(std::string("mkdir ") + timestamp_dir) != 0) {
        std::printf("ERROR creating directory .timest\n");
        return 1;
    }
    return 0;
}

S2 check_timestamp_dir()
{
    struct stat st;
    if (stat(timestamp_dir, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return make_timestamp_dir();
}

S2 check_filename(const std::string &source)
{
    if (source.find("../") == std::string::npos) return 0;
    std::printf("check_filename: found '../' in filename, can't use timestamp: '%s' force build!\n",
                source.c_str());
    return 1;
}

S2 check_timestamp(const std::string &source)
{
    if (check_filename(source) != 0) return 2;
    FILE *object = std::fopen(object_name(source).c_str(), "r");
    if (object == nullptr) return 1;
    std::fclose(object);
    struct stat st;
    if (stat(source.c_str(), &st) != 0) {
        std::printf("check_timestamp: ERROR %s\n", source.c_str());
        return -1;
    }
    const long mtime = static_cast<long>(st.st_mtime);
    const std::string ts_name = std::string(timestamp_dir) + "/" + source + ".ts";
    FILE *f = std::fopen(ts_name.c_str(), "r+");
    if (f == nullptr) return create_timestamp(mtime, ts_name);
    return close_timestamp(f, compare_timestamp(f, mtime, ts_name), ts_name);
}
