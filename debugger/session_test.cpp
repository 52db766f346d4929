// Scripted sessions of w5db on the real programs: each command group on the
// test programs in debugger/test_programs/, with the whole output compared.
#include "debugger/test_program.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs "tool name -q extra..." in dir with commands on standard input.
run_result debug(const temp_dir &dir, const std::string &name, const std::string &commands,
                 const std::string &tool = "w5db", const std::vector<std::string> &extra = {})
{
    // The argument order matters: w5db takes --bounds only before the program's name and passes
    // what follows the name to the VM. With extra = {"--bounds"} the line is "w5db --bounds bounds
    // -q".
    std::vector<std::string> argv = {build_path(tool)};
    for (const std::string &a : extra) argv.push_back(a);
    argv.push_back(name);
    // A VM option, so it has to follow the program's name: an unknown word before the name would
    // itself be taken as the program.
    argv.push_back("-q");
    // Standard input is not a terminal here, so the debugger neither edits lines nor repeats the
    // last command on an empty one. The session ends when the commands run out, with or without a
    // program still under way.
    return run_program(argv, {commands, dir.path, {"HOME=" + dir.path}});
}

// One session: a test program, the commands on standard input and the whole output.
struct session_case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits, as GoogleTest asks of parameter names.
    const char *name;
    // Base name in test_programs/, without .w5asm; the assembled files and the debugger's argument
    // use the same name.
    const char *program;
    // The executable to start: w5db, or w5db-bounds for the case that needs the bounds-checking
    // VM.
    const char *tool;
    bool numbers_file;        // the file "numbers" holds 20 and 22
    // Deletes NAME.w5dbg after assembling, so the program loads but has no labels, variables or
    // source lines.
    bool without_debug_file;
    // One command per line. The text starts right after the opening parenthesis, because a line
    // break there would count as an empty first command.
    const char *commands;
    // Standard output of the debugger and of the program under it, which share the stream. In the
    // Data case the program prints 27 without a line end, so the next stop is reported on the same
    // line: "27CPU 0, position 155".
    const char *out;
    // Standard error, captured apart from out. A refused command leaves just its echo in out and
    // its reason here, in the order of the commands.
    const char *err;
};

// Prompt, echoed command and answer all belong to the expected text, so a change to a message or
// to a test program's lines or code positions has to be carried over here. Worked numbers: squares
// adds 3*3 + 1*1 + 4*4 + 1*1 = 27. The stack holds that 27 with its high byte first (00 ... 1b),
// while the watchpoint reads the eight bytes with the low byte first, as data memory has them, and
// so reports 27 * 2^56 = 1945555039024054272.
const session_case sessions[] = {
    // breakpoints at a label, a line without code (moved), a position and a temporary one; step, next, stepi, finish, until with and without a location; hit counts
    {"Stepping", "squares", "w5db", false, false,
     R"(break square
break 24
tbreak *16
info breakpoints
run
next
continue
bt
finish
next
step
stepi
until
until 27
delete 1
until 27
next
next
info breakpoints
delete
continue
)",
     R"((w5db) break square
Breakpoint 1 at position 165 in :square at squares.w5asm:36
(w5db) break 24
Breakpoint 2 at position 93 in :loop at squares.w5asm:25 (no code at line 24: moved to line 25)
(w5db) tbreak *16
Temporary breakpoint 3 at position 16 at squares.w5asm:15
(w5db) info breakpoints
Num  Type        Hits  Where
1    breakpoint  0     position 165 in :square at squares.w5asm:36
2    breakpoint  0     position 93 in :loop at squares.w5asm:25
3    tbreak      0     position 16 at squares.w5asm:15
(w5db) run
Temporary breakpoint 3, CPU 0, position 16 at squares.w5asm:15
15	load, table, 0, 1
(w5db) next
CPU 0, position 34 at squares.w5asm:16
16	load, zero, 8, 2
(w5db) continue
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) bt
#0  position 165 in :square at squares.w5asm:36
#1  position 84 in :loop at squares.w5asm:23
(w5db) finish
Run till exit from position 165 in :square at squares.w5asm:36
Breakpoint 2, CPU 0, position 93 in :loop at squares.w5asm:25
25	addi, 5, 8, 5
(w5db) next
CPU 0, position 97 in :loop at squares.w5asm:26
26	inclsijmpi, 3, 4, :loop
(w5db) step
CPU 0, position 76 in :loop at squares.w5asm:21
21	muli, 3, 2, 6
(w5db) stepi
CPU 0, position 80 in :loop at squares.w5asm:22
22	pushqw, 1, 6, 7
(w5db) until
CPU 0, position 84 in :loop at squares.w5asm:23
23	jsr, :square
(w5db) until 27
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) delete 1
(w5db) until 27
Breakpoint 2, CPU 0, position 93 in :loop at squares.w5asm:25
25	addi, 5, 8, 5
(w5db) next
CPU 0, position 97 in :loop at squares.w5asm:26
26	inclsijmpi, 3, 4, :loop
(w5db) next
CPU 0, position 76 in :loop at squares.w5asm:21
21	muli, 3, 2, 6
(w5db) info breakpoints
Num  Type        Hits  Where
2    breakpoint  2     position 93 in :loop at squares.w5asm:25
(w5db) delete
(w5db) continue
27
Program exited with status 0.
)",
     R"()"},
    // print of registers, a register plus an offset, variables and elements; x in each unit; info registers and info stack; displays at each stop
    {"Data", "squares", "w5db", false, false,
     R"(break 31
run
p total
p table
p table[2]
p name
p ratio
p r5
p r5+100
p r5-30
p f1
p ep
p sp
info registers
info registers r9
info stack
x/2q table
x/4w table
x/1f ratio
x name
x table[1]
x/3b r9
display r3
display total
info display
stepi
undisplay 1
stepi
continue
)",
     R"((w5db) break 31
Breakpoint 1 at position 150 in :loop at squares.w5asm:31
(w5db) run
Breakpoint 1, CPU 0, position 150 in :loop at squares.w5asm:31
31	intr0, 4, 5, 0, 0
(w5db) p total
total: Q[1] at 40 = 27
(w5db) p table
table: Q[4] at 8 = {3, 1, 4, 1}
(w5db) p table[2]
table[2]: Q at 24 = 4
(w5db) p name
name: B[6] at 56 = "sums"
(w5db) p ratio
ratio: F[1] at 48 = 2.5
(w5db) p r5
r5 = 27
(w5db) p r5+100
r5+100 = 127
(w5db) p r5-30
r5-30 = -3
(w5db) p f1
f1 = 2.5
(w5db) p ep
ep = 150
(w5db) p sp
sp = 64053
(w5db) info registers
ep = position 150 in :loop at squares.w5asm:31
sp = 64053 (8 bytes on the stack)
r1 = 8
r2 = 8
r3 = 4
r4 = 4
r5 = 27
r6 = 24
r7 = 1
r8 = 1
r9 = 40
f1 = 2.5
(w5db) info registers r9
r9 = 40
(w5db) info stack
data stack of CPU 0: 8 bytes, sp = 64053
  64053: 00 00 00 00 00 00 00 1b  quadword 27
(w5db) x/2q table
8 <table>: 3 1
(w5db) x/4w table
8 <table>: 3 0 0 0
(w5db) x/1f ratio
48 <ratio>: 2.5
(w5db) x name
56 <name>: 73 75 6d 73 00 00        |sums..|
(w5db) x table[1]
16 <table+8>: 1
(w5db) x/3b r9
40 <total>: 1b 00 00                 |...|
(w5db) display r3
1: r3 = 4
(w5db) display total
2: total: Q[1] at 40 = 27
(w5db) info display
1: r3
2: total
(w5db) stepi
27CPU 0, position 155 in :loop at squares.w5asm:32
32	intr0, 7, 0, 0, 0
1: r3 = 4
2: total: Q[1] at 40 = 27
(w5db) undisplay 1
(w5db) stepi

CPU 0, position 160 in :loop at squares.w5asm:33
33	intr0, 255, 0, 0, 0
2: total: Q[1] at 40 = 27
(w5db) continue
Program exited with status 0.
)",
     R"()"},
    // two watchpoints on the same bytes both report the store, one per stop, with old and new values and the instruction; an element no store touches
    {"Watch", "squares", "w5db", false, false,
     R"(watch total
watch 40
watch table[1]
info watchpoints
run
continue
bt
continue
info breakpoints
)",
     R"((w5db) watch total
Watchpoint 1: total (8 bytes at 40)
(w5db) watch 40
Watchpoint 2: 8 bytes at 40
(w5db) watch table[1]
Watchpoint 3: table[1] (8 bytes at 16)
(w5db) info watchpoints
Num  Type        Hits  Where
1    watchpoint  0     total (8 bytes at 40)
2    watchpoint  0     8 bytes at 40
3    watchpoint  0     table[1] (8 bytes at 16)
(w5db) run
Watchpoint 1: total
Old value = 0
New value = 27
Stored by pullqw, 5, 9, 0 at position 126 in :loop at squares.w5asm:28
CPU 0, position 130 in :loop at squares.w5asm:29
29	loadd, ratio, 0, 1
(w5db) continue
Watchpoint 2: 8 bytes at 40
Old value = 0
New value = 27
Stored by pullqw, 5, 9, 0 at position 126 in :loop at squares.w5asm:28
CPU 0, position 130 in :loop at squares.w5asm:29
29	loadd, ratio, 0, 1
(w5db) bt
#0  position 130 in :loop at squares.w5asm:29
(w5db) continue
27
Program exited with status 0.
(w5db) info breakpoints
Num  Type        Hits  Where
1    watchpoint  1     total (8 bytes at 40)
2    watchpoint  1     8 bytes at 40
3    watchpoint  0     table[1] (8 bytes at 16)
)",
     R"()"},
    // a fatal error stops at the faulting instruction; the backtrace names the caller; continue ends the program with status 1
    {"Fault", "fault", "w5db", false, false,
     R"(run
bt
p r3
p table
continue
)",
     R"((w5db) run
25
50
FATAL ERROR: divi: division by zero!
epos: 124

CPU 0 stopped on a fatal error: FATAL ERROR: divi: division by zero!
CPU 0, position 124 in :divide at fault.w5asm:22
22	divi, 5, 8, 6
(continue ends the CPU)
(w5db) bt
#0  position 124 in :divide at fault.w5asm:22
#1  position 91 in :loop at fault.w5asm:15
(w5db) p r3
r3 = 2
(w5db) p table
table: Q[3] at 8 = {4, 2, 0}
(w5db) continue
Program exited with status 1.
)",
     R"(fault.w5asm:22: error: FATAL ERROR: divi: division by zero! (CPU 0)
    divi, 5, 8, 6
called from fault.w5asm:15 (loop)
)"},
    // run < FILE gives the program its input; a missing file is refused; a scripted session gives the program none
    {"Input", "input", "w5db", true, false,
     R"(break 5
run < numbers
p r1
p r2
continue
run < missing
run
)",
     R"((w5db) break 5
Breakpoint 1 at position 26 at input.w5asm:5
(w5db) run < numbers
Breakpoint 1, CPU 0, position 26 at input.w5asm:5
5	addi, 1, 2, 3
(w5db) p r1
r1 = 20
(w5db) p r2
r2 = 22
(w5db) continue
42
Program exited with status 0.
(w5db) run < missing
(w5db) run
input integer: can't read!
epos: 16

input integer: can't read!
epos: 21

Breakpoint 1, CPU 0, position 26 at input.w5asm:5
5	addi, 1, 2, 3
)",
     R"(can't open missing: No such file or directory
)"},
    // every bad command gets one line on standard error and the session goes on
    {"BadInput", "squares", "w5db", false, false,
     R"(frob
st
break nowhere
break 99
break *17
break prog.w5asm:3
p r300
p f1+2
p nothing
p table[9]
x 99999999
x/0q table
x/3z table
info
info bogus
delete 9
delete x
cpu 7
cpu 99
continue
step
finish
kill
list 999
watch table 3
undisplay 4
help frob
p/x r1
break square
run
finish
)",
     R"((w5db) frob
(w5db) st
(w5db) break nowhere
(w5db) break 99
(w5db) break *17
(w5db) break prog.w5asm:3
(w5db) p r300
(w5db) p f1+2
(w5db) p nothing
(w5db) p table[9]
(w5db) x 99999999
(w5db) x/0q table
(w5db) x/3z table
(w5db) info
(w5db) info bogus
(w5db) delete 9
(w5db) delete x
(w5db) cpu 7
(w5db) cpu 99
(w5db) continue
(w5db) step
(w5db) finish
(w5db) kill
(w5db) list 999
(w5db) watch table 3
(w5db) undisplay 4
(w5db) help frob
(w5db) p/x r1
(w5db) break square
Breakpoint 1 at position 165 in :square at squares.w5asm:36
(w5db) run
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) finish
Run till exit from position 165 in :square at squares.w5asm:36
CPU 0, position 93 in :loop at squares.w5asm:25
25	addi, 5, 8, 5
)",
     R"(unknown command "frob"; try help
ambiguous command "st": step stepi
no label, line or position "nowhere"
no code at or after line 99
no instruction at position 17
no source file named prog.w5asm
no register r300 (r0 to r255, f0 to f255)
an offset goes with an integer register or sp, not with f1
no variable or register named "nothing"
index 9 is past the end of table (4 elements)
address 99999999 is outside data memory (0 to 576061)
the count must be at least 1
bad format /3z: use /COUNT and a unit b, w, d, q or f
info what? breakpoints, watchpoints, registers, stack, cpus or display
no info "bogus"; try help info
no breakpoint or watchpoint number 9
not a breakpoint number: x
CPU 7 is not running
no CPU 99 (0 to 8)
The program is not running.
The program is not running.
The program is not running.
The program is not running.
no code at or after line 999
a variable or an element brings its own length
no display number 4
no command "frob"; try help
only x takes a /FORMAT
)"},
    // without the debug file positions and registers work; names and lines are refused
    {"NoDebugInformation", "input", "w5db", true, true,
     R"(break 5
break *26
run < numbers
p r1
p total
list
bt
stepi
info registers
continue
)",
     R"(w5db: no debug information for input: positions and registers only
(w5db) break 5
(w5db) break *26
Breakpoint 1 at position 26
(w5db) run < numbers
Breakpoint 1, CPU 0, position 26
26:	addi, 1, 2, 3
(w5db) p r1
r1 = 20
(w5db) p total
(w5db) list
(w5db) bt
#0  position 26
(w5db) stepi
CPU 0, position 30
30:	intr0, 4, 3, 0, 0
(w5db) info registers
ep = position 30
sp = 63999 (0 bytes on the stack)
r1 = 20
r2 = 22
r3 = 42
(w5db) continue
42
Program exited with status 0.
)",
     R"(no debug information: name a code position as *POSITION
no debug information: no variable names, only registers and addresses
no debug information: no source lines
)"},
    // run while the program runs starts it again; kill ends it
    {"Restart", "squares", "w5db", false, false,
     R"(break square
run
continue
run
info breakpoints
kill
run
delete
continue
)",
     R"((w5db) break square
Breakpoint 1 at position 165 in :square at squares.w5asm:36
(w5db) run
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) continue
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) run
Starting the program again.
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) info breakpoints
Num  Type        Hits  Where
1    breakpoint  1     position 165 in :square at squares.w5asm:36
(w5db) kill
Program killed.
(w5db) run
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) delete
(w5db) continue
27
Program exited with status 0.
)",
     R"()"},
    // list around the start, again for the next lines, at a label and around the current line
    {"List", "squares", "w5db", false, false,
     R"(list
list
list square
break 26
run
list
help list
)",
     R"((w5db) list
10	@, *, 2.5
11	B, 6, name
12	@, *, "sums"
13	.dend
14	.code
15	load, table, 0, 1
16	load, zero, 8, 2
17	movi, 0, 3
18	load, zero, 4, 4
19	movi, 0, 5
(w5db) list
20	:loop
21	muli, 3, 2, 6
22	pushqw, 1, 6, 7
23	jsr, :square
24	// add the square to the sum
25	addi, 5, 8, 5
26	inclsijmpi, 3, 4, :loop
27	load, total, 0, 9
28	pullqw, 5, 9, 0
29	loadd, ratio, 0, 1
(w5db) list square
31	intr0, 4, 5, 0, 0
32	intr0, 7, 0, 0, 0
33	intr0, 255, 0, 0, 0
34	// square: r8 = r7 * r7
35	:square
36	muli, 7, 7, 8
37	rts
38	.cend
(w5db) break 26
Breakpoint 1 at position 97 in :loop at squares.w5asm:26
(w5db) run
Breakpoint 1, CPU 0, position 97 in :loop at squares.w5asm:26
26	inclsijmpi, 3, 4, :loop
(w5db) list
21	muli, 3, 2, 6
22	pushqw, 1, 6, 7
23	jsr, :square
24	// add the square to the sum
25	addi, 5, 8, 5
26	inclsijmpi, 3, 4, :loop
27	load, total, 0, 9
28	pullqw, 5, 9, 0
29	loadd, ratio, 0, 1
30	stpushi, 5
(w5db) help list
usage: list [LOCATION]
Show ten source lines around LOCATION or the current line; again, the ten after them.
)",
     R"()"},
    // w5db-bounds stops at an access that the bounds-checking VM refuses
    {"Bounds", "bounds", "w5db-bounds", false, false,
     R"(run
bt
p r2
continue
)",
     R"((w5db) run
memory_bounds: FATAL ERROR: variable not found overflow address: 0, offset: 16!
CPU 0 stopped on a fatal error: memory_bounds: FATAL ERROR: variable not found overflow address: 0, offset: 16!
CPU 0, position 55 at bounds.w5asm:12
12	pushqw, 1, 2, 4
(continue ends the CPU)
(w5db) bt
#0  position 55 at bounds.w5asm:12
(w5db) p r2
r2 = 16
(w5db) continue
Program exited with status 1.
)",
     R"(bounds.w5asm:12: error: memory_bounds: FATAL ERROR: variable not found overflow address: 0, offset: 16! (CPU 0)
    pushqw, 1, 2, 4
bounds.w5asm:12: note: 'table' is 16 bytes at 0; offset 16 is past its end
)"},
    // a watchpoint on a stack stops at the push that changes it
    {"StackWatch", "squares", "w5db", false, false,
     R"(watch 64053 8
run
info stack
continue
)",
     R"((w5db) watch 64053 8
Watchpoint 1: 8 bytes at 64053
(w5db) run
Watchpoint 1: 8 bytes at 64053
Old value = 0
New value = 1945555039024054272
Stored by stpushi, 5 at position 148 in :loop at squares.w5asm:30
CPU 0, position 150 in :loop at squares.w5asm:31
31	intr0, 4, 5, 0, 0
(w5db) info stack
data stack of CPU 0: 8 bytes, sp = 64053
  64053: 00 00 00 00 00 00 00 1b  quadword 27
(w5db) continue
27
Program exited with status 0.
)",
     R"()"},
    // conditional breakpoints and watchpoints over registers, elements, variables and doubles; ignore counts; continue N; hit counts kept across a new run
    {"Conditions", "squares", "w5db", false, false,
     R"(break square if r7 == 4
tbreak 36 if table[3] < r7
watch total if total > 20
info breakpoints
run
p r7
continue
p r7
condition 1 ratio == 2.5
ignore 1 1
info breakpoints
continue
p r7
p r3
condition 1
continue 2
info breakpoints
run
info breakpoints
kill
)",
     R"((w5db) break square if r7 == 4
Breakpoint 1 at position 165 in :square at squares.w5asm:36
(w5db) tbreak 36 if table[3] < r7
Temporary breakpoint 2 at position 165 in :square at squares.w5asm:36
(w5db) watch total if total > 20
Watchpoint 3: total (8 bytes at 40)
(w5db) info breakpoints
Num  Type        Hits  Where
1    breakpoint  0     position 165 in :square at squares.w5asm:36
	stop only if r7 == 4
2    tbreak      0     position 165 in :square at squares.w5asm:36
	stop only if table[3] < r7
3    watchpoint  0     total (8 bytes at 40)
	stop only if total > 20
(w5db) run
Temporary breakpoint 2, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) p r7
r7 = 3
(w5db) continue
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) p r7
r7 = 4
(w5db) condition 1 ratio == 2.5
(w5db) ignore 1 1
Will ignore next crossing of breakpoint 1.
(w5db) info breakpoints
Num  Type        Hits  Where
1    breakpoint  1     position 165 in :square at squares.w5asm:36
	stop only if ratio == 2.5
	Will ignore next crossing of breakpoint.
3    watchpoint  0     total (8 bytes at 40)
	stop only if total > 20
(w5db) continue
Watchpoint 3: total
Old value = 0
New value = 27
Stored by pullqw, 5, 9, 0 at position 126 in :loop at squares.w5asm:28
CPU 0, position 130 in :loop at squares.w5asm:29
29	loadd, ratio, 0, 1
(w5db) p r7
r7 = 1
(w5db) p r3
r3 = 4
(w5db) condition 1
Breakpoint 1 now unconditional.
(w5db) continue 2
Will ignore next crossing of breakpoint 3.
27
Program exited with status 0.
(w5db) info breakpoints
Num  Type        Hits  Where
1    breakpoint  2     position 165 in :square at squares.w5asm:36
3    watchpoint  1     total (8 bytes at 40)
	stop only if total > 20
	Will ignore next crossing of breakpoint.
(w5db) run
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) info breakpoints
Num  Type        Hits  Where
1    breakpoint  1     position 165 in :square at squares.w5asm:36
3    watchpoint  0     total (8 bytes at 40)
	stop only if total > 20
	Will ignore next crossing of breakpoint.
(w5db) kill
Program killed.
)",
     R"()"},
    // set var on registers (whole numbers and doubles), variables, elements and memory; a watchpoint takes a set value as seen
    {"SetVariable", "squares", "w5db", false, false,
     R"(set var table[1] = 5
set var ratio = 1.5
break square if r7 == 5
run
set var r7 = 10
set var f1 = r7
p f1
set var r20 = ratio
p r20
set var name[0] = 0x161
p name
set var {q}40 = -7
p total
set var {q}r1+24 = 2
p table
watch total
set var total = 100
next
p r8
delete 1
continue
continue
)",
     R"((w5db) set var table[1] = 5
(w5db) set var ratio = 1.5
(w5db) break square if r7 == 5
Breakpoint 1 at position 165 in :square at squares.w5asm:36
(w5db) run
Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36
36	muli, 7, 7, 8
(w5db) set var r7 = 10
(w5db) set var f1 = r7
(w5db) p f1
f1 = 10
(w5db) set var r20 = ratio
(w5db) p r20
r20 = 1
(w5db) set var name[0] = 0x161
(w5db) p name
name: B[6] at 56 = "aums"
(w5db) set var {q}40 = -7
(w5db) p total
total: Q[1] at 40 = -7
(w5db) set var {q}r1+24 = 2
(w5db) p table
table: Q[4] at 8 = {3, 5, 4, 2}
(w5db) watch total
Watchpoint 2: total (8 bytes at 40)
(w5db) set var total = 100
(w5db) next
CPU 0, position 169 in :square at squares.w5asm:37
37	rts
(w5db) p r8
r8 = 100
(w5db) delete 1
(w5db) continue
Watchpoint 2: total
Old value = 100
New value = 129
Stored by pullqw, 5, 9, 0 at position 126 in :loop at squares.w5asm:28
CPU 0, position 130 in :loop at squares.w5asm:29
29	loadd, ratio, 0, 1
(w5db) continue
129
Program exited with status 0.
)",
     R"()"},
    // mistakes in condition, ignore, break ... if, set and show
    {"CountingErrors", "squares", "w5db", false, false,
     R"(condition
condition x
condition 9 r1 == 2
break square if r1 = 2
break square if r1 == 2 == 3
break square if table == 3
break square if r1 <
break square if
break square r1
break square if ratio >= 2.5
ignore
ignore 1
ignore x 2
ignore 9 2
ignore 1 x
ignore 1 0
set
set bogus
set var
set var r1 = 2
set var table = 3
set var ep = 3
set var r1+2 = 3
set var {z}40 = 1
set var {q}99999999 = 1
set var {q}ratio = 1
set var total == 2
set var total = nothing
set var total = 1e300
set scheduler-locking
set scheduler-locking sometimes
show
show scheduler-locking
continue 0
help condition
help set
)",
     R"((w5db) condition
(w5db) condition x
(w5db) condition 9 r1 == 2
(w5db) break square if r1 = 2
(w5db) break square if r1 == 2 == 3
(w5db) break square if table == 3
(w5db) break square if r1 <
(w5db) break square if
(w5db) break square r1
(w5db) break square if ratio >= 2.5
Breakpoint 1 at position 165 in :square at squares.w5asm:36
(w5db) ignore
(w5db) ignore 1
(w5db) ignore x 2
(w5db) ignore 9 2
(w5db) ignore 1 x
(w5db) ignore 1 0
Will stop next time breakpoint 1 is reached.
(w5db) set
(w5db) set bogus
(w5db) set var
(w5db) set var r1 = 2
(w5db) set var table = 3
(w5db) set var ep = 3
(w5db) set var r1+2 = 3
(w5db) set var {z}40 = 1
(w5db) set var {q}99999999 = 1
(w5db) set var {q}ratio = 1
(w5db) set var total == 2
(w5db) set var total = nothing
(w5db) set var total = 1e300
(w5db) set scheduler-locking
(w5db) set scheduler-locking sometimes
(w5db) show
(w5db) show scheduler-locking
Mode for locking scheduler during execution is "off".
(w5db) continue 0
(w5db) help condition
usage: condition NUMBER [CONDITION]
Stop at breakpoint or watchpoint NUMBER only when CONDITION holds (as for break ... if);
without one, always.
(w5db) help set
usage: set variable | scheduler-locking ...
set variable TARGET = VALUE (also set var): store VALUE (a constant, a register, a variable or an
element) into a register, a variable, an element, or data memory as {b|w|d|q|f}ADDRESS.
set scheduler-locking off | on | step: let every CPU run, only the current one, or only the current
one while it steps (step, next, stepi).
)",
     R"(usage: condition NUMBER [CONDITION]
not a breakpoint number: x
no breakpoint or watchpoint number 9
not a comparison: "= 2" (== != < > <= >=)
one comparison only: r1 == 2 == 3
table has 4 elements: name one, as table[0]
a comparison needs a value on each side: r1 <
a condition is needed after "if"
no label, line or position "square r1"
usage: ignore NUMBER COUNT
usage: ignore NUMBER COUNT
not a breakpoint number: x
no breakpoint or watchpoint number 9
not a count: x
set what? variable or scheduler-locking
no set "bogus"; try help set
usage: set var TARGET = VALUE
no CPU is stopped: registers can't be read or set now
table has 4 elements: set one, as table[0]
can't set ep: the machine keeps it
an offset has no place to store: r1+2
expected {b}, {w}, {d}, {q} or {f} before the address, not "{z}40"
address 99999999 is outside data memory (0 to 576061)
the address after {q} is a number, a register or sp (plus an offset)
usage: set var TARGET = VALUE
no variable or register named "nothing"
the value does not fit a whole number
Requires an argument. Valid arguments are off, on, step.
Undefined item: "sometimes".
show what? scheduler-locking
The program is not running.
)"},
};

// Holds no state of its own: each case builds its directory in the test body, so cases can run
// alone or in any order.
class Session : public testing::TestWithParam<session_case> {};

// Sets up the files a case asks for, runs a single debugger process over its commands and compares
// both streams and the exit status. EXPECT rather than ASSERT lets a failing case show its output,
// error text and status together.
TEST_P(Session, PrintsWhatItShould)
{
    const session_case &c = GetParam();
    temp_dir dir;
    // Has to come before the debug file is removed below, since the assembler is what writes it.
    assemble(dir, c.program);
    // The commands can say "run < numbers" without a path because the debugger runs in this
    // directory. The input program reads 20 into r1 and 22 into r2 and prints their sum, 42.
    if (c.numbers_file) dir.write("numbers", "20\n22\n");
    // Only the .w5dbg file goes; the object file stays, so loading succeeds and the debugger falls
    // back to positions and registers.
    if (c.without_debug_file) std::remove(dir.file(std::string(c.program) + ".w5dbg").c_str());
    run_result r = debug(dir, c.program, c.commands, c.tool);
    // Compared whole rather than searched, so an extra stop, a lost line or a changed hit count
    // fails the case.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // The debugger's own status, not the program's: main ends with 0 once the commands are used
    // up, even in the Fault and Bounds cases, where the program exits with status 1.
    EXPECT_EQ(r.status, 0);
}

// Makes one test per table entry, such as CommandGroups/Session.PrintsWhatItShould/Stepping, which
// can be picked with a filter. The entries are copied, but their pointers lead to string literals,
// which live as long as the process.
INSTANTIATE_TEST_SUITE_P(CommandGroups, Session, testing::ValuesIn(sessions),
                         [](const testing::TestParamInfo<session_case> &info) { return std::string(info.param.name); });

// Two CPUs: CPU 1 stops at a breakpoint, CPU 0 stops too (it waits in its
// join), info cpus shows both, and continue lets both run to the end. CPU 0
// reaches its join long before CPU 1 has added a million numbers; should it
// not have, it is stopped right before the join, and the checks of its
// waiting state do not apply.
TEST(Cpus, OneStopsAllStopAndContinueResumesAll)
{
    temp_dir dir;
    assemble(dir, "worker");
    // The breakpoint in :add stops CPU 1, which becomes the current CPU, so the first bt and p r9
    // speak of it. "cpu 0" then makes the second bt ask for a CPU that may be in a service call,
    // and "cpu 1" goes back for the step.
    run_result r = debug(dir, "worker", "break 26\nrun\ninfo cpus\nbt\np r9\ncpu 0\nbt\ncpu 1\nnext\ncontinue\n");
    EXPECT_EQ(r.status, 0);
    // Pieces of the output are searched for instead of comparing it whole, because the lines about
    // CPU 0 depend on how far it had come when CPU 1 stopped.
    EXPECT_NE(r.out.find("(w5db) run\n"
                         "current CPU: 0, starts new CPU: 1\n"
                         "JOINING THREADS...\n"
                         "Breakpoint 1, CPU 1, position 127 in :add at worker.w5asm:26\n"
                         "26\taddi, 9, 6, 9\n"
                         "(w5db) info cpus\n"),
              std::string::npos)
        << r.out;
    // Picks which of the two valid outcomes this run had; the checks on CPU 0 below follow from
    // it.
    bool waiting = r.out.find("  CPU 0  waiting in intr1 join at position 51 at worker.w5asm:13\n") != std::string::npos;
    if (!waiting) {
        // The other outcome has the same position, 51: CPU 0 was halted before it carried out the
        // join, not inside it.
        EXPECT_NE(r.out.find("  CPU 0  stopped at position 51 at worker.w5asm:13\n"), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("* CPU 1  stopped at position 127 in :add at worker.w5asm:26\n"
                         "(w5db) bt\n"
                         "#0  position 127 in :add at worker.w5asm:26\n"
                         "(w5db) p r9\n"
                         "r9 = 499999500000\n"),
              std::string::npos)
        << r.out;
    if (waiting) {
        // Selecting a CPU that waits in a call is allowed; it shows where the CPU waits but no
        // source line, as there is no stop to report.
        EXPECT_NE(r.out.find("(w5db) cpu 0\nCPU 0, waiting in intr1 join at position 51 at worker.w5asm:13\n"),
                  std::string::npos)
            << r.out;
        // The bt on CPU 0 is refused through stopped_cpu, whose text for a CPU in a service call
        // is expected here. Comparing all of standard error also shows that the other commands
        // raised no complaint.
        EXPECT_EQ(r.err, "CPU 0 is in a service call at position 51 at worker.w5asm:13; it stops when the call returns\n");
    }
    // The step moves CPU 1 by one line, from 26 to 27. After continue the sum is complete and the
    // program can only end if CPU 0 was resumed as well and got through its join.
    EXPECT_NE(r.out.find("(w5db) cpu 1\n"
                         "CPU 1, position 127 in :add at worker.w5asm:26\n"
                         "26\taddi, 9, 6, 9\n"
                         "(w5db) next\n"
                         "CPU 1, position 131 in :add at worker.w5asm:27\n"
                         "27\tload, sum, 0, 10\n"
                         "(w5db) continue\n"
                         "thread EXIT\n"
                         "500000500000\n"
                         "Program exited with status 0.\n"),
              std::string::npos)
        << r.out;
}

// Commands from -x FILE come first, then those on standard input.
// Scheduler locking holds the CPUs that are not current. CPU 1 spins through
// :again, where a breakpoint stays set, while CPU 0 waits for its count: held,
// CPU 1 neither counts nor reaches the breakpoint again during 100000 steps of
// CPU 0, in mode "on" and in mode "step"; a continue in mode "step" lets it run.
TEST(SchedulerLocking, HeldCpuNeitherRunsNorStops)
{
    temp_dir dir;
    assemble(dir, "spinners");
    run_result r = debug(dir, "spinners",
                         "break again\nrun\nset scheduler-locking on\nshow scheduler-locking\ncpu 0\nstepi 100000\n"
                         "p spins\nset scheduler-locking step\nshow scheduler-locking\nstepi 100000\np spins\ndelete\n"
                         "continue\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string first_stop = "Breakpoint 1, CPU 1, position 113 in :again at spinners.w5asm:24\n";
    size_t at = r.out.find(first_stop);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Breakpoint 1, CPU 1", at + 1), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mode for locking scheduler during execution is \"on\".\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mode for locking scheduler during execution is \"step\".\n"), std::string::npos) << r.out;
    size_t zero = r.out.find("(w5db) p spins\nspins: Q[1] at 8 = 0\n");
    ASSERT_NE(zero, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(w5db) p spins\nspins: Q[1] at 8 = 0\n", zero + 1), std::string::npos) << r.out;
    for (size_t step = r.out.find("(w5db) stepi 100000\n"); step != std::string::npos;
         step = r.out.find("(w5db) stepi 100000\n", step + 1))
        EXPECT_EQ(r.out.compare(step + 20, 16, "CPU 0, position "), 0) << r.out.substr(step);
    EXPECT_NE(r.out.find("(w5db) continue\nProgram exited with status 0.\n"), std::string::npos) << r.out;
}

// The only CPU let run ends: the stop says so, continue then refuses to hold
// every CPU, and without the locking the program runs to its end.
TEST(SchedulerLocking, EndOfTheRunningCpu)
{
    temp_dir dir;
    assemble(dir, "worker");
    run_result r = debug(dir, "worker",
                         "break 28\nrun\nset scheduler-locking on\nstepi\ncontinue\ncontinue\nset scheduler-locking off\n"
                         "continue\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Breakpoint 1, CPU 1, position 149 in :add at worker.w5asm:28\n"
                         "28\tpullqw, 9, 10, 0\n"
                         "(w5db) set scheduler-locking on\n"
                         "(w5db) stepi\n"
                         "CPU 1, position 153 in :add at worker.w5asm:29\n"
                         "29\tintr1, 255, 0, 0, 0\n"
                         "(w5db) continue\n"
                         "thread EXIT\n"
                         "CPU 1 ended.\n"
                         "(w5db) continue\n"
                         "(w5db) set scheduler-locking off\n"
                         "(w5db) continue\n"
                         "500000500000\n"
                         "Program exited with status 0.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "CPU 1 is not running and scheduler-locking holds the others; choose one with cpu NUMBER\n");
}

// Commands from -x FILE come first, then those on standard input.
TEST(Scripts, FileThenStandardInput)
{
    temp_dir dir;
    assemble(dir, "squares");
    // Leaves the program stopped in :square when the file ends, so that the commands from standard
    // input have something to look at.
    dir.write("script", "# a comment line\nbreak square\nrun\n");
    // Both sources feed the same session: the breakpoint and the stopped program set up by the
    // file are still there for "p r7".
    run_result r = debug(dir, "squares", "p r7\ncontinue\n", "w5db", {"-x", dir.file("script")});
    // r7 is 3, the first element of the table, in the first call of :square. The continue stops at
    // the second call, and there the input ends: the debugger leaves without waiting for the
    // program, so no exit line is expected.
    EXPECT_EQ(r.out, "(w5db) # a comment line\n"
                     "(w5db) break square\n"
                     "Breakpoint 1 at position 165 in :square at squares.w5asm:36\n"
                     "(w5db) run\n"
                     "Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36\n"
                     "36\tmuli, 7, 7, 8\n"
                     "(w5db) p r7\n"
                     "r7 = 3\n"
                     "(w5db) continue\n"
                     "Breakpoint 1, CPU 0, position 165 in :square at squares.w5asm:36\n"
                     "36\tmuli, 7, 7, 8\n");
    // Shows that the line starting with # was echoed but not taken as an unknown command.
    EXPECT_EQ(r.err, "");
}

// The program's arguments after -args reach it on both VMs.
TEST(CommandLine, ProgramArgumentsOnBothVms)
{
    temp_dir dir;
    dir.write("args.w5asm", "// Prints its argument count and its second argument.\n"
                            ".data\nQ, 1, zero\n@, *, 0\nB, 16, text\n@, *, \"               \"\n.dend\n"
                            ".code\nintr0, 12, 1, 0, 0\nintr0, 4, 1, 0, 0\nintr0, 7, 0, 0, 0\n"
                            "load, zero, 1, 2\nload, text, 0, 3\nintr0, 13, 2, 3, 0\nintr0, 6, 3, 0, 0\n"
                            "intr0, 7, 0, 0, 0\nmovi, 0, 4\nintr0, 255, 4, 0, 0\n.cend\n");
    run_result assembled = run_program({build_path("w5asm"), "args"}, {"", dir.path, {"HOME=" + dir.path}});
    ASSERT_EQ(assembled.status, 0) << assembled.out << assembled.err;
    for (std::vector<std::string> tool : {std::vector<std::string>{"w5db"}, {"w5db", "--bounds"}, {"w5db-bounds"}}) {
        std::vector<std::string> argv = {build_path(tool[0])};
        argv.insert(argv.end(), tool.begin() + 1, tool.end());
        for (const char *arg : {"args", "-q", "-args", "-q", "second"}) argv.push_back(arg);
        run_result r = run_program(argv, {"run\n", dir.path, {"HOME=" + dir.path}});
        EXPECT_NE(r.out.find("2\nsecond\n"), std::string::npos) << tool.back() << ": " << r.out;
        EXPECT_EQ(r.status, 0) << tool.back();
    }
}

// --quiet before or after the program's name: the session shows the
// program's output and the debugger's, none of the VM's messages.
TEST(CommandLine, QuietSessionShowsNoVmMessages)
{
    temp_dir dir;
    assemble(dir, "worker");
    for (std::vector<std::string> args : {std::vector<std::string>{"--quiet", "worker", "-C", "3", "-Mw5math"},
                                          {"worker", "-C", "3", "-Mw5math", "--quiet"}}) {
        for (const char *tool : {"w5db", "w5db-bounds"}) {
            std::vector<std::string> argv = {build_path(tool)};
            argv.insert(argv.end(), args.begin(), args.end());
            run_result r = run_program(argv, {"run\n", dir.path, {"HOME=" + dir.path}});
            EXPECT_EQ(r.out, "(w5db) run\n500000500000\nProgram exited with status 0.\n") << tool << " " << args[0];
            EXPECT_EQ(r.status, 0) << tool;
        }
    }
}

TEST(CommandLine, UsageVersionAndPrograms)
{
    temp_dir dir;
    run_result help = run_program({build_path("w5db"), "--help"}, {"", dir.path, {"HOME=" + dir.path}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err.rfind("options:\n  --bounds ", 0), 0u) << help.err;
    for (const char *option : {"  --quiet ", "  -x FILE ", "  --dap ", "  -h, --help ", "  --version "})
        EXPECT_NE(help.err.find(option), std::string::npos) << option;
    run_result usage = run_program({build_path("w5db")}, {"", dir.path, {"HOME=" + dir.path}});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out.rfind("usage: w5db [--bounds] [-x FILE] PROGRAM [VM options]\n", 0), 0u) << usage.out;
    run_result version = run_program({build_path("w5db"), "--version"}, {"", dir.path, {"HOME=" + dir.path}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("w5db ", 0), 0u);
    run_result bounds_version = run_program({build_path("w5db-bounds"), "--version"}, {"", dir.path, {"HOME=" + dir.path}});
    EXPECT_EQ(bounds_version.out.rfind("w5db-bounds ", 0), 0u) << bounds_version.out;
    run_result missing = debug(dir, "nothing", "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("ERROR: can't open object file 'nothing.w5obj'!"), std::string::npos) << missing.out;
    run_result no_script = debug(dir, "nothing", "", "w5db", {"-x", dir.file("no-such-script")});
    EXPECT_EQ(no_script.status, 1);
    assemble(dir, "squares");
    run_result bad_script = debug(dir, "squares", "", "w5db", {"-x", dir.file("no-such-script")});
    EXPECT_EQ(bad_script.status, 1);
    EXPECT_NE(bad_script.err.find("w5db: can't open "), std::string::npos) << bad_script.err;
    run_result vm_option = debug(dir, "squares", "", "w5db", {});
    EXPECT_EQ(vm_option.status, 0);
    assemble(dir, "bounds");
    run_result bounds = debug(dir, "bounds", "run\n", "w5db", {"--bounds"});
    EXPECT_NE(bounds.out.find("CPU 0 stopped on a fatal error: memory_bounds: FATAL ERROR:"), std::string::npos)
        << "--bounds runs w5db-bounds: " << bounds.out;
    run_result cpus = run_program({build_path("w5db"), "squares", "-C", "0"}, {"", dir.path, {"HOME=" + dir.path}});
    EXPECT_EQ(cpus.status, 1) << "the VM's own option checks";
    EXPECT_NE(cpus.out.find("ERROR: max_cpu less than 1 core!"), std::string::npos);
}

// A debug file of another program is not used (the VM's loader warns), positions still work.
TEST(NoDebugInformation, StaleDebugFileIsIgnored)
{
    temp_dir dir;
    assemble(dir, "squares");
    std::string debug_file = read_file(dir.file("squares.w5dbg"));
    assemble(dir, "input");
    dir.write("input.w5dbg", debug_file);
    run_result r = debug(dir, "input", "break 5\nbreak *26\n");
    EXPECT_EQ(r.out, "w5db: no debug information for input: positions and registers only\n"
                     "(w5db) break 5\n"
                     "(w5db) break *26\n"
                     "Breakpoint 1 at position 26\n");
    EXPECT_EQ(r.err, "input.w5dbg: warning: debug file ignored: stale (made for another object file)\n"
                     "no debug information: name a code position as *POSITION\n");
}

} // namespace
