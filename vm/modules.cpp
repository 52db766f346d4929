// The module table over the platform's dynamic loader.
#include "vm/modules.h"

#include "vm/config.h"
#include "vm/module_symbols.h"
#include "vm/state.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

struct module modules[module_slots];
S8 modules_ind = -1;

namespace {
// A call holds its slot's lock shared while the module function runs; a
// load, bind or release holds it alone, so a library is never closed or
// replaced under a running call. Waiting writers go first: a stream of calls
// on other CPUs cannot hold a release off. While CPU 0 runs alone, nothing
// can change a slot during its own call, and calls take no lock.
std::atomic<bool> calls_locked{false};
// Held around every load and release, over the slot's own lock: a load
// looks at all slots' libraries.
std::mutex table_changes;

pthread_rwlock_t &slot_lock(S8 ind)
{
    static pthread_rwlock_t *locks = [] {
        static pthread_rwlock_t table[module_slots];
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        for (auto &lock : table) pthread_rwlock_init(&lock, &attr);
        pthread_rwlockattr_destroy(&attr);
        return table;
    }();
    return locks[ind];
}

constexpr size_t full_name_size = 256;
constexpr size_t reason_size = symbol_reason_size;
// The ordinary build appends the library suffix; the bounds-checking build
// opens the name as given.
constexpr const char *library_suffix = appends_module_suffix ? ".so" : "";

bool slot_holds_library(const module &m)
{
    return m.name[0] != 0 && m.lptr != nullptr;
}

// True while any CPU is marked running, or while the data lock is taken and
// the records cannot be looked at: a library may then still be executing.
bool cpus_may_run()
{
    if (!threaddata) return false;
    if (pthread_mutex_trylock(&data_mutex) != 0) return true;
    bool running = false;
    for (S8 i = 0; i < max_cpu; i++) running = running || threaddata[i].status != 0;
    pthread_mutex_unlock(&data_mutex);
    return running;
}

void bind_error(const module &m, const U1 *func_name)
{
    std::printf("error set module %s, function: '%s'!\n", reinterpret_cast<const char *>(m.name),
                reinterpret_cast<const char *>(func_name));
}

// Tells a library the size of data memory, through the variable the module
// header gives every module; a module without one of its own (an older
// module) is left alone.
void share_data_memory_size(void *library)
{
    char reason[reason_size];
    if (auto *size = static_cast<S8 *>(own_symbol(library, "w5_data_memory_size", false, reason).address))
        *size = data_mem_size;
}

// True when the library that full_name opens is in the process already but
// no slot opened it: the VM's own program, or a library that the VM or a
// module depends on (the C library). They are no modules, and their
// functions must not become bindable.
bool loaded_but_not_as_module(const char *full_name)
{
    void *present = dlopen(full_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!present) return false;
    bool in_a_slot = false;
    for (const module &m : modules) in_a_slot = in_a_slot || m.lptr == present;
    dlclose(present);
    return !in_a_slot;
}

void forget_native_call(module &m, S8 func_ind)
{
    m.native_kind[func_ind] = native_call_none;
    m.direct[func_ind] = nullptr;
}

// set_module_func on a valid slot, under the slot's lock.
S2 bind_in_slot(module &m, S8 ind, S8 func_ind, const U1 *func_name)
{
    if (func_ind < 0 || func_ind >= module_funcs) {
        bind_error(m, func_name);
        std::printf("function number %lli out of range 0 to 255\n", static_cast<long long>(func_ind));
        return 1;
    }
    if (!slot_holds_library(m)) {
        bind_error(m, func_name);
        std::printf("module slot %lli holds no library\n", static_cast<long long>(ind));
        return 1;
    }
    char reason[reason_size];
    found_symbol found = own_symbol(m.lptr, reinterpret_cast<const char *>(func_name), true, reason);
    m.func[func_ind] = reinterpret_cast<w5_module_func>(found.address);
    forget_native_call(m, func_ind);
    if (found.fault == symbol_fault::none) {
        native_call described = described_native_call(m.lptr, reinterpret_cast<const char *>(m.name),
                                                      reinterpret_cast<const char *>(func_name), found.address);
        if (described.kind < direct_call_first || !calls_locked.load(std::memory_order_relaxed)) {
            m.native_kind[func_ind] = described.kind;
            m.direct[func_ind] = described.direct;
        }
        return 0;
    }
    bind_error(m, func_name);
    // The loader's own text follows the bind error; a reason of the VM's goes to standard error.
    std::fprintf(found.fault == symbol_fault::loader ? stdout : stderr, "%s\n", reason);
    return 1;
}
} // namespace

void init_modules()
{
    for (auto &m : modules) {
        m.name[0] = 0;
        m.lptr = nullptr;
        for (auto &f : m.func) f = nullptr;
        for (S8 f = 0; f < module_funcs; f++) forget_native_call(m, f);
    }
}

S2 load_module(const U1 *name, S8 ind)
{
    const char *module_name = reinterpret_cast<const char *>(name);
    if (!module_slot_valid(ind)) {
        std::printf("error load module: slot %lli out of range 0 to 31!\n", static_cast<long long>(ind));
        return 1;
    }
    size_t length = strnlen(module_name, full_name_size);
    if (length + std::strlen(library_suffix) >= full_name_size) {
        std::printf("error load module: name too long, at most %zu characters!\n",
                    full_name_size - 1 - std::strlen(library_suffix));
        return 1;
    }
    char full_name[full_name_size];
    std::snprintf(full_name, sizeof full_name, "%s%s", module_name, library_suffix);
    // Both builds take both forms of a name: when the file of the build's
    // own form cannot be opened, the other form's is tried, the name as given
    // when it ends in ".so", else the name with ".so".
    bool has_suffix = length >= 3 && std::strcmp(module_name + length - 3, ".so") == 0;
    char other_name[full_name_size];
    int other_length = std::snprintf(other_name, sizeof other_name, "%s%s", module_name, has_suffix ? "" : ".so");
    bool other_form = other_length < static_cast<int>(full_name_size) && std::strcmp(other_name, full_name) != 0;

    std::lock_guard<std::mutex> changing(table_changes);
    module &m = modules[ind];
    // The loader's reasons, shown when neither file opens: a missing file, a
    // missing symbol the library needs, a wrong format.
    char reasons[2][reason_size];
    int attempts = 0;
    for (const char *file_name : {full_name, other_form ? other_name : nullptr}) {
        if (!file_name) break;
        if (loaded_but_not_as_module(file_name)) {
            std::printf("error load module %s!\n", full_name);
            std::fprintf(stderr, "load module %s: a library of the VM or of a loaded module, not a module\n",
                         file_name);
            return 1;
        }
        pthread_rwlock_wrlock(&slot_lock(ind));
        m.lptr = dlopen(file_name, RTLD_LAZY);
        if (m.lptr) {
            share_data_memory_size(m.lptr);
            std::memcpy(m.name, file_name, std::strlen(file_name) + 1);
            pthread_rwlock_unlock(&slot_lock(ind));
            // Printed after the copy: when name is the slot's own field, it shows the file name.
            if (!silent_run) std::printf("module: %lli %s loaded\n", static_cast<long long>(ind), module_name);
            return 0;
        }
        std::snprintf(reasons[attempts++], reason_size, "load module %s: %s", file_name, dlerror());
        pthread_rwlock_unlock(&slot_lock(ind));
    }
    std::printf("error load module %s!\n", full_name);
    for (int i = 0; i < attempts; i++) std::fprintf(stderr, "%s\n", reasons[i]);
    return 1;
}

S2 set_module_func(S8 ind, S8 func_ind, const U1 *func_name)
{
    if (!module_slot_valid(ind)) {
        std::printf("error set module: slot %lli out of range 0 to 31!\n", static_cast<long long>(ind));
        return 1;
    }
    pthread_rwlock_wrlock(&slot_lock(ind));
    S2 status = bind_in_slot(modules[ind], ind, func_ind, func_name);
    pthread_rwlock_unlock(&slot_lock(ind));
    return status;
}

U1 *call_module_func(S8 ind, S8 func_ind, U1 *sp, U1 *sp_top, U1 *sp_bottom, U1 *data)
{
    if (!module_slot_valid(ind) || func_ind < 0 || func_ind >= module_funcs) {
        std::printf("error call module: slot %lli, function %lli out of range!\n", static_cast<long long>(ind),
                    static_cast<long long>(func_ind));
        return nullptr;
    }
    bool locked = calls_locked.load(std::memory_order_relaxed);
    if (locked) pthread_rwlock_rdlock(&slot_lock(ind));
    w5_module_func f = modules[ind].func[func_ind];
    U1 *result = f ? f(sp, sp_top, sp_bottom, data) : nullptr;
    if (locked) pthread_rwlock_unlock(&slot_lock(ind));
    if (!f)
        std::printf("error call module: slot %lli, function %lli is not bound!\n", static_cast<long long>(ind),
                    static_cast<long long>(func_ind));
    return result;
}

void lock_module_calls()
{
    if (calls_locked.exchange(true, std::memory_order_relaxed)) return;
    // Only this CPU runs: no direct call is under way.
    for (module &m : modules)
        for (S8 f = 0; f < module_funcs; f++)
            if (m.native_kind[f] >= direct_call_first) forget_native_call(m, f);
}

void share_data_memory_size_with_modules()
{
    for (const module &m : modules)
        if (slot_holds_library(m)) share_data_memory_size(m.lptr);
}

void free_module(S8 ind)
{
    if (!module_slot_valid(ind)) return;
    module &m = modules[ind];
    std::lock_guard<std::mutex> changing(table_changes);
    pthread_rwlock_wrlock(&slot_lock(ind));
    if (m.name[0] != 0) {
        if (m.lptr) dlclose(m.lptr);
        // Bindings die with the library: clear them so that a stale one is never called.
        m.lptr = nullptr;
        for (auto &f : m.func) f = nullptr;
        for (S8 f = 0; f < module_funcs; f++) forget_native_call(m, f);
        m.name[0] = 0;
    }
    pthread_rwlock_unlock(&slot_lock(ind));
}

void free_modules()
{
    if (cpus_may_run()) return;
    for (S8 i = module_slots - 1; i >= 0; i--) {
        if (modules[i].name[0] == 0) continue;
        if (!silent_run)
            std::printf("free_modules: module %lli %s free.\n", static_cast<long long>(i),
                        reinterpret_cast<const char *>(modules[i].name));
        free_module(i);
    }
    // No CPU runs and no library is loaded: the next program of this process
    // starts with one CPU again.
    calls_locked.store(false, std::memory_order_relaxed);
}
