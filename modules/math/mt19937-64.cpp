#include "mt19937-64.h"

namespace {

constexpr int nn = 312;
constexpr int mm = 156;
constexpr uint64_t matrix_a = 0xB5026F5AA96619E9ULL;
constexpr uint64_t upper_mask = 0xFFFFFFFF80000000ULL; // most significant 33 bits
constexpr uint64_t lower_mask = 0x7FFFFFFFULL;         // least significant 31 bits
constexpr uint64_t default_seed = 5489;

uint64_t mt[nn];
// nn + 1: never seeded.
int mti = nn + 1;

// One step of the recurrence: the word following upper's top bits and
// lower's low bits, mixed with the word mm places on.
uint64_t twist(uint64_t upper, uint64_t lower, uint64_t ahead)
{
    uint64_t x = (upper & upper_mask) | (lower & lower_mask);
    return ahead ^ (x >> 1) ^ ((x & 1) ? matrix_a : 0);
}

// Computes the next nn words of state at once.
void refill()
{
    int i = 0;
    for (; i < nn - mm; i++) mt[i] = twist(mt[i], mt[i + 1], mt[i + mm]);
    for (; i < nn - 1; i++) mt[i] = twist(mt[i], mt[i + 1], mt[i + mm - nn]);
    mt[nn - 1] = twist(mt[nn - 1], mt[0], mt[mm - 1]);
    mti = 0;
}

} // namespace

void init_genrand64(uint64_t seed)
{
    mt[0] = seed;
    for (mti = 1; mti < nn; mti++)
        mt[mti] = 6364136223846793005ULL * (mt[mti - 1] ^ (mt[mti - 1] >> 62)) + static_cast<uint64_t>(mti);
}

uint64_t genrand64_int64()
{
    if (mti >= nn) {
        if (mti == nn + 1) init_genrand64(default_seed);
        refill();
    }
    uint64_t x = mt[mti++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    x ^= x >> 43;
    return x;
}

double genrand64_real1()
{
    // The top 53 bits scaled by 1 / (2^53 - 1), so both 0 and 1 can occur.
    return static_cast<double>(genrand64_int64() >> 11) * (1.0 / 9007199254740991.0);
}
