#include "vm/clock.h"

#include "vm/state.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {
struct tm local_now()
{
    std::time_t now = std::time(nullptr);
    struct tm broken_down {};
    localtime_r(&now, &broken_down);
    return broken_down;
}
} // namespace

void local_time(cpu_state &cpu, U1 hour, U1 minute, U1 second)
{
    struct tm now = local_now();
    cpu.regi[hour] = now.tm_hour;
    cpu.regi[minute] = now.tm_min;
    cpu.regi[second] = now.tm_sec;
}

void local_date(cpu_state &cpu, U1 year, U1 month, U1 day)
{
    struct tm now = local_now();
    cpu.regi[year] = now.tm_year + 1900;
    cpu.regi[month] = now.tm_mon + 1;
    cpu.regi[day] = now.tm_mday;
}

void local_weekday(cpu_state &cpu, U1 weekday)
{
    // 0 is Sunday, 6 Saturday.
    cpu.regi[weekday] = local_now().tm_wday;
}

void start_timer()
{
    gettimeofday(&timer_start, nullptr);
}

void stop_timer(cpu_state &cpu, U1 reg)
{
    gettimeofday(&timer_end, nullptr);
    // The microsecond difference may be negative: 1.9 s to 2.1 s gives -0.8 + 1 = 0.2 s, 200 ms.
    timer_double = (static_cast<F8>(timer_end.tv_usec - timer_start.tv_usec) / 1000000.0 +
                    static_cast<F8>(timer_end.tv_sec - timer_start.tv_sec)) * 1000.0;
    std::printf("TIMER ms: %.10lf\n", timer_double);
    timer_int = static_cast<S8>(std::ceil(timer_double));
    cpu.regi[reg] = timer_int;
}
