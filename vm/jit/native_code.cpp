// The compile loop: the entry and the exit, one template per instruction
// along the chain of instruction lengths, then the jmpis that compares took
// in, the shared fault handlers and the stubs. Everything a jump or a stub
// needs is recorded per instruction number (code_index.h) or per stub, so
// that compile memory grows with the instructions and no more; an allocation
// that fails on the way leaves the program to the interpreter.
#include "vm/jit/native_code.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "format/services.h"
#include "vm/instruction_text.h"
#include "vm/jit/emitter.h"
#include "vm/jit/module_call.h"
#include "vm/jit/proven_loops.h"
#include "vm/source_map.h"
#include "vm/state.h"

#include <algorithm>
#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <vector>

U1 native_code_requested = 0;
U1 native_code_dump = 0;
bool native_code_places = false;

const char *native_code_backend()
{
    return "asmjit (x86-64)";
}

namespace {

using namespace jit;

using entry_function = void (*)(cpu_state *cpu, const void *start, U1 *data_memory);

entry_function entry = nullptr;  // the start of the image
size_t image_size = 0;
code_index code_numbers;
// Per instruction number (and the end of the code): the offset in the image
// where a jump to it lands, where its code starts in the program (rising,
// equal for empty templates and taken-in jmpis) and its position.
std::vector<uint32_t> entry_offset, program_offset, position_of;
// With native_code_places: where the code of each instruction lies, rising
// by offset (code_place in emitter.h).
std::vector<code_place> code_places;
// The returns of the calls in the copies of loops checked before they run,
// rising by offset: these offsets name no instruction of the program.
std::vector<code_place> copy_returns;
native_compile_cost cost{};

constexpr x86::Gp saved_registers[] = {x86::rbx, x86::rbp, x86::r12, x86::r13, x86::r14, x86::r15};

// Called by the fault handlers with cpu.ep set.
void native_fault(cpu_state *cpu, U1 fault, S8 value)
{
    cpu_fault_end(*cpu, static_cast<cpu_fault>(fault), value);
}

// Called by the exit with the native stack, whose top entries are the return
// addresses of the return stack, innermost first: writes their code positions
// to cpu.jumpstack for the report of a fatal end.
void record_return_stack(cpu_state *cpu, void *const *native_stack)
{
    const U1 *base = reinterpret_cast<const U1 *>(entry);
    for (S8 k = 0; k <= cpu->jumpstack_ind; k++) {
        auto offset = static_cast<uint32_t>(static_cast<const U1 *>(native_stack[k]) - base);
        auto in_copy = std::lower_bound(copy_returns.begin(), copy_returns.end(), offset,
                                        [](const code_place &p, uint32_t o) { return p.offset < o; });
        if (in_copy != copy_returns.end() && in_copy->offset == offset) {
            cpu->jumpstack[cpu->jumpstack_ind - k] = in_copy->position;
            continue;
        }
        // The first instruction at that offset: a call's return lands on the instruction after it.
        auto at = std::lower_bound(program_offset.begin(), program_offset.end() - 1, offset);
        cpu->jumpstack[cpu->jumpstack_ind - k] = position_of[static_cast<size_t>(at - program_offset.begin())];
    }
}

// The assembler's errors (an allocation that failed, above all), kept for the
// end of the compilation: the library reports them through this interface.
struct assembler_errors : asmjit::ErrorHandler {
    asmjit::Error first = asmjit::kErrorOk;
    void handleError(asmjit::Error error, const char *, asmjit::BaseEmitter *) override
    {
        if (first == asmjit::kErrorOk) first = error;
    }
};

// The host's movbe, SSE4.1 and AVX (CPUID leaf 1, ECX bits 22, 19 and 28).
// One query: the library's full detection asks dozens, and each costs
// microseconds in a virtual machine, more than compiling a short program.
unsigned host_features()
{
    unsigned eax, ebx, ecx = 0, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 ? ecx : 0;
}

// AVX is usable when the system saves the vector registers' state (OSXSAVE,
// and XCR0 with the SSE and AVX state bits).
bool avx_usable(unsigned features)
{
    if ((features & bit_AVX) == 0 || (features & bit_OSXSAVE) == 0) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 6) == 6;
}

// A deliberately wrong addi template (one too many), only in test builds, so
// that tests can show they reach the compiled code: always in the program
// built with W5_WRONG_ADDI, and in the fuzz targets' library when
// W5_TEST_WRONG_TEMPLATE=addi is set. The installed programs have neither.
bool wrong_template_requested()
{
#if defined(W5_WRONG_ADDI)
    return true;
#elif defined(W5_FUZZ_BUDGET)
    const char *which = std::getenv("W5_TEST_WRONG_TEMPLATE");
    return which != nullptr && std::strcmp(which, "addi") == 0;
#else
    return false;
#endif
}

void emit_entry(compilation &c)
{
    c.as.bind(c.image_start);
    for (const x86::Gp &r : saved_registers) c.as.push(r);
    c.as.mov(cpu_reg, x86::rdi);
    c.as.mov(data_reg, x86::rdx);
    c.as.mov(stack_reg, record_field(offsetof(cpu_state, sp)));
    // The CPU starts with an empty return stack: rsp is its base from here on.
    c.as.mov(record_field(offsetof(cpu_state, native_return_base)), x86::rsp);
    c.as.lea(x86::rax, x86::ptr(x86::rsp, static_cast<int32_t>(-8 * return_stack_entries)));
    c.as.mov(record_field(offsetof(cpu_state, native_return_full)), x86::rax);
    c.as.mov(x86::rax, x86::rsi);
    reload_registers(c);
    c.as.jmp(x86::rax);
}

// Before the program, so that every jump to it goes back to a known place.
void emit_exit(compilation &c)
{
    c.as.bind(c.exit);
    c.as.mov(record_field(offsetof(cpu_state, sp)), stack_reg);
    // One return address per return-stack entry lies on the native stack below its base.
    c.as.mov(x86::rax, record_field(offsetof(cpu_state, native_return_base)));
    c.as.sub(x86::rax, x86::rsp);
    c.as.sar(x86::rax, 3);
    c.as.dec(x86::rax);
    c.as.mov(record_field(offsetof(cpu_state, jumpstack_ind)), x86::rax);
    c.as.mov(x86::rdi, cpu_reg);
    c.as.mov(x86::rsi, x86::rsp);
    call_native(c, reinterpret_cast<const void *>(&record_return_stack));
    c.as.mov(x86::rsp, record_field(offsetof(cpu_state, native_return_base)));
    for (size_t i = std::size(saved_registers); i-- > 0;) c.as.pop(saved_registers[i]);
    c.as.ret();
}

// Stubs wait until this many are recorded and the next jmp, rts or jmpa
// ends a straight run of code, or until twice as many, when the program
// jumps over them.
constexpr size_t stubs_per_batch = 1024;

// Places the waiting stubs here, after the handlers (rdx = position, rax =
// value) of the faults among them that have none yet, which the stubs jump
// back to; behind a jump over them when the code before falls through.
void place_stubs(compilation &c, bool falls_through)
{
    cost.steps += 2 * c.stubs.size();
    forward_branch over{};
    if (falls_through) over = jump_forward(c);
    code_place_here(c, code_size);
    for (const fault_stub &stub : c.stubs) {
        cpu_fault f = stub.fault;
        if (c.handler_placed[f]) continue;
        c.handler_placed[f] = true;
        c.as.bind(c.fault_handler[f]);
        c.as.mov(record_field(offsetof(cpu_state, ep)), x86::rdx);
        spill_registers(c);
        c.as.mov(x86::rdi, cpu_reg);
        c.as.mov(x86::esi, f);
        c.as.mov(x86::rdx, x86::rax);
        call_native(c, reinterpret_cast<const void *>(&native_fault));
        c.as.jmp(c.exit);
    }
    emit_fault_stubs(c);
    if (falls_through) bind_here(c, over);
}

// After the instruction at position: a batch of stubs when enough wait.
void place_stubs_between(compilation &c, S8 position)
{
    U1 op = code[position];
    bool falls_through = op != OP_jmp && op != OP_rts && op != OP_jmpa;
    if (c.stubs.size() >= 2 * stubs_per_batch || (c.stubs.size() >= stubs_per_batch && !falls_through))
        place_stubs(c, falls_through);
}

// Marks every instruction that a jump or jsr names, and notes a computed
// jump or call or a CPU start; false when a label names no instruction (the
// interpreter's start reports that).
bool mark_targets(compilation &c)
{
    for (S8 i : code_walk(code, code_size)) {
        cost.steps++;
        U1 op = code[i];
        if (op == OP_jmpa || op == OP_jsra || (op == OP_intr1 && operand_byte(code, i, 1) == INTR1_start_cpu)) c.computed_entries = true;
        if (label_field(op) == 0) continue;
        S8 target = label_target(code, i);
        if (!is_instruction_start(target)) return false;
        c.is_target[instruction_number(c.index, target)] = true;
    }
    // Once every label is known to name an instruction: the entries that code taken into callers calls.
    std::vector<bool> walked(c.is_target.size());
    for (S8 i : code_walk(code, code_size)) {
        cost.steps++;
        if (code[i] != OP_jsr) continue;
        S8 target = label_target(code, i);
        if (walked[instruction_number(c.index, target)]) continue;
        walked[instruction_number(c.index, target)] = true;
        mark_region_entries(c, target);
    }
    return true;
}

// Emits every instruction; false on a byte that is no opcode or once the
// assembler fails (it would fail again on every instruction after).
// -Jdump: the instruction at position, where it comes from, and the host
// instructions logged for it (indented), on standard error.
void dump_instruction(S8 position, asmjit::StringLogger &logged)
{
    if (position < 0) {
        // host instructions only, under a line of the caller's
    } else if (source_line(position) > 0) {
        std::fprintf(stderr, "%s (position %lld): ", position_text(position).c_str(), static_cast<long long>(position));
    } else {
        std::fprintf(stderr, "position %lld: ", static_cast<long long>(position));
    }
    if (position >= 0) std::fprintf(stderr, "%s\n", instruction_text(position).c_str());
    const char *text = logged.data();
    for (size_t at = 0; at < logged.dataSize();) {
        const char *end = static_cast<const char *>(std::memchr(text + at, '\n', logged.dataSize() - at));
        size_t length = end == nullptr ? logged.dataSize() - at : static_cast<size_t>(end - (text + at));
        std::fprintf(stderr, "    %.*s\n", static_cast<int>(length), text + at);
        at += length + 1;
    }
    logged.clear();
}

// Where the run falls into a proven loop (proven_loops.h): the check of its
// addresses, then the copy without address checks, which ends with a jump to
// the instruction after the loop; the loop with its checks follows. -Jdump
// shows the check under a line of its own and the copy's instructions.
bool emit_proven_copy(compilation &c, const assembler_errors &errors, const proven_loop &loop)
{
    if (c.dump != nullptr) c.dump->clear();
    to_checked_loop checked;
    code_place_here(c, loop.head);
    emit_loop_check(c, loop, checked);
    if (loop.fill) emit_fill(c, loop);
    emit_loop_pointers(c, loop, cost.steps);
    if (c.dump != nullptr) {
        std::fprintf(stderr, "position %lld: the loop to position %lld runs without address checks when this finds "
                             "all its addresses in data memory\n",
                     static_cast<long long>(loop.head), static_cast<long long>(loop.close));
        dump_instruction(-1, *c.dump);
    }
    c.proven_at = loop.position;
    c.proven_count = loop.proven_count;
    loop_copy copy{};
    copy.head = loop.head;
    copy.close = loop.close;
    c.copy = &copy;
    for (S8 q = loop.head; q <= loop.close; q += instruction_length[code[q]]) {
        copy_instruction_here(c, q);
        if (!emit_instruction(c, q) || errors.first != asmjit::kErrorOk) return false;
        if (q == loop.close) jump_to(c, loop.close + instruction_length[OP_inclsijmpi]);
        if (c.dump != nullptr) dump_instruction(q, *c.dump);
        if (c.fused_jmpi != 0) q = c.fused_jmpi;  // taken in; the loop with its checks lists it
        c.fused_jmpi = 0;
    }
    c.proven_count = 0;
    c.pointer_count = 0;
    c.copy = nullptr;
    for (int k = 0; k < checked.count; k++) bind_here(c, checked.branch[k]);
    return true;
}

bool emit_program(compilation &c, const assembler_errors &errors, std::vector<S8> &taken_in)
{
    uint32_t k = 0;
    S8 taken = 0;  // the jmpi the last compare took in
    bool falls_through = false;  // the code before falls into the next instruction
    for (S8 i : code_walk(code, code_size)) {
        cost.steps++;
        position_of[k] = static_cast<uint32_t>(i);
        proven_loop loop;
        if (falls_through && c.is_target[k] && find_proven_loop(i, loop, cost.steps) &&
            !emit_proven_copy(c, errors, loop))
            return false;
        program_offset[k] = static_cast<uint32_t>(c.as.offset());
        falls_through = code[i] != OP_jmp && code[i] != OP_rts && code[i] != OP_jmpa;
        if (i != taken) {
            cost.instructions++;
            entry_offset[k] = program_offset[k];
            if (c.dump != nullptr) c.dump->clear();
            if (!emit_instruction(c, i) || errors.first != asmjit::kErrorOk) return false;
            if (c.dump != nullptr) dump_instruction(i, *c.dump);
            if (c.fused_jmpi != 0) {
                taken_in.push_back(c.fused_jmpi);
                taken = c.fused_jmpi;
                c.fused_jmpi = 0;
            }
            place_stubs_between(c, i);
        }
        k++;
    }
    // The sentinel after the code.
    position_of[k] = static_cast<uint32_t>(code_size);
    program_offset[k] = entry_offset[k] = static_cast<uint32_t>(c.as.offset());
    code_place_here(c, code_size);
    fault_jump(c, code_size, fault_end_of_code);
    return true;
}

// The jmpis taken in by compares, each on its own for computed jumps to it.
void emit_taken_in(compilation &c, const std::vector<S8> &taken_in)
{
    for (S8 j : taken_in) {
        cost.steps++;
        entry_offset[instruction_number(c.index, j)] = static_cast<uint32_t>(c.as.offset());
        code_place_here(c, j);
        emit_jmpi(c, j);
        jump_to(c, j + instruction_length[OP_jmpi]);
    }
}

// Lays the code out at its final address in a mapping of its own, which is
// never writable and executable at once.
bool place_image(asmjit::CodeHolder &holder)
{
    if (holder.flatten() != asmjit::kErrorOk || holder.resolveUnresolvedLinks() != asmjit::kErrorOk) return false;
    size_t size = holder.codeSize();
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    bool placed = holder.relocateToBase(reinterpret_cast<uintptr_t>(memory)) == asmjit::kErrorOk &&
                  holder.codeSize() <= size &&
                  holder.copyFlattenedData(memory, size, asmjit::CopySectionFlags::kPadTargetBuffer) == asmjit::kErrorOk &&
                  mprotect(memory, size, PROT_READ | PROT_EXEC) == 0;
    if (!placed) {
        munmap(memory, size);
        return false;
    }
    entry = reinterpret_cast<entry_function>(memory);
    image_size = size;
    return true;
}

// The whole compilation; false when it cannot be done (the tables are released then).
// Set when the program jumps to a place that is no instruction: the
// interpreter's pre-pass refuses it with its own message, so the compiler
// leaves it to the interpreter without a warning of its own.
bool program_refused = false;

bool compile()
{
    if (!build_code_index(code_numbers, code, code_size, cost.steps)) return false;
    size_t numbers = static_cast<size_t>(code_numbers.count) + 1;
    entry_offset.assign(numbers, not_emitted);
    program_offset.assign(numbers, 0);
    position_of.assign(numbers, 0);
    assembler_errors errors;
    asmjit::CodeHolder holder;
    holder.init(asmjit::Environment::host());
    holder.setErrorHandler(&errors);
    x86::Assembler as(&holder);
    asmjit::StringLogger dump;
    unsigned features = host_features();
    compilation c{as, choose_registers(code, code_size, code_numbers), {}, {}, code_numbers, entry_offset, std::vector<bool>(numbers), {}, {},
                  {}, {}, {}, {}, {}, native_code_dump ? &dump : nullptr, (features & bit_MOVBE) != 0,
                  (features & bit_SSE4_1) != 0, avx_usable(features), wrong_template_requested(), 0, 0, false, nothing_known};
    c.region_jump.assign(numbers, false);
    if (c.dump != nullptr) as.setLogger(c.dump);
    if (native_code_places) c.places = &code_places;
    cost.steps += c.map.work;
    c.used = used_slots(c.map);
    for (S2 r = 0; r < 256; r++) {
        if (c.map.int_slot[r] != in_memory) c.int_of_slot[c.map.int_slot[r]] = static_cast<U1>(r);
        if (c.map.double_slot[r] != in_memory) c.double_of_slot[c.map.double_slot[r]] = static_cast<U1>(r);
    }
    for (Label &handler : c.fault_handler) handler = as.newLabel();
    c.exit = as.newLabel();
    c.image_start = as.newLabel();
    if (!mark_targets(c)) {
        program_refused = true;
        return false;
    }
    c.live_after = find_liveness(code, code_size, c.map, c.is_target, c.computed_entries, cost.steps);
    find_short_lived_registers(c);
    std::vector<S8> taken_in;
    emit_entry(c);
    emit_exit(c);
    if (!emit_program(c, errors, taken_in)) return false;
    // The jmpis out of line are entered with every host register current.
    c.host_stale = c.record_current = 0;
    emit_taken_in(c, taken_in);
    place_stubs(c, false);
    if (c.direct_adapters.isValid()) {
        code_place_here(c, code_size);
        cost.steps += emit_direct_adapters(c);
    }
    resolve_forward_jumps(c);
    copy_returns = std::move(c.copy_returns);
    cost.steps += c.forward_jumps.size() + c.look_steps;
    return errors.first == asmjit::kErrorOk && place_image(holder);
}

// Frees the tables (an assignment of {} would keep their memory).
void release_tables()
{
    code_numbers = code_index();
    entry_offset = std::vector<uint32_t>();
    program_offset = std::vector<uint32_t>();
    position_of = std::vector<uint32_t>();
    code_places = std::vector<code_place>();
    copy_returns = std::vector<code_place>();
}

} // namespace

bool compile_native_code()
{
    release_native_code();
    cost = {};
    program_refused = false;
    bool compiled;
    try {
        compiled = compile();
    } catch (const std::bad_alloc &) {
        compiled = false;
    }
    if (!compiled) {
        if (!program_refused)
            std::fprintf(stderr, "w5vm: can't compile the program to native code; it runs on the interpreter\n");
        release_native_code();
        // What the compilation freed goes back to the system, for the interpreter's own tables.
        malloc_trim(0);
        return false;
    }
    cost.machine_code_bytes = image_size;
    return true;
}

bool native_code_ready()
{
    return entry != nullptr;
}

S8 native_code_position(const void *address)
{
    auto at = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(entry);
    if (entry == nullptr || at < base || at >= base + image_size) return -1;
    // The last place at or before the address; the entry and the exit lie before the first.
    auto after = std::upper_bound(code_places.begin(), code_places.end(), static_cast<uint32_t>(at - base),
                                  [](uint32_t offset, const code_place &place) { return offset < place.offset; });
    return after == code_places.begin() ? code_size : std::prev(after)->position;
}

void run_native_code(cpu_state &cpu)
{
    const U1 *base = reinterpret_cast<const U1 *>(entry);
    entry(&cpu, base + entry_offset[instruction_number(code_numbers, cpu.ep)], data);
}

native_compile_cost last_native_compile_cost()
{
    return cost;
}

void release_native_code()
{
    if (entry != nullptr) munmap(reinterpret_cast<void *>(entry), image_size);
    entry = nullptr;
    image_size = 0;
    release_tables();
}
