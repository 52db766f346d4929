// Calls the functions of a built module library directly, with a data memory
// and a stack of its own, as the VM would.
#ifndef W5_TEST_MODULE_HARNESS_H
#define W5_TEST_MODULE_HARNESS_H

#include "w5types.h"

#include <string>
#include <vector>

struct module_harness {
    // Opens build_path(library), e.g. "w5math.so", and tells it the size of
    // data (data_size + stack_size bytes), as the VM does.
    explicit module_harness(const std::string &library, size_t data_size = 65536, size_t stack_size = 4096);
    ~module_harness();
    module_harness(const module_harness &) = delete;
    module_harness &operator=(const module_harness &) = delete;

    // Data memory: the variables first, the stack slice at its end.
    std::vector<U1> data;
    U1 *sp_top;
    U1 *sp_bottom;
    U1 *sp;

    void push_int(S8 v);
    void push_double(F8 v);
    void push_byte(U1 v);
    S8 pop_int();
    F8 pop_double();
    U1 pop_byte();
    // Bytes on the stack.
    size_t depth() const { return static_cast<size_t>(sp_top - sp); }
    // Stores a NUL-terminated string in data memory at offset.
    void put_string(S8 offset, const std::string &text);
    // The NUL-terminated string in data memory at offset.
    std::string string_at(S8 offset) const;

    // Calls the exported function name. Returns false when it returned null;
    // sp is then left as it was before the call. Its standard output is kept
    // in out, its standard error in err.
    bool call(const std::string &name);
    std::string out;
    std::string err;
    // True when the library exports name.
    bool has(const std::string &name) const;

private:
    void *handle;
};

#endif
