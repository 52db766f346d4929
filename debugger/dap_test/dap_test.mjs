// Drives `w5db --dap` with the protocol's own test client through the
// sessions an editor runs: breakpoints by line, label, position and data,
// stepping, stacks, registers, variables, memory, disassembly, faults,
// worker CPUs, output and exit status.
//
// usage: node dap_test.mjs W5DB W5ASM TEST_PROGRAMS_DIR
// (W5_DAP_TEST=NAME runs one test.)
import { DebugClient } from '@vscode/debugadapter-testsupport';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const [w5db, w5asm, programs] = process.argv.slice(2);
// The programs, their files and HOME live in a folder of the test's own.
const work = mkdtempSync(path.join(os.tmpdir(), 'w5dap-'));

function assemble(name) {
    copyFileSync(path.join(programs, `${name}.w5asm`), path.join(work, `${name}.w5asm`));
    execFileSync(w5asm, [name], { cwd: work, env: { ...process.env, HOME: work }, stdio: 'ignore' });
    return path.join(work, `${name}.w5asm`);
}

// Events kept from the start of a session, so that one that comes with the
// response to the request causing it is not missed.
function keepEvents(dc, names) {
    const kept = {}, waiting = {};
    for (const name of names) {
        kept[name] = [];
        waiting[name] = [];
        dc.on(name, e => (waiting[name].length > 0 ? waiting[name].shift()(e) : kept[name].push(e)));
    }
    dc.next = name => {
        if (kept[name].length > 0) return Promise.resolve(kept[name].shift());
        return new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no ${name} event`)), 20000);
            waiting[name].push(e => { clearTimeout(timer); resolve(e); });
        });
    };
}

// One adapter per session, as editors start them.
async function session(body) {
    // DebugClient runs "runtime executable": w5db with the argument --dap.
    const dc = new DebugClient(w5db, '--dap', 'w5', { env: { ...process.env, HOME: work } }, true);
    dc.defaultTimeout = 20000;
    keepEvents(dc, ['stopped', 'exited', 'terminated']);
    let exited = false;
    await dc.start();
    dc._adapterProcess.on('exit', () => { exited = true; });
    try {
        await body(dc);
    } finally {
        // An adapter that ended after a disconnect answers no second one.
        if (exited) dc.stopAdapter();
        else await dc.stop();
    }
}

function collectOutput(dc) {
    const out = { text: '' };
    dc.on('output', e => { if (e.body.category === 'stdout') out.text += e.body.output; });
    return out;
}

async function launch(dc, args, configure = async () => {}) {
    await dc.initializeRequest({ adapterID: 'w5', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path' });
    const initialized = dc.waitForEvent('initialized');
    await dc.launchRequest({ cwd: work, ...args });
    await initialized;
    await configure();
    await dc.configurationDoneRequest();
}

// Ends the session as editors do; the adapter ends the program and itself.
async function disconnect(dc) {
    const gone = new Promise(resolve => dc._adapterProcess.on('exit', resolve));
    await dc.disconnectRequest({ terminateDebuggee: true });
    assert.equal(await gone, 0);
}

async function stopped(dc, reason) {
    const e = await dc.next('stopped');
    assert.equal(e.body.reason, reason, JSON.stringify(e.body));
    assert.equal(e.body.allThreadsStopped, true);
    return e.body;
}

const tests = {
    async breakpointByLineStackRegistersAndVariables() {
        const source = assemble('squares');
        await session(async dc => {
            const out = collectOutput(dc);
            await launch(dc, { program: 'squares' }, async () => {
                const r = await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [{ line: 36 }, { line: 24 }] });
                assert.deepEqual(r.body.breakpoints.map(b => [b.verified, b.line]), [[true, 36], [true, 25]]);
            });
            const stop = await stopped(dc, 'breakpoint');
            const stack = await dc.stackTraceRequest({ threadId: stop.threadId });
            const frames = stack.body.stackFrames.map(f => [f.name, f.line]);
            assert.deepEqual(frames, [[':square', 36], [':loop', 23]]);
            assert.equal(stack.body.stackFrames[0].source.path, source);
            const scopes = await dc.scopesRequest({ frameId: stack.body.stackFrames[0].id });
            const names = scopes.body.scopes.map(s => s.name);
            assert.deepEqual(names, ['Integer registers', 'Double registers', 'Variables', 'Data stack']);
            const regs = await dc.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference });
            assert.equal(regs.body.variables.find(v => v.name === 'r7').value, '3');
            const vars = await dc.variablesRequest({ variablesReference: scopes.body.scopes[2].variablesReference });
            const table = vars.body.variables.find(v => v.name === 'table');
            assert.equal(table.value, '{3, 1, 4, 1}');
            const elements = await dc.variablesRequest({ variablesReference: table.variablesReference, start: 2, count: 2 });
            assert.deepEqual(elements.body.variables.map(v => [v.name, v.value]), [['[2]', '4'], ['[3]', '1']]);
            assert.equal(vars.body.variables.find(v => v.name === 'name').value, '"sums"');
            const evaluated = await dc.evaluateRequest({ expression: 'table[2]', frameId: stack.body.stackFrames[0].id, context: 'hover' });
            assert.equal(evaluated.body.result, '4');
            // Changing values: a register and an element.
            await dc.setVariableRequest({ variablesReference: scopes.body.scopes[0].variablesReference, name: 'r7', value: '5' });
            const set = await dc.setVariableRequest({ variablesReference: table.variablesReference, name: '[3]', value: '10' });
            assert.equal(set.body.value, '10');
            // Without breakpoints, step out of the subroutine, then let it run to the end.
            await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [] });
            await dc.stepOutRequest({ threadId: stop.threadId });
            await stopped(dc, 'step');
            assert.equal((await dc.stackTraceRequest({ threadId: stop.threadId })).body.stackFrames[0].line, 25);
            const exited = dc.next('exited');
            const terminated = dc.next('terminated');
            await dc.continueRequest({ threadId: stop.threadId });
            // 25 + 1 + 16 + 100 with the changes (r7 = 5 for the first square).
            assert.equal((await exited).body.exitCode, 0);
            await terminated;
            assert.match(out.text, /^142$/m);
        });
    },

    async functionBreakpointHitCountAndNext() {
        assemble('squares');
        await session(async dc => {
            await launch(dc, { program: 'squares' }, async () => {
                const r = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'square', hitCondition: '3' }] });
                assert.equal(r.body.breakpoints[0].verified, true);
            });
            const stop = await stopped(dc, 'function breakpoint');
            const scopes = await dc.scopesRequest({ frameId: (await dc.stackTraceRequest({ threadId: stop.threadId })).body.stackFrames[0].id });
            const regs = await dc.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference });
            assert.equal(regs.body.variables.find(v => v.name === 'r7').value, '4', 'the third call squares table[2]');
            await dc.nextRequest({ threadId: stop.threadId });
            await stopped(dc, 'step');
            const stack = await dc.stackTraceRequest({ threadId: stop.threadId });
            assert.equal(stack.body.stackFrames[0].line, 37);
            await disconnect(dc);
        });
    },

    async conditionAndEveryNthHit() {
        const source = assemble('squares');
        await session(async dc => {
            await launch(dc, { program: 'squares' }, async () => {
                // r7 is 3, 1, 4, 1 at the four calls: the condition holds twice, "% 2" stops at the second.
                const r = await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [
                    { line: 36, condition: 'r7 > 1', hitCondition: '% 2' },
                    { line: 37, condition: 'r7 >' },
                ] });
                assert.equal(r.body.breakpoints[0].verified, true);
                assert.equal(r.body.breakpoints[1].verified, false);
                assert.ok(r.body.breakpoints[1].message.length > 0);
            });
            const stop = await stopped(dc, 'breakpoint');
            assert.equal((await dc.evaluateRequest({ expression: 'r7', context: 'watch' })).body.result, '4');
            const exited = dc.next('exited');
            await dc.continueRequest({ threadId: stop.threadId });
            assert.equal((await exited).body.exitCode, 0);
        });
    },

    async stopOnEntryInstructionBreakpointAndDisassembly() {
        assemble('squares');
        await session(async dc => {
            await launch(dc, { program: 'squares', stopOnEntry: true });
            const entry = await stopped(dc, 'entry');
            const stack = await dc.stackTraceRequest({ threadId: entry.threadId });
            const position = stack.body.stackFrames[0].instructionPointerReference;
            assert.equal(stack.body.stackFrames[0].line, 15);
            const code = await dc.send('disassemble', { memoryReference: position, instructionOffset: -2, instructionCount: 5 });
            const instructions = code.body.instructions;
            assert.equal(instructions.length, 5);
            assert.equal(instructions[0].presentationHint, 'invalid');
            assert.equal(instructions[2].address, position);
            assert.equal(instructions[2].instruction, 'load, table, 0, 1');
            assert.equal(instructions[2].line, 15);
            const third = instructions[4].address;
            const set = await dc.send('setInstructionBreakpoints', { breakpoints: [{ instructionReference: third }] });
            assert.equal(set.body.breakpoints[0].verified, true);
            await dc.continueRequest({ threadId: entry.threadId });
            await stopped(dc, 'instruction breakpoint');
            const at = await dc.stackTraceRequest({ threadId: entry.threadId });
            assert.equal(at.body.stackFrames[0].instructionPointerReference, third);
            assert.equal(at.body.stackFrames[0].line, 17);
            const terminated = dc.next('terminated');
            await dc.terminateRequest();
            await terminated;
        });
    },

    async dataBreakpointAndMemory() {
        assemble('squares');
        await session(async dc => {
            await launch(dc, { program: 'squares' }, async () => {
                const info = await dc.dataBreakpointInfoRequest({ name: 'total' });
                assert.equal(info.body.dataId, 'total');
                const r = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId, accessType: 'write' }] });
                assert.equal(r.body.breakpoints[0].verified, true);
            });
            const stop = await stopped(dc, 'data breakpoint');
            const stack = await dc.stackTraceRequest({ threadId: stop.threadId });
            assert.equal(stack.body.stackFrames[0].line, 29, 'stopped after the store of line 28');
            const evaluated = await dc.evaluateRequest({ expression: 'total', context: 'watch' });
            assert.equal(evaluated.body.result, '27');
            const memory = await dc.send('readMemory', { memoryReference: evaluated.body.memoryReference, count: 8 });
            const bytes = Buffer.from(memory.body.data, 'base64');
            assert.equal(bytes.readBigInt64LE(0), 27n);
            const written = Buffer.alloc(8);
            written.writeBigInt64LE(1000n);
            await dc.send('writeMemory', { memoryReference: evaluated.body.memoryReference, data: written.toString('base64') });
            assert.equal((await dc.evaluateRequest({ expression: 'total', context: 'watch' })).body.result, '1000');
            const past = await dc.send('readMemory', { memoryReference: '0', offset: 1 << 20, count: 4 });
            assert.equal(past.body.unreadableBytes, 4);
            await disconnect(dc);
        });
    },

    async faultStopsAtItsLineAndExitStatus() {
        const source = assemble('fault');
        await session(async dc => {
            const out = collectOutput(dc);
            await launch(dc, { program: 'fault' });
            const stop = await stopped(dc, 'exception');
            assert.match(stop.text, /division by zero/i);
            const stack = await dc.stackTraceRequest({ threadId: stop.threadId });
            assert.deepEqual(stack.body.stackFrames.map(f => f.line), [22, 15]);
            assert.equal(stack.body.stackFrames[0].source.path, source);
            const exited = dc.next('exited');
            await dc.continueRequest({ threadId: stop.threadId });
            assert.equal((await exited).body.exitCode, 1);
            assert.match(out.text, /^25\n50$/m);
        });
    },

    async workerCpuIsAThread() {
        const source = assemble('worker');
        await session(async dc => {
            await launch(dc, { program: 'worker', vmOptions: ['-C', '2'] }, async () => {
                await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [{ line: 26 }] });
            });
            const stop = await stopped(dc, 'breakpoint');
            assert.equal(stop.threadId, 2, 'CPU 1 is thread 2');
            const threads = await dc.threadsRequest();
            assert.deepEqual(threads.body.threads.map(t => t.name), ['CPU 0', 'CPU 1']);
            const scopes = await dc.scopesRequest({ frameId: (await dc.stackTraceRequest({ threadId: 2 })).body.stackFrames[0].id });
            const regs = await dc.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference });
            assert.equal(regs.body.variables.find(v => v.name === 'r9').value, '499999500000');
            await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [] });
            const exited = dc.next('exited');
            await dc.continueRequest({ threadId: 2 });
            assert.equal((await exited).body.exitCode, 0);
        });
    },

    async boundsLaunchHandsOverToTheBoundsBuild() {
        assemble('bounds');
        await session(async dc => {
            await launch(dc, { program: 'bounds', bounds: true });
            const stop = await stopped(dc, 'exception');
            assert.match(stop.text, /memory_bounds: FATAL ERROR/);
            const stack = await dc.stackTraceRequest({ threadId: stop.threadId });
            assert.equal(stack.body.stackFrames[0].line, 12);
            const exited = dc.next('exited');
            await dc.continueRequest({ threadId: stop.threadId });
            assert.equal((await exited).body.exitCode, 1);
        });
    },

    async pauseStopsTheRunningProgramAndTerminateEndsIt() {
        assemble('forever');
        await session(async dc => {
            const out = collectOutput(dc);
            await launch(dc, { program: 'forever', vmOptions: ['-q'] });
            // Once it has said that it counts, it runs in its loop.
            while (!out.text.includes('counting')) await new Promise(resolve => setTimeout(resolve, 10));
            await dc.pauseRequest({ threadId: 1 });
            const stop = await stopped(dc, 'pause');
            const stack = await dc.stackTraceRequest({ threadId: stop.threadId });
            assert.ok([11, 12].includes(stack.body.stackFrames[0].line), JSON.stringify(stack.body));
            const terminated = dc.next('terminated');
            await dc.terminateRequest();
            await terminated;
        });
    },

    async badRequestsGetErrorResponses() {
        await session(async dc => {
            await dc.initializeRequest({ adapterID: 'w5' });
            await assert.rejects(dc.send('noSuchRequest', {}), /unknown request/);
            await assert.rejects(dc.send('stackTrace', { threadId: 1 }), /launch one first/);
            await assert.rejects(dc.launchRequest({ program: 'missing', cwd: work }), /can't load/);
            await assert.rejects(dc.launchRequest({ program: 42 }), /needs "program"/);
            await assert.rejects(dc.send('evaluate', { expression: 'r1', deep: JSON.parse('['.repeat(1000) + ']'.repeat(1000)) }),
                                 /nests deeper/);
        });
    },
};

let failed = 0;
const only = process.env.W5_DAP_TEST;
for (const [name, test] of Object.entries(tests)) {
    if (only && name !== only) continue;
    try {
        await test();
        console.log(`ok ${name}`);
    } catch (e) {
        failed++;
        console.log(`FAILED ${name}: ${e.stack}`);
    }
}
rmSync(work, { recursive: true, force: true });
process.exit(failed === 0 ? 0 : 1);
