/*
 * Creates a uniquely named directory, resolves the names given to the other methods below it and
 * deletes the tree in the destructor. Files are read and written in binary mode, so object files
 * keep their exact bytes.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "w5test-XXXXXX").string();
    // mkdtemp replaces the X characters in pattern itself, so pattern holds the real name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

temp_dir::~temp_dir()
{
    // With an error code remove_all reports a failure there rather than throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string temp_dir::file(const std::string &name) const
{
    return path + "/" + name;
}

void temp_dir::write(const std::string &name, const std::string &content) const
{
    std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

void temp_dir::write(const std::string &name, const std::vector<unsigned char> &content) const
{
    // The iterator range keeps zero bytes, which a C string would end at.
    write(name, std::string(content.begin(), content.end()));
}

std::string temp_dir::read(const std::string &name) const
{
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool temp_dir::exists(const std::string &name) const
{
    return std::filesystem::exists(file(name));
}
