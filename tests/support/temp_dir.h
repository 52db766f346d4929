// A temporary directory removed with everything in it at the end of a test.
#ifndef W5_TEST_TEMP_DIR_H
#define W5_TEST_TEMP_DIR_H

#include <string>
#include <vector>

struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;

    // Path of a file inside the directory.
    std::string file(const std::string &name) const;
    // Writes a file inside the directory (directories on the way are made).
    void write(const std::string &name, const std::string &content) const;
    void write(const std::string &name, const std::vector<unsigned char> &content) const;
    // Whole content of a file inside the directory; empty when it is missing.
    std::string read(const std::string &name) const;
    bool exists(const std::string &name) const;
};

#endif
