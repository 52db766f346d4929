/*
 * Decides whether a source must be compiled by comparing its modification time with the number
 * stored in its file under ".timest". check_timestamp fills a timestamp_record, which the caller
 * then passes to commit_timestamp after a successful compile or to abandon_timestamp otherwise.
 * The directory has to exist before the first check, since record files are opened inside it.
 */
#include "build-tool/timestamp.h"

#include "build-tool/commands.h"
#include "build-tool/process.h"
#include "lib-func/line_reader.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *timestamp_dir = ".timest";

S2 create_timestamp(timestamp_record &record, bool dry_run)
{
    std::printf("ERROR: can't open last timestamp: '%s'\n", record.ts_name.c_str());
    if (dry_run) return 1;
    // commit_timestamp opens the record with "r+", which does not create files, so the file has to
    // be made here. Should the build die before the commit, the empty file reads as "compile" next
    // time.
    FILE *f = std::fopen(record.ts_name.c_str(), "w");
    if (f == nullptr || std::fclose(f) != 0) {
        std::printf("ERROR: can't create last timestamp: '%s'\n", record.ts_name.c_str());
        return -1;
    }
    record.created = true;
    return 1;
}

S2 compare_timestamp(FILE *f, const timestamp_record &record)
{
    U1 line[64];
    if (fgets_uni(line, sizeof line, f) == nullptr) {
        std::printf("ERROR: can't read last timestamp: '%s'\n", record.ts_name.c_str());
        return 1;
    }
    // Compared for equality, not order: a source replaced by an older copy is compiled too.
    long recorded = std::strtol(reinterpret_cast<const char *>(line), nullptr, 10);
    return recorded == record.mtime ? 0 : 1;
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

S2 check_timestamp(const std::string &source, timestamp_record &record, bool dry_run)
{
    // Clears what an earlier check left, so that the early returns below leave pending false and a
    // later commit writes nothing.
    record = timestamp_record{};
    if (check_filename(source) != 0) return 2;
    if (access(object_name(source).c_str(), R_OK) != 0) return 1;
    struct stat st;
    if (stat(source.c_str(), &st) != 0) {
        std::printf("check_timestamp: ERROR %s\n", source.c_str());
        return -1;
    }
    record.mtime = static_cast<long>(st.st_mtime);
    // For "main.c" this is ".timest/main.c.ts".
    record.ts_name = std::string(timestamp_dir) + "/" + source + ".ts";
    FILE *f = std::fopen(record.ts_name.c_str(), "r+");
    S2 result = f == nullptr ? create_timestamp(record, dry_run) : compare_timestamp(f, record);
    if (f != nullptr) std::fclose(f);
    record.pending = result == 1;
    return result;
}

S2 commit_timestamp(const timestamp_record &record)
{
    if (!record.pending) return 0;
    // Written over the old text from the start, as a shorter number leaves
    // the rest of a longer one on the next line, which is never read.
    FILE *f = std::fopen(record.ts_name.c_str(), "r+");
    // fprintf may just fill the buffer. The write counts as done when fclose has flushed it
    // without error.
    bool written = f != nullptr && std::fprintf(f, "%li\n", record.mtime) > 0;
    if (f != nullptr && std::fclose(f) != 0) written = false;
    if (!written) {
        std::printf("ERROR: can't update timestamp: '%s'\n", record.ts_name.c_str());
        return -1;
    }
    return 0;
}

void abandon_timestamp(const timestamp_record &record)
{
    // A record that existed before the check is kept: it still holds the old time, so the source
    // stays due.
    if (record.created) unlink(record.ts_name.c_str());
}
