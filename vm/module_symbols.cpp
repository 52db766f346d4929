#include "vm/module_symbols.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

found_symbol own_symbol(void *handle, const char *name, bool function, char (&reason)[symbol_reason_size])
{
    dlerror();
    void *address = dlsym(handle, name);
    if (const char *error = dlerror()) {
        std::snprintf(reason, sizeof reason, "%s", error);
        return {nullptr, symbol_fault::loader, 0, false};
    }
    link_map *own = nullptr;
    link_map *found = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(address, &info, reinterpret_cast<void **>(&found), RTLD_DL_LINKMAP) == 0 || found != own) {
        std::snprintf(reason, sizeof reason, "%s: symbol %s is not defined in this module (found in %s)",
                      own ? own->l_name : "?", name, !found ? "no library" : found->l_name[0] ? found->l_name : "the VM");
        return {nullptr, symbol_fault::foreign, 0, false};
    }
    ElfW(Sym) *symbol = nullptr;
    bool entry = dladdr1(address, &info, reinterpret_cast<void **>(&symbol), RTLD_DL_SYMENT) != 0 && symbol != nullptr &&
                 info.dli_saddr == address;
    size_t size = entry ? symbol->st_size : 0;
    unsigned type = entry ? ELF64_ST_TYPE(symbol->st_info) : STT_NOTYPE;
    if (!function) return {address, symbol_fault::none, size, type == STT_OBJECT};
    if (type == STT_FUNC || type == STT_GNU_IFUNC) return {address, symbol_fault::none, size, false};
    std::snprintf(reason, sizeof reason, "%s: symbol %s is not a function", own->l_name, name);
    return {nullptr, symbol_fault::not_a_function, 0, false};
}

namespace {

struct code_query {
    const link_map *library;
    uintptr_t address;
    bool found;
};

int look_in_segments(dl_phdr_info *info, size_t, void *data)
{
    auto &q = *static_cast<code_query *>(data);
    if (info->dlpi_addr != q.library->l_addr || std::strcmp(info->dlpi_name, q.library->l_name) != 0) return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && q.address >= start &&
            q.address - start < segment.p_memsz)
            q.found = true;
    }
    return 1;
}

} // namespace

bool in_own_code(void *handle, const void *address)
{
    link_map *own = nullptr;
    if (address == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 || own == nullptr) return false;
    code_query q{own, reinterpret_cast<uintptr_t>(address), false};
    dl_iterate_phdr(look_in_segments, &q);
    return q.found;
}
