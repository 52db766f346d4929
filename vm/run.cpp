// The interpreter: one invocation runs one CPU on its own thread. Control
// passes from handler to handler through a 256-entry table of label
// addresses; opcodes without a handler, and the sentinel byte after the code,
// lead to a fatal handler, so dispatch needs no test. The ordinary instance
// dispatches on its copy of the code, in which runs of instructions that
// loops repeat carry opcodes of their own (vm/fused_code.h).
#include "format/byteorder.h"
#include "format/code.h"
#include "format/object_file.h"
#include "lib-func/code_datasize.h"
#include "format/opcodes.h"
#include "vm/config.h"
#include "vm/cpu.h"
#include "vm/cpu_faults.h"
#include "vm/fused_code.h"
#include "vm/fuzz_budget.h"
#include "vm/jit/native_code.h"
#include "vm/memory_bounds.h"
#include "vm/observe.h"
#include "vm/sampling_profile.h"
#include "vm/state.h"
#include "vm/whereabouts.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The compares, with their register file and operator; each has a form fused
// with the jmpi after it (vm/fused_code.h), as noti has. Arguments after the
// list's own go to each X.
#define W5_INTEGER_COMPARE_LIST(X, ...) \
    X(eqi, ri, ==, __VA_ARGS__)         \
    X(neqi, ri, !=, __VA_ARGS__)        \
    X(gri, ri, >, __VA_ARGS__)          \
    X(lsi, ri, <, __VA_ARGS__)          \
    X(greqi, ri, >=, __VA_ARGS__)       \
    X(lseqi, ri, <=, __VA_ARGS__)
#define W5_COMPARE_LIST(X)        \
    W5_INTEGER_COMPARE_LIST(X, ) \
    X(eqd, rd, ==, )              \
    X(neqd, rd, !=, )             \
    X(grd, rd, >, )               \
    X(lsd, rd, <, )               \
    X(greqd, rd, >=, )            \
    X(lseqd, rd, <=, )
// The double operations, with their operator; each pair of them in which the
// second reads the first's result has a fused form (vm/fused_code.h).
#define W5_DOUBLE_OPERATION_LIST(X, ...) \
    X(addd, +, __VA_ARGS__)              \
    X(subd, -, __VA_ARGS__)              \
    X(muld, *, __VA_ARGS__)              \
    X(divd, /, __VA_ARGS__)
#define W5_DOUBLE_OPERATION_PAIRS(X)              \
    W5_DOUBLE_OPERATION_LIST(X, addd, +)          \
    W5_DOUBLE_OPERATION_LIST(X, subd, -)          \
    W5_DOUBLE_OPERATION_LIST(X, muld, *)          \
    W5_DOUBLE_OPERATION_LIST(X, divd, /)
// The integer operations fused with a load or an integer operation before
// them, with their operator on the operands as unsigned values (so that sums
// and products wrap).
#define W5_INTEGER_OPERATION_LIST(X, ...) \
    X(addi, +, __VA_ARGS__)               \
    X(subi, -, __VA_ARGS__)               \
    X(muli, *, __VA_ARGS__)               \
    X(bandi, &, __VA_ARGS__)              \
    X(bori, |, __VA_ARGS__)               \
    X(bxori, ^, __VA_ARGS__)
#define W5_INTEGER_OPERATION_PAIRS(X)       \
    W5_INTEGER_OPERATION_LIST(X, addi, +)  \
    W5_INTEGER_OPERATION_LIST(X, subi, -)  \
    W5_INTEGER_OPERATION_LIST(X, muli, *)  \
    W5_INTEGER_OPERATION_LIST(X, bandi, &) \
    W5_INTEGER_OPERATION_LIST(X, bori, |)  \
    W5_INTEGER_OPERATION_LIST(X, bxori, ^)
// The loads of bytes and quadwords, the elements of byte strings and integer
// arrays, with the type they read and their access limit; each has forms
// fused with an integer operation. (Such forms of the other widths would
// make GCC keep every width's limit in a host register, and the jumpstack
// index of jsr and rts in memory.)
#define W5_ELEMENT_LOAD_LIST(X) \
    X(pushb, U1, lim1)          \
    X(pushqw, uint64_t, lim8)
// All integer loads; each has forms fused with an integer compare and its jmpi.
#define W5_INTEGER_LOAD_LIST(X) \
    W5_ELEMENT_LOAD_LIST(X)     \
    X(pushw, U2, lim2)          \
    X(pushdw, uint32_t, lim4)

// The copy of the code with fused instructions that every CPU of the
// ordinary interpreter runs on: it depends on the code alone. CPU 0 makes it
// before it starts any other CPU; release_interpreter frees it.
U1 *fused_code = nullptr;

long long address_value(const U1 *p)
{
    return static_cast<long long>(reinterpret_cast<intptr_t>(p));
}

// Fills jumpoffs with the label targets and checks every opcode and target.
bool fill_jump_offsets(cpu_state &cpu)
{
    for (S8 i : code_walk(code, code_size)) {
        U1 n = code[i];
        if (instruction_length[n] == 0) {
            char message[64];
            std::snprintf(message, sizeof message, "FATAL error: setting jump offset failed! opcode: %i", n);
            std::printf("%s\n", message);
            cpu.ep = i;
            cpu_fail(cpu, message);
            return false;
        }
        if (label_field(n) != 0) {
            S8 target = label_target(code, i);
            if (!is_instruction_start(target)) {
                char message[128];
                std::snprintf(message, sizeof message, "FATAL error: setting jump offset failed! no instruction at target: %lli",
                              static_cast<long long>(target));
                cpu.ep = i;
                cpu_fatal(cpu, message);
                return false;
            }
            cpu.jumpoffs[i] = target;
        }
    }
    return true;
}

// Copies the starter's stack content into this CPU's slice, top byte first.
void take_over_stack(const struct threaddata &record)
{
    if (record.sp == record.sp_top || record.sp > record.sp_top) return;
    size_t bytes = static_cast<size_t>(record.sp_top - record.sp) + 1;
    std::memmove(record.sp_top_thread - (bytes - 1), record.sp, bytes);
}

void show_stack(S8 c, const struct threaddata &record)
{
    long long n = static_cast<long long>(c);
    std::printf("%lli stack size: %lli\n", n, static_cast<long long>(stack_size));
    std::printf("%lli sp top: %lli\n", n, address_value(record.sp_top_thread));
    std::printf("%lli sp bottom: %lli\n", n, address_value(record.sp_bottom_thread));
    std::printf("%lli sp: %lli\n", n, address_value(record.sp_thread));
    std::printf("%lli sp caller top: %lli\n", n, address_value(record.sp_top));
    std::printf("%lli sp caller bottom: %lli\n", n, address_value(record.sp_bottom));
}

// Prepares a CPU up to its first instruction; false when it cannot start
// (ended through cpu_fail).
bool start_cpu(cpu_state &cpu, S8 c)
{
    cpu.cpu_core = c;
    cpu.jumpstack_ind = -1;
    cpu.jumpoffs = static_cast<S8 *>(std::calloc(static_cast<size_t>(code_size), sizeof(S8)));
    if (cpu.jumpoffs == nullptr) {
        char message[96];
        std::snprintf(message, sizeof message, "ERROR: can't allocate %lli bytes for jumpoffsets!", static_cast<long long>(code_size));
        std::printf("%s\n", message);
        cpu_fail(cpu, message);
        return false;
    }
    pthread_mutex_lock(&data_mutex);
    struct threaddata record = threaddata[c];
    pthread_mutex_unlock(&data_mutex);
    cpu.sp = record.sp_thread;
    cpu.sp_top = record.sp_top_thread;
    cpu.sp_bottom = record.sp_bottom_thread;
    if (!silent_run) show_stack(c, record);
    take_over_stack(record);
    if (!fill_jump_offsets(cpu)) return false;
    cpu.ep = record.ep_startpos;
    if (!is_instruction_start(cpu.ep)) {
        char message[96];
        std::snprintf(message, sizeof message, "FATAL ERROR: start position %lli is not an instruction!",
                      static_cast<long long>(cpu.ep));
        cpu_fatal(cpu, message);
        return false;
    }
    if (!silent_run) {
        std::printf("CPU %lli ready\n", static_cast<long long>(c));
        show_code_data_size(code_size, data_mem_size);
        std::printf("ep: %lli\n\n", static_cast<long long>(cpu.ep));
    }
    return true;
}

// The double operations with X as the host's first operand, as the compiled
// code has it: the host gives the first operand's NaN, and a compiler left to
// itself may give the other NaN, or a NaN Y of X - Y with its sign flipped.
// Other hosts have no compiled code to agree with and use the operators.
#if defined(__x86_64__)
#define W5_DOUBLE_OPERATION_FUNCTION(name, instruction, op)              \
    inline F8 double_##name(F8 x, F8 y)                                  \
    {                                                                    \
        asm(instruction " %1, %0" : "+x"(x) : "xm"(y));                  \
        return x;                                                        \
    }
#else
#define W5_DOUBLE_OPERATION_FUNCTION(name, instruction, op) \
    inline F8 double_##name(F8 x, F8 y) { return x op y; }
#endif
W5_DOUBLE_OPERATION_FUNCTION(addd, "addsd", +)
W5_DOUBLE_OPERATION_FUNCTION(subd, "subsd", -)
W5_DOUBLE_OPERATION_FUNCTION(muld, "mulsd", *)
W5_DOUBLE_OPERATION_FUNCTION(divd, "divsd", /)
#undef W5_DOUBLE_OPERATION_FUNCTION

// The interpreter of one CPU, instantiated twice: the ordinary instance, and
// the observed one that calls the observer before flagged instructions.
template <bool observed>
void *interpret(S8 cpu_core)
{
    cpu_state cpu{};
    if (!start_cpu(cpu, cpu_core)) return end_cpu(cpu);
    set_running_cpu(cpu_core, &cpu);

    void *handlers[dispatch_entries];
    for (void *&handler : handlers) handler = &&op_invalid;
#define W5_HANDLER_ENTRY(num, name, ...) handlers[num] = &&op_##name;
    W5_OPCODE_LIST(W5_HANDLER_ENTRY)
#undef W5_HANDLER_ENTRY
#define W5_FUSED_ENTRY(name, ...) handlers[fused_branch(OP_##name)] = &&op_##name##_jmpi;
    W5_COMPARE_LIST(W5_FUSED_ENTRY)
#undef W5_FUSED_ENTRY
#define W5_LOAD_BRANCH_ENTRY(name, regs, op, load) \
    handlers[fused_load_branch(OP_##load, OP_##name)] = &&op_##load##_##name##_jmpi;
#define W5_LOAD_BRANCH_ENTRIES(load, ...) W5_INTEGER_COMPARE_LIST(W5_LOAD_BRANCH_ENTRY, load)
    W5_INTEGER_LOAD_LIST(W5_LOAD_BRANCH_ENTRIES)
#undef W5_LOAD_BRANCH_ENTRIES
#undef W5_LOAD_BRANCH_ENTRY
#define W5_LOAD_OPERATION_ENTRY(name, op, load)                                                       \
    handlers[fused_load_operation(OP_##load, OP_##name, result_as_x)] = &&op_##load##_##name##_x;    \
    handlers[fused_load_operation(OP_##load, OP_##name, result_as_y)] = &&op_##load##_##name##_y;
#define W5_LOAD_OPERATION_ENTRIES(load, ...) W5_INTEGER_OPERATION_LIST(W5_LOAD_OPERATION_ENTRY, load)
    W5_ELEMENT_LOAD_LIST(W5_LOAD_OPERATION_ENTRIES)
#undef W5_LOAD_OPERATION_ENTRIES
#undef W5_LOAD_OPERATION_ENTRY
#define W5_OPERATION_PAIR_ENTRY(second, op2, first, op1)                                                      \
    handlers[fused_operations(OP_##first, OP_##second, result_as_x)] = &&op_##first##_##second##_x;          \
    handlers[fused_operations(OP_##first, OP_##second, result_as_y)] = &&op_##first##_##second##_y;          \
    handlers[fused_operations(OP_##first, OP_##second, result_as_x | result_as_y)] = &&op_##first##_##second##_xy;
    W5_DOUBLE_OPERATION_PAIRS(W5_OPERATION_PAIR_ENTRY)
#undef W5_OPERATION_PAIR_ENTRY
#define W5_INTEGER_PAIR_ENTRY(second, op2, first, op1)                                                    \
    handlers[fused_integer_operations(OP_##first, OP_##second, result_as_x)] = &&op_##first##_##second##_x; \
    handlers[fused_integer_operations(OP_##first, OP_##second, result_as_y)] = &&op_##first##_##second##_y;
    W5_INTEGER_OPERATION_PAIRS(W5_INTEGER_PAIR_ENTRY)
#undef W5_INTEGER_PAIR_ENTRY
    handlers[fused_branch(OP_noti)] = &&op_noti_jmpi;
    // The table dispatch reads: handlers, but while the Ctrl-C question asks
    // where this CPU is (vm/whereabouts.h). Its relaxed loads are plain loads.
    std::atomic<void *> jumpt[dispatch_entries];
    for (int i = 0; i < dispatch_entries; i++) jumpt[i].store(handlers[i], std::memory_order_relaxed);
    offer_dispatch_table(cpu_core, jumpt, handlers, &&op_note);

    // The ordinary instance runs on the copy with the fused runs of
    // instructions, which CPU 0 makes once its pre-pass has checked the code,
    // or on the code itself when there is no memory for the copy; the
    // observed one stops before every instruction and runs on the code.
    if (!observed && cpu_core == 0 && fused_code == nullptr) fused_code = fuse_instructions(code, code_size);
    const U1 *const cp = !observed && fused_code != nullptr ? fused_code : code;
    U1 *const dm = data;
    const S8 *const jo = cpu.jumpoffs;
    S8 *const ri = cpu.regi;
    F8 *const rd = cpu.regd;
    U1 *sp = cpu.sp;
    U1 *const sp_top = cpu.sp_top;
    U1 *const sp_bottom = cpu.sp_bottom;
    // The room rules of 8-byte pushes and pops as one comparison of sp each.
    const uintptr_t push8_lowest = reinterpret_cast<uintptr_t>(sp_bottom) + 8;
    const uintptr_t pop8_highest = reinterpret_cast<uintptr_t>(sp_top) - 8;
    // A local, not the record's field, so that it lives in a register.
    S8 jumpstack_ind = cpu.jumpstack_ind;
    const uint64_t lim1 = access_limit(data_mem_size, 1), lim2 = access_limit(data_mem_size, 2),
                   lim4 = access_limit(data_mem_size, 4), lim8 = access_limit(data_mem_size, 8);
    uint64_t fault_address = 0;
    cpu_fault fault = fault_end_of_code;
    S8 fault_value = 0;
    S8 ep = cpu.ep;
    char message[160];
    // The observed instance reads a flag per instruction; without flags of the
    // observer's own it reads a zeroed set (code_size + 1: the end of code too).
    U1 *const unflagged = observed && observe_at == nullptr
                              ? static_cast<U1 *>(std::calloc(static_cast<size_t>(code_size) + 1, 1))
                              : nullptr;
    U1 *const at = observed ? (observe_at != nullptr ? observe_at : unflagged) : nullptr;
    if constexpr (observed) {
        if (at == nullptr) {
            std::snprintf(message, sizeof message, "ERROR: can't allocate %lli bytes for observation flags!",
                          static_cast<long long>(code_size) + 1);
            goto fatal;
        }
    }

// Argument k (from 1) of the instruction at ep, which is a name.
#define ARG(name, k) operand_byte<OP_##name, k>(cp, ep)
// The 8-byte argument k of the instruction at ep.
#define WORD_ARG(name, k) operand_word<OP_##name, k>(cp, ep)
// Passes control to the handler of the instruction at ep; the observed
// instance first calls the observer when that position is flagged.
#define DISPATCH()                                                                          \
    do {                                                                                    \
        if constexpr (observed) {                                                           \
            if (observe_every.load(std::memory_order_relaxed) | __atomic_load_n(at + ep, __ATOMIC_RELAXED)) { \
                cpu.ep = ep;                                                                \
                cpu.sp = sp;                                                                \
                cpu.jumpstack_ind = jumpstack_ind;                                          \
                observer(cpu);                                                              \
            }                                                                               \
        }                                                                                   \
        goto *jumpt[cp[ep]].load(std::memory_order_relaxed);                                \
    } while (0)
#define NEXT(name)                    \
    do {                              \
        W5_BUDGET_TICK();             \
        ep += length_of(OP_##name);   \
        DISPATCH();                   \
    } while (0)
#define JUMP(target)             \
    do {                         \
        W5_BUDGET_TICK();        \
        ep = (target);           \
        DISPATCH();              \
    } while (0)
#define CHECK_ACCESS(address, limit)  \
    do {                              \
        if ((address) >= (limit)) {   \
            fault_address = (address);\
            goto data_fault;          \
        }                             \
    } while (0)
// The bounds-checking build checks each data access against the variables
// first; the ordinary build compiles this to nothing.
#define CHECK_BOUNDS(base, offset)                                         \
    do {                                                                   \
        if constexpr (checks_variable_bounds) {                            \
            if (memory_bounds((base), (offset)) != 0) goto bounds_fault;   \
        }                                                                  \
    } while (0)
// Declares value, what the integer load at ep reads (zero-extended), after
// the checks of its address.
#define LOADED(load, type, limit, value)                      \
    CHECK_BOUNDS(ri[ARG(load, 1)], ri[ARG(load, 2)]);         \
    uint64_t address = REG_ADDRESS(load, 1, 2);               \
    CHECK_ACCESS(address, limit);                             \
    type loaded;                                              \
    std::memcpy(&loaded, dm + address, sizeof loaded);        \
    S8 value = static_cast<S8>(loaded)
#define REG_ADDRESS(name, x, y) (static_cast<uint64_t>(ri[ARG(name, x)]) + static_cast<uint64_t>(ri[ARG(name, y)]))
#define FIELD_ADDRESS(name) (static_cast<uint64_t>(WORD_ARG(name, 1)) + static_cast<uint64_t>(WORD_ARG(name, 2)))

    DISPATCH();

// pushb, pushw, pushdw, pushqw: regi[Z] = the byte, word, doubleword or
// quadword at regi[X] + regi[Y], zero-extended
#define W5_LOAD_HANDLER(load, type, limit) \
    op_##load: {                           \
        LOADED(load, type, limit, value);  \
        ri[ARG(load, 3)] = value;          \
        NEXT(load);                        \
    }
    W5_INTEGER_LOAD_LIST(W5_LOAD_HANDLER)
#undef W5_LOAD_HANDLER
// pushd: regd[Z] = double at regi[X] + regi[Y]
op_pushd: {
    CHECK_BOUNDS(ri[ARG(pushd, 1)], ri[ARG(pushd, 2)]);
    uint64_t a = REG_ADDRESS(pushd, 1, 2);
    CHECK_ACCESS(a, lim8);
    std::memcpy(&rd[ARG(pushd, 3)], dm + a, 8);
    NEXT(pushd);
}
// pullb: byte at regi[Y] + regi[Z] = low 8 bits of regi[X]
op_pullb: {
    CHECK_BOUNDS(ri[ARG(pullb, 2)], ri[ARG(pullb, 3)]);
    uint64_t a = REG_ADDRESS(pullb, 2, 3);
    CHECK_ACCESS(a, lim1);
    dm[a] = static_cast<U1>(ri[ARG(pullb, 1)]);
    NEXT(pullb);
}
// pullw: word at regi[Y] + regi[Z] = low 16 bits of regi[X]
op_pullw: {
    CHECK_BOUNDS(ri[ARG(pullw, 2)], ri[ARG(pullw, 3)]);
    uint64_t a = REG_ADDRESS(pullw, 2, 3);
    CHECK_ACCESS(a, lim2);
    U2 v = static_cast<U2>(ri[ARG(pullw, 1)]);
    std::memcpy(dm + a, &v, 2);
    NEXT(pullw);
}
// pulldw: doubleword at regi[Y] + regi[Z] = low 32 bits of regi[X]
op_pulldw: {
    CHECK_BOUNDS(ri[ARG(pulldw, 2)], ri[ARG(pulldw, 3)]);
    uint64_t a = REG_ADDRESS(pulldw, 2, 3);
    CHECK_ACCESS(a, lim4);
    uint32_t v = static_cast<uint32_t>(ri[ARG(pulldw, 1)]);
    std::memcpy(dm + a, &v, 4);
    NEXT(pulldw);
}
// pullqw: quadword at regi[Y] + regi[Z] = regi[X]
op_pullqw: {
    CHECK_BOUNDS(ri[ARG(pullqw, 2)], ri[ARG(pullqw, 3)]);
    uint64_t a = REG_ADDRESS(pullqw, 2, 3);
    CHECK_ACCESS(a, lim8);
    std::memcpy(dm + a, &ri[ARG(pullqw, 1)], 8);
    NEXT(pullqw);
}
// pulld: double at regi[Y] + regi[Z] = regd[X]
op_pulld: {
    CHECK_BOUNDS(ri[ARG(pulld, 2)], ri[ARG(pulld, 3)]);
    uint64_t a = REG_ADDRESS(pulld, 2, 3);
    CHECK_ACCESS(a, lim8);
    std::memcpy(dm + a, &rd[ARG(pulld, 1)], 8);
    NEXT(pulld);
}
// addi: Z = X + Y, wrapping
op_addi:
    ri[ARG(addi, 3)] = static_cast<S8>(static_cast<uint64_t>(ri[ARG(addi, 1)]) + static_cast<uint64_t>(ri[ARG(addi, 2)]));
    NEXT(addi);
// subi: Z = X - Y, wrapping
op_subi:
    ri[ARG(subi, 3)] = static_cast<S8>(static_cast<uint64_t>(ri[ARG(subi, 1)]) - static_cast<uint64_t>(ri[ARG(subi, 2)]));
    NEXT(subi);
// muli: Z = low 64 bits of X * Y
op_muli:
    ri[ARG(muli, 3)] = static_cast<S8>(static_cast<uint64_t>(ri[ARG(muli, 1)]) * static_cast<uint64_t>(ri[ARG(muli, 2)]));
    NEXT(muli);
// divi: Z = X / Y truncated; the most negative value / -1 wraps to itself
op_divi: {
    S8 x = ri[ARG(divi, 1)], y = ri[ARG(divi, 2)];
    if (y == 0) goto division_by_zero;
    ri[ARG(divi, 3)] = y == -1 ? static_cast<S8>(0 - static_cast<uint64_t>(x)) : x / y;
    NEXT(divi);
}
// addd: Z = X + Y
op_addd:
    rd[ARG(addd, 3)] = double_addd(rd[ARG(addd, 1)], rd[ARG(addd, 2)]);
    NEXT(addd);
// subd: Z = X - Y
op_subd:
    rd[ARG(subd, 3)] = double_subd(rd[ARG(subd, 1)], rd[ARG(subd, 2)]);
    NEXT(subd);
// muld: Z = X * Y
op_muld:
    rd[ARG(muld, 3)] = double_muld(rd[ARG(muld, 1)], rd[ARG(muld, 2)]);
    NEXT(muld);
// divd: Z = X / Y
op_divd:
    rd[ARG(divd, 3)] = double_divd(rd[ARG(divd, 1)], rd[ARG(divd, 2)]);
    NEXT(divd);
// smuli: Z = X shifted left by Y; 0 for counts outside 0 to 63
op_smuli: {
    uint64_t count = static_cast<uint64_t>(ri[ARG(smuli, 2)]);
    ri[ARG(smuli, 3)] = count < 64 ? static_cast<S8>(static_cast<uint64_t>(ri[ARG(smuli, 1)]) << count) : 0;
    NEXT(smuli);
}
// sdivi: Z = X shifted right arithmetically by Y; the sign for counts outside 0 to 63
op_sdivi: {
    uint64_t count = static_cast<uint64_t>(ri[ARG(sdivi, 2)]);
    S8 x = ri[ARG(sdivi, 1)];
    ri[ARG(sdivi, 3)] = count < 64 ? x >> count : (x < 0 ? -1 : 0);
    NEXT(sdivi);
}
// andi: Z = 1 if X and Y are both non-zero
op_andi:
    ri[ARG(andi, 3)] = ri[ARG(andi, 1)] != 0 && ri[ARG(andi, 2)] != 0;
    NEXT(andi);
// ori: Z = 1 if X or Y is non-zero
op_ori:
    ri[ARG(ori, 3)] = ri[ARG(ori, 1)] != 0 || ri[ARG(ori, 2)] != 0;
    NEXT(ori);
// bandi: Z = X & Y
op_bandi:
    ri[ARG(bandi, 3)] = ri[ARG(bandi, 1)] & ri[ARG(bandi, 2)];
    NEXT(bandi);
// bori: Z = X | Y
op_bori:
    ri[ARG(bori, 3)] = ri[ARG(bori, 1)] | ri[ARG(bori, 2)];
    NEXT(bori);
// bxori: Z = X ^ Y
op_bxori:
    ri[ARG(bxori, 3)] = ri[ARG(bxori, 1)] ^ ri[ARG(bxori, 2)];
    NEXT(bxori);
// modi: Z = remainder of X / Y truncated; 0 for the most negative value and -1
op_modi: {
    S8 x = ri[ARG(modi, 1)], y = ri[ARG(modi, 2)];
    if (y == 0) goto division_by_zero;
    ri[ARG(modi, 3)] = y == -1 ? 0 : x % y;
    NEXT(modi);
}
// eqi: Z = X == Y
op_eqi:
    ri[ARG(eqi, 3)] = ri[ARG(eqi, 1)] == ri[ARG(eqi, 2)];
    NEXT(eqi);
// neqi: Z = X != Y
op_neqi:
    ri[ARG(neqi, 3)] = ri[ARG(neqi, 1)] != ri[ARG(neqi, 2)];
    NEXT(neqi);
// gri: Z = X > Y
op_gri:
    ri[ARG(gri, 3)] = ri[ARG(gri, 1)] > ri[ARG(gri, 2)];
    NEXT(gri);
// lsi: Z = X < Y
op_lsi:
    ri[ARG(lsi, 3)] = ri[ARG(lsi, 1)] < ri[ARG(lsi, 2)];
    NEXT(lsi);
// greqi: Z = X >= Y
op_greqi:
    ri[ARG(greqi, 3)] = ri[ARG(greqi, 1)] >= ri[ARG(greqi, 2)];
    NEXT(greqi);
// lseqi: Z = X <= Y
op_lseqi:
    ri[ARG(lseqi, 3)] = ri[ARG(lseqi, 1)] <= ri[ARG(lseqi, 2)];
    NEXT(lseqi);
// eqd: regi[Z] = regd[X] == regd[Y]
op_eqd:
    ri[ARG(eqd, 3)] = rd[ARG(eqd, 1)] == rd[ARG(eqd, 2)];
    NEXT(eqd);
// neqd: regi[Z] = regd[X] != regd[Y] (1 when unordered)
op_neqd:
    ri[ARG(neqd, 3)] = rd[ARG(neqd, 1)] != rd[ARG(neqd, 2)];
    NEXT(neqd);
// grd: regi[Z] = regd[X] > regd[Y]
op_grd:
    ri[ARG(grd, 3)] = rd[ARG(grd, 1)] > rd[ARG(grd, 2)];
    NEXT(grd);
// lsd: regi[Z] = regd[X] < regd[Y]
op_lsd:
    ri[ARG(lsd, 3)] = rd[ARG(lsd, 1)] < rd[ARG(lsd, 2)];
    NEXT(lsd);
// greqd: regi[Z] = regd[X] >= regd[Y]
op_greqd:
    ri[ARG(greqd, 3)] = rd[ARG(greqd, 1)] >= rd[ARG(greqd, 2)];
    NEXT(greqd);
// lseqd: regi[Z] = regd[X] <= regd[Y]
op_lseqd:
    ri[ARG(lseqd, 3)] = rd[ARG(lseqd, 1)] <= rd[ARG(lseqd, 2)];
    NEXT(lseqd);
// A compare and the jmpi after it on its result: Z = X op Y, then jump when
// Z is 1. Both count as instructions; ep is the jmpi's position for its part.
#define W5_FUSED_HANDLER(name, regs, op, ...)                  \
    op_##name##_jmpi: {                                        \
        bool truth = regs[ARG(name, 1)] op regs[ARG(name, 2)]; \
        ri[ARG(name, 3)] = truth;                              \
        W5_BUDGET_TICK();                                      \
        ep += length_of(OP_##name);                            \
        if (truth) JUMP(jo[ep]);                               \
        NEXT(jmpi);                                            \
    }
    W5_COMPARE_LIST(W5_FUSED_HANDLER)
#undef W5_FUSED_HANDLER
// An integer load, a compare of the loaded register (its X) and the jmpi on
// the compare's result: the three instructions with one dispatch.
#define W5_LOAD_BRANCH_HANDLER(name, regs, op, load, type, limit) \
    op_##load##_##name##_jmpi: {                                 \
        LOADED(load, type, limit, value);                        \
        ri[ARG(load, 3)] = value;                                \
        W5_BUDGET_TICK();                                        \
        ep += length_of(OP_##load);                              \
        bool truth = value op ri[ARG(name, 2)];                  \
        ri[ARG(name, 3)] = truth;                                \
        W5_BUDGET_TICK();                                        \
        ep += length_of(OP_##name);                              \
        if (truth) JUMP(jo[ep]);                                 \
        NEXT(jmpi);                                              \
    }
#define W5_LOAD_BRANCH_HANDLERS(load, type, limit) W5_INTEGER_COMPARE_LIST(W5_LOAD_BRANCH_HANDLER, load, type, limit)
    W5_INTEGER_LOAD_LIST(W5_LOAD_BRANCH_HANDLERS)
#undef W5_LOAD_BRANCH_HANDLERS
#undef W5_LOAD_BRANCH_HANDLER
// A byte or quadword load and an integer operation that reads the loaded register as
// its X (or else as its Y), which takes the loaded value from a host register.
#define W5_LOAD_OPERATION_HANDLER(name, op, load, type, limit, use, x_is_value)                   \
    op_##load##_##name##_##use: {                                                               \
        LOADED(load, type, limit, value);                                                       \
        ri[ARG(load, 3)] = value;                                                               \
        W5_BUDGET_TICK();                                                                       \
        ep += length_of(OP_##load);                                                             \
        uint64_t x = static_cast<uint64_t>(x_is_value ? value : ri[ARG(name, 1)]);              \
        uint64_t y = static_cast<uint64_t>(x_is_value ? ri[ARG(name, 2)] : value);              \
        ri[ARG(name, 3)] = static_cast<S8>(x op y);                                             \
        NEXT(name);                                                                             \
    }
#define W5_LOAD_OPERATION_HANDLERS(name, op, load, type, limit)              \
    W5_LOAD_OPERATION_HANDLER(name, op, load, type, limit, x, true)          \
    W5_LOAD_OPERATION_HANDLER(name, op, load, type, limit, y, false)
#define W5_LOAD_OPERATIONS(load, type, limit) W5_INTEGER_OPERATION_LIST(W5_LOAD_OPERATION_HANDLERS, load, type, limit)
    W5_ELEMENT_LOAD_LIST(W5_LOAD_OPERATIONS)
#undef W5_LOAD_OPERATIONS
#undef W5_LOAD_OPERATION_HANDLERS
#undef W5_LOAD_OPERATION_HANDLER
// Two integer operations, the second reading the first's result Z as its X
// (or else as its Y): it takes the result from a host register.
#define W5_INTEGER_PAIR_HANDLER(second, op2, first, op1, use, x_is_result)                         \
    op_##first##_##second##_##use: {                                                             \
        uint64_t result = static_cast<uint64_t>(ri[ARG(first, 1)]) op1 static_cast<uint64_t>(ri[ARG(first, 2)]); \
        ri[ARG(first, 3)] = static_cast<S8>(result);                                             \
        W5_BUDGET_TICK();                                                                        \
        ep += length_of(OP_##first);                                                             \
        uint64_t x = x_is_result ? result : static_cast<uint64_t>(ri[ARG(second, 1)]);           \
        uint64_t y = x_is_result ? static_cast<uint64_t>(ri[ARG(second, 2)]) : result;           \
        ri[ARG(second, 3)] = static_cast<S8>(x op2 y);                                           \
        NEXT(second);                                                                            \
    }
#define W5_INTEGER_PAIR_HANDLERS(second, op2, first, op1)            \
    W5_INTEGER_PAIR_HANDLER(second, op2, first, op1, x, true)        \
    W5_INTEGER_PAIR_HANDLER(second, op2, first, op1, y, false)
    W5_INTEGER_OPERATION_PAIRS(W5_INTEGER_PAIR_HANDLERS)
#undef W5_INTEGER_PAIR_HANDLERS
#undef W5_INTEGER_PAIR_HANDLER
// Two double operations, the second reading the first's result Z as its X,
// its Y or both: it takes the result from a host register.
#define W5_OPERATION_PAIR_HANDLER(second, op2, first, op1, use, x_is_result, y_is_result) \
    op_##first##_##second##_##use: {                                                   \
        F8 result = double_##first(rd[ARG(first, 1)], rd[ARG(first, 2)]);                           \
        rd[ARG(first, 3)] = result;                                                    \
        W5_BUDGET_TICK();                                                              \
        ep += length_of(OP_##first);                                                   \
        F8 x = x_is_result ? result : rd[ARG(second, 1)];                              \
        F8 y = y_is_result ? result : rd[ARG(second, 2)];                              \
        rd[ARG(second, 3)] = double_##second(x, y);                                    \
        NEXT(second);                                                                  \
    }
#define W5_OPERATION_PAIR_HANDLERS(second, op2, first, op1)                  \
    W5_OPERATION_PAIR_HANDLER(second, op2, first, op1, x, true, false)       \
    W5_OPERATION_PAIR_HANDLER(second, op2, first, op1, y, false, true)       \
    W5_OPERATION_PAIR_HANDLER(second, op2, first, op1, xy, true, true)
    W5_DOUBLE_OPERATION_PAIRS(W5_OPERATION_PAIR_HANDLERS)
#undef W5_OPERATION_PAIR_HANDLERS
#undef W5_OPERATION_PAIR_HANDLER
// noti and the jmpi after it on its result: Z = 1 if X is 0, then jump when Z is 1.
op_noti_jmpi: {
    bool truth = ri[ARG(noti, 1)] == 0;
    ri[ARG(noti, 2)] = truth;
    W5_BUDGET_TICK();
    ep += length_of(OP_noti);
    if (truth) JUMP(jo[ep]);
    NEXT(jmpi);
}
// jmp: jump to the label
op_jmp:
    JUMP(jo[ep]);
// jmpi: jump to the label when regi[X] is not 0
op_jmpi:
    if (ri[ARG(jmpi, 1)] != 0) JUMP(jo[ep]);
    NEXT(jmpi);
// stpushb: push the low byte of regi[X]
op_stpushb:
    if (sp <= sp_bottom) goto stack_full;
    *--sp = static_cast<U1>(ri[ARG(stpushb, 1)]);
    NEXT(stpushb);
// stpopb: pop a byte into regi[X], zero-extended
op_stpopb:
    if (sp >= sp_top) goto stack_empty;
    ri[ARG(stpopb, 1)] = *sp++;
    NEXT(stpopb);
// stpushi: push regi[X], most significant byte first
op_stpushi: {
    if (reinterpret_cast<uintptr_t>(sp) < push8_lowest) goto stack_full;
    sp -= 8;
    S8 big = conv_quadword(ri[ARG(stpushi, 1)]);
    std::memcpy(sp, &big, 8);
    NEXT(stpushi);
}
// stpopi: pop a 64-bit integer into regi[X]
op_stpopi: {
    if (reinterpret_cast<uintptr_t>(sp) > pop8_highest) goto stack_empty;
    S8 big;
    std::memcpy(&big, sp, 8);
    ri[ARG(stpopi, 1)] = conv_quadword(big);
    sp += 8;
    NEXT(stpopi);
}
// stpushd: push regd[X], most significant byte first
op_stpushd: {
    if (reinterpret_cast<uintptr_t>(sp) < push8_lowest) goto stack_full;
    sp -= 8;
    S8 bits;
    std::memcpy(&bits, &rd[ARG(stpushd, 1)], 8);
    bits = conv_quadword(bits);
    std::memcpy(sp, &bits, 8);
    NEXT(stpushd);
}
// stpopd: pop a double into regd[X]
op_stpopd: {
    if (reinterpret_cast<uintptr_t>(sp) > pop8_highest) goto stack_empty;
    S8 bits;
    std::memcpy(&bits, sp, 8);
    bits = conv_quadword(bits);
    std::memcpy(&rd[ARG(stpopd, 1)], &bits, 8);
    sp += 8;
    NEXT(stpopd);
}
// loada: regi[T] = quadword at address + offset
op_loada: {
    CHECK_BOUNDS(WORD_ARG(loada, 1), WORD_ARG(loada, 2));
    uint64_t a = FIELD_ADDRESS(loada);
    CHECK_ACCESS(a, lim8);
    std::memcpy(&ri[ARG(loada, 3)], dm + a, 8);
    NEXT(loada);
}
// loadd: regd[T] = double at address + offset
op_loadd: {
    CHECK_BOUNDS(WORD_ARG(loadd, 1), WORD_ARG(loadd, 2));
    uint64_t a = FIELD_ADDRESS(loadd);
    CHECK_ACCESS(a, lim8);
    std::memcpy(&rd[ARG(loadd, 3)], dm + a, 8);
    NEXT(loadd);
}
// intr0: system services
op_intr0:
    cpu.ep = ep;
    cpu.sp = sp;
    if (!intr0(cpu, ARG(intr0, 1), ARG(intr0, 2), ARG(intr0, 3), ARG(intr0, 4))) goto thread_end;
    sp = cpu.sp;
    NEXT(intr0);
// intr1: CPU cores and threads
op_intr1:
    cpu.ep = ep;
    cpu.sp = sp;
    if (!intr1(cpu, ARG(intr1, 1), ARG(intr1, 2))) goto thread_end;
    sp = cpu.sp;
    NEXT(intr1);
// inclsijmpi: X += 1, then jump to the label when X < Y
op_inclsijmpi: {
    S8 x = static_cast<S8>(static_cast<uint64_t>(ri[ARG(inclsijmpi, 1)]) + 1);
    ri[ARG(inclsijmpi, 1)] = x;
    if (x < ri[ARG(inclsijmpi, 2)]) JUMP(jo[ep]);
    NEXT(inclsijmpi);
}
// decgrijmpi: X -= 1, then jump to the label when X > Y
op_decgrijmpi: {
    S8 x = static_cast<S8>(static_cast<uint64_t>(ri[ARG(decgrijmpi, 1)]) - 1);
    ri[ARG(decgrijmpi, 1)] = x;
    if (x > ri[ARG(decgrijmpi, 2)]) JUMP(jo[ep]);
    NEXT(decgrijmpi);
}
// movi: regi[Y] = regi[X]
op_movi:
    ri[ARG(movi, 2)] = ri[ARG(movi, 1)];
    NEXT(movi);
// movd: regd[Y] = regd[X]
op_movd:
    rd[ARG(movd, 2)] = rd[ARG(movd, 1)];
    NEXT(movd);
// loadl: regi[T] = the label's code position
op_loadl:
    ri[ARG(loadl, 2)] = WORD_ARG(loadl, 1);
    NEXT(loadl);
// jmpa: jump to the code position in regi[X]
op_jmpa: {
    S8 target = ri[ARG(jmpa, 1)];
    if (!is_instruction_start(target)) goto bad_target;
    JUMP(target);
}
// jsr: push the return position, jump to the label
op_jsr:
    if (jumpstack_ind >= 255) goto jumpstack_full;
    cpu.jumpstack[++jumpstack_ind] = ep + length_of(OP_jsr);
    JUMP(jo[ep]);
// jsra: push the return position, jump to the code position in regi[X]
op_jsra: {
    S8 target = ri[ARG(jsra, 1)];
    if (jumpstack_ind >= 255) goto jumpstack_full;
    if (!is_instruction_start(target)) goto bad_target;
    cpu.jumpstack[++jumpstack_ind] = ep + length_of(OP_jsra);
    JUMP(target);
}
// rts: return to the position on top of the jumpstack
op_rts:
    if (jumpstack_ind < 0) goto jumpstack_empty;
    JUMP(cpu.jumpstack[jumpstack_ind--]);
// load: regi[T] = address + offset (no memory access)
op_load:
    ri[ARG(load, 3)] = static_cast<S8>(FIELD_ADDRESS(load));
    NEXT(load);
// noti: Z = 1 if X is 0
op_noti:
    ri[ARG(noti, 2)] = ri[ARG(noti, 1)] == 0;
    NEXT(noti);

// Every entry leads here once the question has turned the table.
op_note:
    note_running_position(cpu.cpu_core, ep);
    goto *handlers[cp[ep]];

// The sentinel after the code (the pre-pass has checked every other opcode byte).
op_invalid:
    fault = fault_end_of_code;
    goto fault_end;
data_fault:
    fault = fault_data_address;
    fault_value = static_cast<S8>(fault_address);
    goto fault_end;
division_by_zero:
    fault = fault_division_by_zero;
    goto fault_end;
stack_full:
    fault = fault_stack_full;
    goto fault_end;
stack_empty:
    fault = fault_stack_empty;
    goto fault_end;
jumpstack_full:
    fault = fault_jumpstack_full;
    goto fault_end;
jumpstack_empty:
    fault = fault_jumpstack_empty;
    goto fault_end;
// jmpa and jsra, whose register argument stands at the same offset.
bad_target:
    static_assert(operand_at(OP_jmpa, 1) == operand_at(OP_jsra, 1));
    fault = fault_bad_target;
    fault_value = ri[ARG(jmpa, 1)];
    goto fault_end;
// memory_bounds has printed the reason, which names the address and offset
// (only the bounds-checking build reaches this).
bounds_fault: __attribute__((unused));
    fault = fault_bounds;
    goto fault_end;
#ifdef W5_FUZZ_BUDGET
budget_spent:
    fault = fault_budget_spent;
    goto fault_end;
#endif
fault_end:
    cpu.ep = ep;
    if constexpr (observed) {
        cpu.sp = sp;
        cpu.jumpstack_ind = jumpstack_ind;
    }
    cpu_fault_end(cpu, fault, fault_value);
    goto thread_end;
fatal: __attribute__((unused));
    cpu.ep = ep;
    // Kept in registers by the ordinary instance; made current for the fault observer.
    if constexpr (observed) {
        cpu.sp = sp;
        cpu.jumpstack_ind = jumpstack_ind;
    }
    cpu_fatal(cpu, message);
thread_end:
    withdraw_dispatch_table(cpu.cpu_core);
    if constexpr (observed) std::free(unflagged);
    // The report of a fatal end shows the return stack.
    cpu.jumpstack_ind = jumpstack_ind;
    return end_cpu(cpu);

#undef ARG
#undef WORD_ARG
#undef DISPATCH
#undef NEXT
#undef JUMP
#undef CHECK_ACCESS
#undef CHECK_BOUNDS
#undef REG_ADDRESS
#undef LOADED
#undef FIELD_ADDRESS
}

// The -J mode: the CPU starts as the interpreter starts it, then enters the compiled image.
void *run_compiled(S8 cpu_core)
{
    cpu_state cpu{};
    if (!start_cpu(cpu, cpu_core)) return end_cpu(cpu);
    set_running_cpu(cpu_core, &cpu);
    sample_cpu(cpu);
    run_native_code(cpu);
    stop_sampling_cpu(cpu);
    return end_cpu(cpu);
}

} // namespace

void release_interpreter()
{
    std::free(fused_code);
    fused_code = nullptr;
}

void *run(void *cpu_core)
{
    S8 n = static_cast<S8>(reinterpret_cast<intptr_t>(cpu_core));
    if (observer != nullptr) return interpret<true>(n);
    // CPU 0 compiles the image before any other CPU starts; without one the interpreter runs.
    if (native_code_requested && (native_code_ready() || (n == 0 && compile_native_code()))) return run_compiled(n);
    return interpret<false>(n);
}
