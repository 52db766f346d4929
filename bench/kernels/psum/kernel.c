/* Parallel sum: an array of 200000 64-bit values a[i] = 7i mod 1000 is
   split into `cpus` equal slices; each thread sums its slice `passes`
   times and adds its part to the total under a mutex. Prints the total. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#define SIZE 200000
#define MAX_CPUS 8

static long long a[SIZE];
static long long total;
static long long passes;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

struct slice { long long lo, hi; };

static void *worker(void *arg)
{
    const struct slice *sl = arg;
    long long s = 0;
    for (long long p = 0; p < passes; p++)
        for (long long i = sl->lo; i < sl->hi; i++) s += a[i];
    pthread_mutex_lock(&lock);
    total += s;
    pthread_mutex_unlock(&lock);
    return NULL;
}

int main(int argc, char **argv)
{
    long long cpus = argc > 1 ? atoll(argv[1]) : 4;
    passes = argc > 2 ? atoll(argv[2]) : 1000;
    if (cpus < 1 || cpus > MAX_CPUS) {
        fprintf(stderr, "cpus must be 1 to %d\n", MAX_CPUS);
        return 1;
    }
    for (long long i = 0; i < SIZE; i++) a[i] = i * 7 % 1000;
    pthread_t threads[MAX_CPUS];
    struct slice slices[MAX_CPUS];
    for (long long w = 0; w < cpus; w++) {
        slices[w].lo = w * SIZE / cpus;
        slices[w].hi = (w + 1) * SIZE / cpus;
        pthread_create(&threads[w], NULL, worker, &slices[w]);
    }
    for (long long w = 0; w < cpus; w++) pthread_join(threads[w], NULL);
    printf("%lld\n", total);
    return 0;
}
