// The compile loop: one template per instruction along the chain of
// instruction lengths, then the fault stubs and their shared handlers, the
// entry and the exit; the position -> native address table is filled from
// the offsets once the image has its address.
#include "vm/jit/native_code.h"

#include "format/code.h"
#include "format/opcodes.h"
#include "vm/jit/emitter.h"
#include "vm/state.h"

#include <algorithm>
#include <cpuid.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <vector>

U1 native_code_requested = 0;

const char *native_code_backend()
{
    return "asmjit (x86-64)";
}

namespace {

using namespace jit;

using entry_function = void (*)(cpu_state *cpu, const void *start, U1 *data_memory);

entry_function entry = nullptr;  // the start of the image
size_t image_size = 0;
void **native_at = nullptr;  // code_size entries: native address of each instruction, else nullptr
// The instructions in code order with their offsets in the image (rising, equal for empty templates).
std::vector<S8> start_positions;
std::vector<uint32_t> start_offsets;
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
        // The first instruction at that offset: a call's return lands on the instruction after it.
        auto at = std::lower_bound(start_offsets.begin(), start_offsets.end(), offset);
        cpu->jumpstack[cpu->jumpstack_ind - k] = at == start_offsets.end() ? code_size : start_positions[static_cast<size_t>(at - start_offsets.begin())];
    }
}

// True when the host has movbe (CPUID leaf 1, ECX bit 22). One query: the
// library's full detection asks dozens, and each costs microseconds in a
// virtual machine, more than compiling a short program.
bool host_has_movbe()
{
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_MOVBE) != 0;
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
    for (const x86::Gp &r : saved_registers) c.as.push(r);
    c.as.mov(cpu_reg, x86::rdi);
    c.as.mov(data_reg, x86::rdx);
    c.as.mov(stack_reg, record_field(offsetof(cpu_state, sp)));
    c.as.mov(depth_reg, record_field(offsetof(cpu_state, jumpstack_ind)));
    c.as.sub(depth_reg, return_stack_entries - 1);
    c.as.mov(x86::rax, x86::rsi);
    reload_registers(c);
    c.as.jmp(x86::rax);
}

void emit_exit(compilation &c)
{
    c.as.bind(c.exit);
    c.as.mov(record_field(offsetof(cpu_state, sp)), stack_reg);
    c.as.lea(x86::rax, x86::ptr(depth_reg, static_cast<int32_t>(return_stack_entries - 1)));
    c.as.mov(record_field(offsetof(cpu_state, jumpstack_ind)), x86::rax);
    c.as.mov(x86::rdi, cpu_reg);
    c.as.mov(x86::rsi, x86::rsp);
    call_native(c, reinterpret_cast<const void *>(&record_return_stack));
    // One return address per return-stack entry lies on the native stack.
    c.as.lea(x86::rsp, x86::ptr(x86::rsp, depth_reg, 3, static_cast<int32_t>(8 * depth_bias)));
    for (size_t i = std::size(saved_registers); i-- > 0;) c.as.pop(saved_registers[i]);
    c.as.ret();
}

// Stubs: rdx = position, rax = value; then the fault's handler.
void emit_stubs(compilation &c)
{
    for (const fault_stub &stub : c.stubs) {
        cost.steps++;
        c.as.bind(stub.label);
        if (stub.undo_depth) c.as.dec(depth_reg);
        if (stub.stack_adjust != 0) c.as.add(stack_reg, stub.stack_adjust);
        if (stub.pushed_return.isValid()) {
            c.as.lea(x86::rcx, x86::ptr(stub.pushed_return));
            c.as.push(x86::rcx);
        }
        c.as.mov(x86::rdx, imm(stub.position));
        if (stub.has_value) c.as.mov(x86::rax, imm(stub.value));
        c.as.jmp(c.fault_handler[stub.fault]);
    }
    bool used[fault_budget_spent + 1] = {};
    for (const fault_stub &stub : c.stubs) used[stub.fault] = true;
    cost.steps += c.stubs.size();
    for (U1 f = 0; f <= fault_budget_spent; f++) {
        if (!used[f]) continue;
        c.as.bind(c.fault_handler[f]);
        c.as.mov(record_field(offsetof(cpu_state, ep)), x86::rdx);
        spill_registers(c);
        c.as.mov(x86::rdi, cpu_reg);
        c.as.mov(x86::esi, f);
        c.as.mov(x86::rdx, x86::rax);
        call_native(c, reinterpret_cast<const void *>(&native_fault));
        c.as.jmp(c.exit);
    }
}

// Labels for every position that a jump or jsr names; false when one names no
// instruction (the interpreter's start reports that).
bool make_targets(compilation &c)
{
    for (S8 i : code_walk(code, code_size)) {
        cost.steps++;
        if (label_field(code[i]) == 0) continue;
        S8 target = label_target(code, i);
        if (!is_instruction_start(target)) return false;
        Label &label = c.target[static_cast<size_t>(target)];
        if (!label.isValid()) label = c.as.newLabel();
    }
    return true;
}

bool emit_program(compilation &c, std::vector<S8> &taken_in)
{
    S8 taken = 0;  // the jmpi the last compare took in
    for (S8 i : code_walk(code, code_size)) {
        if (i == taken) continue;
        cost.steps++;
        cost.instructions++;
        Label &label = c.target[static_cast<size_t>(i)];
        if (label.isValid()) c.as.bind(label);
        start_positions.push_back(i);
        start_offsets.push_back(static_cast<uint32_t>(c.as.offset()));
        if (!emit_instruction(c, i)) return false;
        if (c.fused_jmpi != 0) {
            taken_in.push_back(c.fused_jmpi);
            taken = c.fused_jmpi;
            c.fused_jmpi = 0;
        }
    }
    // The sentinel after the code.
    Label &end = c.target[static_cast<size_t>(code_size)];
    if (end.isValid()) c.as.bind(end);
    c.as.jmp(fault_at(c, code_size, fault_end_of_code));
    return true;
}

// The jmpis taken in by compares, each on its own for computed jumps to it; their offsets in order.
std::vector<uint32_t> emit_taken_in(compilation &c, const std::vector<S8> &taken_in)
{
    std::vector<uint32_t> offsets;
    for (S8 j : taken_in) {
        cost.steps++;
        offsets.push_back(static_cast<uint32_t>(c.as.offset()));
        emit_jmpi(c, j);
        c.as.jmp(c.target[static_cast<size_t>(j + instruction_length[OP_jmpi])]);
    }
    return offsets;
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

} // namespace

bool compile_native_code()
{
    release_native_code();
    cost = {};
    native_at = static_cast<void **>(std::calloc(static_cast<size_t>(code_size), sizeof(void *)));
    asmjit::CodeHolder holder;
    holder.init(asmjit::Environment::host());
    x86::Assembler as(&holder);
    compilation c{as, choose_registers(code, code_size), {}, {}, {}, {}, {}, {}, native_at,
                  host_has_movbe(), wrong_template_requested(), 0};
    for (S2 r = 0; r < 256; r++) {
        if (c.map.int_slot[r] != in_memory) c.int_of_slot[c.map.int_slot[r]] = static_cast<U1>(r);
        if (c.map.double_slot[r] != in_memory) c.double_of_slot[c.map.double_slot[r]] = static_cast<U1>(r);
    }
    c.target.resize(static_cast<size_t>(code_size) + 1);
    cost.steps += c.map.work;
    for (Label &handler : c.fault_handler) handler = as.newLabel();
    c.exit = as.newLabel();
    if (native_at != nullptr && !make_targets(c)) {
        release_native_code();
        return false;
    }
    bool emitted = native_at != nullptr;
    std::vector<S8> taken_in;
    std::vector<uint32_t> taken_in_offsets;
    if (emitted) {
        emit_entry(c);
        emitted = emit_program(c, taken_in);
        taken_in_offsets = emit_taken_in(c, taken_in);
        emit_stubs(c);
        emit_exit(c);
    }
    if (!emitted || !place_image(holder)) {
        std::fprintf(stderr, "w5vm: can't compile the program to native code; it runs on the interpreter\n");
        release_native_code();
        return false;
    }
    cost.machine_code_bytes = image_size;
    U1 *base = reinterpret_cast<U1 *>(entry);
    cost.steps += start_positions.size() + taken_in.size();
    for (size_t k = 0; k < start_positions.size(); k++) native_at[start_positions[k]] = base + start_offsets[k];
    for (size_t k = 0; k < taken_in.size(); k++) native_at[taken_in[k]] = base + taken_in_offsets[k];
    return true;
}

bool native_code_ready()
{
    return entry != nullptr;
}

void run_native_code(cpu_state &cpu)
{
    entry(&cpu, native_at[cpu.ep], data);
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
    std::free(native_at);
    native_at = nullptr;
    start_positions.clear();
    start_offsets.clear();
}
