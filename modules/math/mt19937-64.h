// The 64-bit Mersenne Twister MT19937-64: one generator per loaded module,
// shared by every CPU that calls it and not locked. Until it is seeded it
// runs with the default seed 5489.
#ifndef W5_MATH_MT19937_64_H
#define W5_MATH_MT19937_64_H

#include <cstdint>

// Restarts the sequence for seed.
void init_genrand64(uint64_t seed);

// The next 64-bit output.
uint64_t genrand64_int64();

// The next output as a double in [0, 1].
double genrand64_real1();

#endif
