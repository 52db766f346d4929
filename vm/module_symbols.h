// Finding a symbol in a module's own file, and where its code lies.
#ifndef W5VM_MODULE_SYMBOLS_H
#define W5VM_MODULE_SYMBOLS_H

#include <cstddef>

constexpr size_t symbol_reason_size = 640;

// Why a symbol the loader found is not to be used, if it is not.
enum class symbol_fault { none, loader, foreign, not_a_function };

struct found_symbol {
    void *address = nullptr;
    symbol_fault fault = symbol_fault::none;
    size_t size = 0;    // the symbol's size in the library's symbol table
    bool data = false;  // the symbol is a data object
};

// Finds name in the library opened as handle, in its own file only: dlsym
// alone also searches the libraries the module depends on, the C library
// among them. A function must be a function symbol; otherwise the symbol
// may be of any kind. The reason of a fault goes to reason.
found_symbol own_symbol(void *handle, const char *name, bool function, char (&reason)[symbol_reason_size]);

// True when address lies in an executable segment of the library opened as handle.
bool in_own_code(void *handle, const void *address);

#endif
