#include "vm/module_descriptions.h"

#include "vm/module_symbols.h"
#include "w5module.h"

#include <cstdio>
#include <cstring>

direct_form direct_form_of(int number)
{
    // Numbered by the count of arguments, then their kinds, then the result's kind.
    int index = number / 2 + 1;
    int arguments = 0;
    while (index >> (arguments + 1) != 0) arguments++;
    return {arguments, static_cast<U1>(index - (1 << arguments)), number % 2 == 1};
}

int direct_form_number(const char *text)
{
    int arguments = 0;
    int bits = 0;
    for (; text[arguments] == 'd' || text[arguments] == 'i'; arguments++) {
        if (arguments == direct_arguments_max) return -1;
        if (text[arguments] == 'i') bits |= 1 << arguments;
    }
    const char *result = text + arguments;
    if (result[0] != '>' || (result[1] != 'd' && result[1] != 'i') || result[2] != 0) return -1;
    return ((1 << arguments) - 1 + bits) * 2 + (result[1] == 'i' ? 1 : 0);
}

namespace {

constexpr size_t symbol_name_size = 300;

// The symbol of the description prefix##name in the module's own file, or null.
found_symbol description_symbol(void *handle, const char *prefix, const char *name)
{
    char symbol[symbol_name_size];
    if (std::snprintf(symbol, sizeof symbol, "%s%s", prefix, name) >= static_cast<int>(sizeof symbol)) return {};
    char reason[symbol_reason_size];
    return own_symbol(handle, symbol, false, reason);
}

// Why the direct-call description d of the function bound as bound is not to be used, or null.
const char *direct_fault(void *handle, const found_symbol &symbol, const w5_direct_description &d, const void *bound,
                         char (&why)[160])
{
    // Nothing beyond the symbol's own bytes is read. (A module built with the
    // address sanitizer gives its objects larger sizes, with their guard zones.)
    if (!symbol.data) {
        std::snprintf(why, sizeof why, "it is no data object");
    } else if (symbol.size < sizeof(w5_direct_description)) {
        std::snprintf(why, sizeof why, "it has %zu bytes, fewer than %zu", symbol.size, sizeof(w5_direct_description));
    } else if (d.version != W5_DIRECT_VERSION) {
        std::snprintf(why, sizeof why, "its version is %d, not %d", static_cast<int>(d.version), W5_DIRECT_VERSION);
    } else if (std::memchr(d.form, 0, sizeof d.form) == nullptr || direct_form_number(d.form) < 0) {
        std::snprintf(why, sizeof why, "its form is not up to %d arguments, '>' and one result, each d or i",
                      direct_arguments_max);
    } else if (reinterpret_cast<const void *>(d.module_function) != bound) {
        std::snprintf(why, sizeof why, "it belongs to another module function");
    } else if (!in_own_code(handle, reinterpret_cast<const void *>(d.function))) {
        std::snprintf(why, sizeof why, "its function lies outside the module's code");
    } else {
        return nullptr;
    }
    return why;
}

} // namespace

native_call described_native_call(void *handle, const char *file_name, const char *name, const void *bound)
{
    found_symbol operation = description_symbol(handle, "w5_operation_", name);
    if (operation.address != nullptr) {
        U1 o = *static_cast<const U1 *>(operation.address);
        if (o != W5_OPERATION_NONE && o <= W5_OPERATION_CEIL) return {nullptr, o};
    }
    found_symbol direct = description_symbol(handle, "w5_direct_", name);
    if (direct.address == nullptr) return {nullptr, native_call_none};
    const auto &d = *static_cast<const w5_direct_description *>(direct.address);
    char why[160];
    if (const char *fault = direct_fault(handle, direct, d, bound, why)) {
        std::fprintf(stderr, "module %s: the direct-call description of %s is ignored: %s\n", file_name, name, fault);
        return {nullptr, native_call_none};
    }
    return {reinterpret_cast<void *>(d.function),
            static_cast<U1>(direct_call_first + direct_form_number(d.form))};
}
