/*
 * Loads a module library and calls its functions by name inside the test process. One byte array
 * holds the data memory with the stack behind it; pushes move sp down towards sp_bottom and pops
 * move it back up to sp_top. A call hands these pointers to the module, captures what it prints,
 * and takes over the returned stack pointer if there is one.
 */
#include "tests/support/module_harness.h"

#include "tests/support/run.h"
#include "w5module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

module_harness::module_harness(const std::string &library, size_t data_size, size_t stack_size)
    : data(data_size + stack_size, 0)
{
    // The stack is empty when sp equals sp_top, the last byte of the array.
    sp_bottom = data.data() + data_size;
    sp_top = data.data() + data_size + stack_size - 1;
    sp = sp_top;
    handle = dlopen(build_path(library).c_str(), RTLD_NOW | RTLD_LOCAL);
    // Throwing here means the destructor does not run, so dlclose never gets a null handle.
    if (handle == nullptr) throw std::runtime_error(dlerror());
    // As the VM does: the module's range checks measure against this size.
    if (auto *size = static_cast<S8 *>(dlsym(handle, "w5_data_memory_size"))) *size = static_cast<S8>(data.size());
}

module_harness::~module_harness()
{
    dlclose(handle);
}

void module_harness::push_int(S8 v)
{
    U1 *next = stpushi(v, sp, sp_bottom);
    // sp changes only after a push that succeeded, so a full stack stays as it was.
    if (next == nullptr) throw std::runtime_error("test stack full");
    sp = next;
}

void module_harness::push_double(F8 v)
{
    U1 *next = stpushd(v, sp, sp_bottom);
    if (next == nullptr) throw std::runtime_error("test stack full");
    sp = next;
}

void module_harness::push_byte(U1 v)
{
    U1 *next = stpushb(v, sp, sp_bottom);
    if (next == nullptr) throw std::runtime_error("test stack full");
    sp = next;
}

S8 module_harness::pop_int()
{
    S8 v;
    U1 *next = stpopi(reinterpret_cast<U1 *>(&v), sp, sp_top);
    if (next == nullptr) throw std::runtime_error("test stack empty");
    sp = next;
    return v;
}

F8 module_harness::pop_double()
{
    F8 v;
    U1 *next = stpopd(reinterpret_cast<U1 *>(&v), sp, sp_top);
    if (next == nullptr) throw std::runtime_error("test stack empty");
    sp = next;
    return v;
}

U1 module_harness::pop_byte()
{
    U1 v;
    U1 *next = stpopb(&v, sp, sp_top);
    if (next == nullptr) throw std::runtime_error("test stack empty");
    sp = next;
    return v;
}

void module_harness::put_string(S8 offset, const std::string &text)
{
    // Copies the terminator too; the caller must leave text.size() + 1 bytes at offset.
    std::memcpy(data.data() + offset, text.c_str(), text.size() + 1);
}

std::string module_harness::string_at(S8 offset) const
{
    // Reads up to the first zero byte, so there must be one at or after offset.
    return std::string(reinterpret_cast<const char *>(data.data() + offset));
}

bool module_harness::has(const std::string &name) const
{
    return dlsym(handle, name.c_str()) != nullptr;
}

bool module_harness::call(const std::string &name)
{
    auto f = reinterpret_cast<w5_module_func>(dlsym(handle, name.c_str()));
    if (f == nullptr) throw std::runtime_error("module does not export " + name);
    // Capturing starts after the name was found, so the exception above cannot leave it switched
    // on.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    U1 *next = f(sp, sp_top, sp_bottom, data.data());
    // Text still in the stdio buffers has to be written out before the capture ends.
    std::fflush(stdout);
    std::fflush(stderr);
    err = testing::internal::GetCapturedStderr();
    out = testing::internal::GetCapturedStdout();
    // Null means the call failed. sp then keeps its value from before the call, with the arguments
    // still on the stack, until a test resets it.
    if (next == nullptr) return false;
    sp = next;
    return true;
}
