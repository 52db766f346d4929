#include "disassembler/object_file.h"

#include "lib-func/data_info.h"
#include "format/opcodes.h"

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
bool ends_with(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Unpacks a packed file by reading the output of "bzip2 -dc path".
bool unpack(const std::string &path, std::vector<U1> &bytes)
{
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const char *argv[] = {"bzip2", "-dc", "--", path.c_str(), nullptr};
    pid_t pid;
    int spawned = posix_spawnp(&pid, "bzip2", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return false;
    }
    U1 buf[65536];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reads big-endian fields from the file bytes, remembering the first short read.
struct reader {
    const std::vector<U1> &bytes;
    size_t pos = 0;

    bool has(size_t n) const { return bytes.size() - pos >= n; }
    S8 quad()
    {
        S8 v = read_big_endian(&bytes[pos], 8);
        pos += 8;
        return v;
    }
    bool marker(const char *text)
    {
        size_t n = std::strlen(text);
        if (!has(n) || std::memcmp(&bytes[pos], text, n) != 0) return false;
        pos += n;
        return true;
    }
};

bool fail(const char *message)
{
    std::printf("ERROR: %s\n", message);
    return false;
}
} // namespace

S8 read_big_endian(const U1 *p, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = (v << 8) | p[i];
    return static_cast<S8>(v);
}

bool read_file_bytes(const std::string &path, std::vector<U1> &bytes)
{
    if (ends_with(path, ".bz2")) {
        FILE *probe = std::fopen(path.c_str(), "rb");
        if (probe == nullptr) {
            std::printf("ERROR: can't open packed object file '%s'!\n", path.c_str());
            return false;
        }
        std::fclose(probe);
        if (!unpack(path, bytes)) {
            std::printf("ERROR: can't run bzip2 to unpack object code: '%s'!\n", path.c_str());
            return false;
        }
        return true;
    }
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        std::printf("ERROR: can't open object file '%s'!\n", path.c_str());
        return false;
    }
    U1 buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool parse_object(const std::vector<U1> &bytes, object_file &object)
{
    reader in{bytes};
    if (!in.has(8)) return fail("can't load header!");
    if (in.quad() != object_magic) return fail("wrong header!");
    if (!in.has(8)) return fail("can't load codesize!");
    S8 code_size = in.quad();
    if (code_size < 17) return fail("code size below one instruction!");
    if (static_cast<uint64_t>(code_size) > bytes.size()) return fail("code size beyond the end of the file!");
    object.code.assign(bytes.begin(), bytes.begin() + code_size);
    for (S8 p = 16; p < code_size;) {
        U1 n = object.code[static_cast<size_t>(p)];
        if (instruction_length[n] == 0) {
            std::printf("ERROR: unknown opcode %i at code position %lli!\n", n, static_cast<long long>(p));
            return false;
        }
        if (p + instruction_length[n] > code_size) return fail("instruction runs past the code size!");
        p += instruction_length[n];
    }
    in.pos = static_cast<size_t>(code_size);
    if (!in.marker("info")) return fail("wrong info header!");
    S8 address = 0;
    for (;;) {
        if (!in.has(1)) return fail("can't load data info!");
        if (in.bytes[in.pos] == 'd') break;
        U1 type = in.bytes[in.pos++];
        if (!in.has(8)) return fail("can't load data info!");
        S8 size = in.quad();
        if (type_element_size(type) == 0) return fail("unknown data type in the info part!");
        if (size < 0 || size % type_element_size(type) != 0) return fail("variable size is not a whole number of elements!");
        if (size > static_cast<S8>(bytes.size())) return fail("variable size beyond the end of the file!");
        object.variables.push_back({type, size, address, {}});
        address += size;
    }
    if (!in.marker("data")) return fail("wrong data header!");
    if (!in.has(8)) return fail("can't load data: SIZE!");
    S8 data_size = in.quad();
    if (data_size != address + 8) return fail("data size does not match the variables!");
    if (in.bytes.size() - in.pos != static_cast<size_t>(address)) return fail("data part length does not match the variables!");
    for (auto &v : object.variables) {
        v.bytes.assign(in.bytes.begin() + static_cast<std::ptrdiff_t>(in.pos),
                       in.bytes.begin() + static_cast<std::ptrdiff_t>(in.pos + static_cast<size_t>(v.size)));
        in.pos += static_cast<size_t>(v.size);
    }
    return true;
}
