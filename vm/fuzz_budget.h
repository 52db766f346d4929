// Instruction budget of the fuzzing build: with W5_FUZZ_BUDGET defined, every
// dispatched instruction counts down fuzz_budget and the CPU ends once it is
// spent, so fuzzed endless loops end. The ordinary builds count nothing.
#ifndef W5VM_FUZZ_BUDGET_H
#define W5VM_FUZZ_BUDGET_H

#include "w5types.h"

#ifdef W5_FUZZ_BUDGET
extern S8 fuzz_budget;
#define W5_BUDGET_TICK()                    \
    do {                                    \
        if (--fuzz_budget < 0) goto budget_spent; \
    } while (0)
#else
#define W5_BUDGET_TICK() \
    do {                 \
    } while (0)
#endif

#endif
