#include "build-tool/timestamp.h"

#include "build-tool/commands.h"
#include "build-tool/process.h"
#include "build-tool/record_path.h"
#include "build-tool/safe_file.h"
#include "lib-func/line_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *timestamp_dir = ".timest";

S8 nanoseconds(const timespec &t)
{
    return static_cast<S8>(t.tv_sec) * 1000000000 + static_cast<S8>(t.tv_nsec);
}

S2 create_timestamp(timestamp_record &record, bool dry_run)
{
    std::printf("ERROR: can't open last timestamp: '%s'\n", record.ts_name.c_str());
    record.why = "there is no record";
    if (dry_run) return 1;
    int fd = open(record.ts_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST && refuse_if_link(record.ts_name)) return -1;
    if (fd < 0 || close(fd) != 0) {
        std::printf("ERROR: can't create last timestamp: '%s'\n", record.ts_name.c_str());
        return -1;
    }
    record.created = true;
    return 1;
}

S2 compare_timestamp(FILE *f, timestamp_record &record)
{
    U1 line[64];
    if (fgets_uni(line, sizeof line, f) == nullptr) {
        std::printf("ERROR: can't read last timestamp: '%s'\n", record.ts_name.c_str());
        record.why = "its record is empty";
        return 1;
    }
    long recorded = std::strtol(reinterpret_cast<const char *>(line), nullptr, 10);
    if (recorded != record.mtime) {
        record.why = "'" + record.source + "' changed";
        return 1;
    }
    struct stat written;
    if (fstat(fileno(f), &written) == 0 && record.seen < nanoseconds(written.st_mtim)) return 0;
    record.why = "'" + record.source + "' changed in the second its record was written";
    return 1;
}

// Opens the record for reading, never through a link; null when it cannot
// be opened, with refused set when it is a link.
FILE *open_timestamp(const std::string &name, bool &refused)
{
    refused = !record_dirs_safe(name);
    if (refused) return nullptr;
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        refused = errno == ELOOP && refuse_if_link(name);
        return nullptr;
    }
    FILE *f = fdopen(fd, "r");
    if (f == nullptr) close(fd);
    return f;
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
    if (lstat(timestamp_dir, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    if (refuse_if_link(timestamp_dir)) return 1;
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
    record = timestamp_record{};
    record.source = source;
    if (check_filename(source) != 0) return 2;
    if (access(object_name(source).c_str(), R_OK) != 0) {
        record.why = object_name(source);
        record.why.insert(0, 1, '\'');
        record.why += "' is missing";
        return 1;
    }
    struct stat st;
    if (stat(source.c_str(), &st) != 0) {
        std::printf("check_timestamp: ERROR %s\n", source.c_str());
        return -1;
    }
    record.mtime = static_cast<long>(st.st_mtime);
    record.seen = nanoseconds(st.st_mtim);
    record.ts_name = std::string(timestamp_dir) + "/" + source + ".ts";
    bool refused = false;
    FILE *f = open_timestamp(record.ts_name, refused);
    if (refused) return -1;
    S2 result = f == nullptr ? create_timestamp(record, dry_run) : compare_timestamp(f, record);
    if (f != nullptr) std::fclose(f);
    record.pending = result == 1;
    return result;
}

S2 commit_timestamp(const timestamp_record &record)
{
    if (!record.pending) return 0;
    struct stat st;
    if (stat(record.source.c_str(), &st) == 0 && nanoseconds(st.st_mtim) != record.seen) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "%li\n", record.mtime);
    if (!write_replacing(record.ts_name, text)) {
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
