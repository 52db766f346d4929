// Tokenizes w5 assembly with a TextMate engine and checks the grammar's
// scopes: the lines of the table of both grammars (editors/grammar_cases.tsv)
// carry the scopes it gives, and every line of the given example files
// tokenizes.
//   node grammar_test.mjs GRAMMAR TABLE EXAMPLE...
import fs from 'node:fs';
import { createRequire } from 'node:module';
import oniguruma from 'vscode-oniguruma';
import textmate from 'vscode-textmate';

const require = createRequire(import.meta.url);
const [grammarPath, tablePath, ...examples] = process.argv.slice(2);

const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm')).buffer;
await oniguruma.loadWASM(wasm);
const registry = new textmate.Registry({
    onigLib: Promise.resolve({
        createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
        createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
});
const grammar = await registry.loadGrammar('source.w5asm');

// The innermost scope of each token of a line, as [text, scope] pairs.
function tokens(line, state = textmate.INITIAL) {
    const result = grammar.tokenizeLine(line, state);
    return { state: result.ruleStack,
             pairs: result.tokens.map((t) => [line.slice(t.startIndex, t.endIndex), t.scopes[t.scopes.length - 1]]) };
}

// The table of both grammars: line, token, TextMate scope, Vim item.
const expected = fs.readFileSync(tablePath, 'utf8').split('\n')
    .filter((row) => row !== '' && !row.startsWith('#'))
    .map((row) => row.split('\t'));

let failures = 0;
for (const [line, text, scope] of expected) {
    const found = tokens(line).pairs.filter(([t]) => t === text).map(([, s]) => s);
    if (!found.includes(scope)) {
        console.log(`FAIL: '${line}': '${text}' has scopes [${found.join(', ')}], expected ${scope}`);
        failures++;
    }
}

// Every example tokenizes, and each of its instruction lines starts with a mnemonic.
let lines = 0;
for (const file of examples) {
    let state = textmate.INITIAL;
    let inCode = false;
    for (const line of fs.readFileSync(file, 'utf8').split(/\r?\n/)) {
        const t = tokens(line, state);
        state = t.state;
        lines++;
        if (line.startsWith('.code')) inCode = true;
        if (line.startsWith('.cend')) inCode = false;
        const first = t.pairs.find(([text]) => text.trim() !== '' && text.trim() !== ',');
        if (inCode && /^[a-z]/.test(line) && !line.includes('//') && first?.[1] !== 'keyword.other.mnemonic.w5asm') {
            console.log(`FAIL: ${file}: '${line}' does not start with a mnemonic scope`);
            failures++;
        }
    }
}
console.log(`${expected.length} scope checks, ${lines} example lines, ${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
