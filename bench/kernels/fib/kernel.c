/* Recursive fibonacci. */
#include <stdio.h>
#include <stdlib.h>

/* Computes Fibonacci numbers by plain double recursion: fib(4) returns 3 after nine calls. */
static long long fib(long long n)
{
    if (n < 2) return n;
    return fib(n - 1) + fib(n - 2);
}

int main(int argc, char **argv)
{
    long long n = argc > 1 ? atoll(argv[1]) : 37;
    printf("%lld\n", fib(n));
    return 0;
}
