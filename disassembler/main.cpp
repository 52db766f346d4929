// w5dis: prints an object file as source that w5asm assembles to the same file.
#include "disassembler/object_file.h"
#include "disassembler/source_writer.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
void show_usage()
{
    std::printf("w5dis <program>[.w5obj | .w5obj.bz2]\n");
    std::printf("prints the object file as assembly source on standard output\n");
}

// The file to read: the name as given if it exists, else with ".w5obj", else with ".w5obj.bz2".
std::string find_object(const std::string &name)
{
    for (const char *suffix : {"", ".w5obj", ".w5obj.bz2"}) {
        std::string path = name + suffix;
        if (access(path.c_str(), R_OK) == 0) return path;
    }
    return name + ".w5obj";
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-?") {
        show_usage();
        return 1;
    }
    std::vector<U1> bytes;
    object_file object;
    if (!read_file_bytes(find_object(argv[1]), bytes) || !parse_object(bytes, object)) return 1;
    return write_source(object, stdout) ? 0 : 1;
}
