// Which host registers must hold their VM register's value after each
// instruction, so that a call into C++ reloads only those: a backward pass
// over the instructions, linear in their number.
//
// A call clobbers the caller-saved host registers; their values wait in the
// CPU's record until an instruction reads them. Within a straight run of
// code a register that is written before any instruction reads it need not
// be reloaded after the call. Where the run ends (an instruction that a jump
// or call names, a jump, a call or a return, or a compare that the jmpi
// after it tests) every host register holds its value again, so that code reached from
// several places finds one state; in a program with computed jumps (jmpa,
// jsra) or CPU starts that is every instruction. After a service that ends the CPU and at
// the end of the code nothing is needed: a CPU's end takes the values from
// the record where the host registers are stale.
#ifndef W5VM_JIT_LIVENESS_H
#define W5VM_JIT_LIVENESS_H

#include "vm/jit/register_map.h"
#include "w5types.h"

#include <cstdint>
#include <vector>

// A set of host slots: bit s for integer slot s, bit host_int_slots + s for
// double slot s.
using slot_set = uint32_t;
constexpr slot_set all_slots = (slot_set{1} << (host_int_slots + host_double_slots)) - 1;

// The slots given out by the map.
slot_set used_slots(const register_map &map);
// The slot of integer (double) register r as a set: empty when r has none.
slot_set int_slot_set(const register_map &map, U1 r);
slot_set double_slot_set(const register_map &map, U1 r);

// The slots that the instruction at p writes in their host registers, and
// those it reads there. A service writes its results into the record (see
// service_written_slots) and reads it there, except the registers of slot and
// function of intr0 3, which the machine operations read in host registers.
slot_set written_slots(const register_map &map, const U1 *code, S8 p);
slot_set read_slots(const register_map &map, const U1 *code, S8 p);
// The slots of the registers that the service at p writes into the record.
slot_set service_written_slots(const register_map &map, const U1 *code, S8 p);

// Per instruction number, the slots needed after it: the pass over the
// instructions from position 16 to size, numbered as in the code index;
// is_target marks (by number, the end included) those that a jump or call
// names, computed_entries tells that any instruction may be entered from
// elsewhere. steps counts two per instruction.
std::vector<slot_set> find_liveness(const U1 *code, S8 size, const register_map &map, const std::vector<bool> &is_target,
                                    bool computed_entries, U8 &steps);

#endif
