// The breakpoints and watchpoints (one numbering, as users know it) and the
// displays shown at every stop.
#ifndef W5DB_STOP_TABLE_H
#define W5DB_STOP_TABLE_H

#include "debugger/condition.h"
#include "w5types.h"

#include <string>
#include <vector>

enum stop_kind : U1 {
    STOP_BREAK,
    STOP_TBREAK,
    STOP_WATCH,
};

struct stop_entry {
    S4 number;
    U1 kind;
    S8 position;                 // breakpoints: the code position
    S8 address;                  // watchpoints: the watched bytes
    S8 length;
    U1 type;                     // watchpoints: the element type the bytes are shown in
    S8 hits;                     // crossings whose condition held
    S8 ignore_count;             // crossings still to let pass
    std::string text;            // as the user wrote it
    std::vector<U1> value;       // watchpoints: the bytes when last looked at
    bool has_condition;
    condition cond;              // when has_condition
    std::string condition_problem; // why cond can't be tested (the program was loaded anew without its names)
};

constexpr S8 stop_capacity = 256;
constexpr S8 watch_length_limit = 4096;

struct stop_table {
    stop_entry entries[stop_capacity];
    S8 entries_ind = -1;
    S4 next_number = 1;
};

// Adds entry under the next number; that number, or 0 when the table is full.
S4 add_stop(stop_table &table, stop_entry entry);

// Deletes the entry with that number; false when there is none.
bool delete_stop(stop_table &table, S4 number);

void delete_all_stops(stop_table &table);

// The first breakpoint at position, or nullptr.
stop_entry *breakpoint_at(stop_table &table, S8 position);

stop_entry *find_stop(stop_table &table, S4 number);

bool has_watch(const stop_table &table);

// A CPU reached breakpoint e, or changed the bytes that watchpoint e covers:
// whether it stops there. A false condition lets it pass uncounted; a hit
// that counts passes while the ignore count lasts. A condition that can't be
// tested stops the CPU, with the reason in error.
bool crossing_stops(stop_entry &e, const cpu_state &cpu, const program_view &view, std::string &error);

struct display_entry {
    S4 number;
    std::string text;
};

constexpr S8 display_capacity = 64;

struct display_table {
    display_entry entries[display_capacity];
    S8 entries_ind = -1;
    S4 next_number = 1;
};

S4 add_display(display_table &table, const std::string &text);
bool delete_display(display_table &table, S4 number);

#endif
