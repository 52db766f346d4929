// Tokenizes w5 assembly with a TextMate engine and checks the grammar's
// scopes: every line of the given example files tokenizes, and the lines of
// the table below carry the expected scopes.
//   node grammar_test.mjs GRAMMAR EXAMPLE...
import fs from 'node:fs';
import { createRequire } from 'node:module';
import oniguruma from 'vscode-oniguruma';
import textmate from 'vscode-textmate';

const require = createRequire(import.meta.url);
const [grammarPath, ...examples] = process.argv.slice(2);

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

// line, token text, the scope it must carry
const expected = [
    ['.data', '.data', 'keyword.control.directive.w5asm'],
    ['.cend', '.cend', 'keyword.control.directive.w5asm'],
    ['// a comment, "with" 12 things', '// a comment, "with" 12 things', 'comment.line.double-slash.w5asm'],
    ['addi, 1, 2, 3 // dropped', 'addi, 1, 2, 3 // dropped', 'comment.line.double-slash.w5asm'],
    ['Q, 4, table', 'Q', 'storage.type.w5asm'],
    ['Q, 4, table', '4', 'constant.numeric.w5asm'],
    ['Q, 4, table', 'table', 'variable.other.declaration.w5asm'],
    ['Byte, 14, hello', 'Byte', 'storage.type.w5asm'],
    ['@, 22, 10, 20, 30, 40, ;', '@', 'keyword.operator.value-line.w5asm'],
    ['@, 22, 10, 20, 30, 40, ;', '22', 'constant.numeric.offset.w5asm'],
    ['@, *, 10, 20, ;', '*', 'constant.numeric.offset.w5asm'],
    ['@, 22, 10, 20, 30, 40, ;', ';', 'punctuation.terminator.list.w5asm'],
    ['@, 8, "Hello@@c world!"', '@@c', 'constant.character.escape.w5asm'],
    ['@, 8, "Hello@@c world!"', 'Hello', 'string.quoted.double.w5asm'],
    ['@, 70, $picture.bin', '$picture.bin', 'string.unquoted.file.w5asm'],
    ['@, 0, 1.5E3, &FF, $1010, 1B, ;', '1.5E3', 'constant.numeric.float.w5asm'],
    ['@, 0, 1.5E3, &FF, $1010, 1B, ;', '&FF', 'constant.numeric.hex.w5asm'],
    ['@, 0, 1.5E3, &FF, $1010, 1B, ;', '$1010', 'constant.numeric.binary.w5asm'],
    ['@, 0, 1.5E3, &FF, $1010, 1B, ;', '1B', 'constant.numeric.integer.w5asm'],
    [':loop', ':loop', 'entity.name.label.definition.w5asm'],
    ['addi, 1, 2, 3', 'addi', 'keyword.other.mnemonic.w5asm'],
    ['addi, 1, 2, 3', '3', 'variable.language.register.integer.w5asm'],
    ['addd 4 5 6', '6', 'variable.language.register.double.w5asm'],
    ['eqd, 1, 2, 3', '2', 'variable.language.register.double.w5asm'],
    ['eqd, 1, 2, 3', '3', 'variable.language.register.integer.w5asm'],
    ['load, table, 8, 1', 'table', 'variable.other.w5asm'],
    ['load, table, 8, 1', '8', 'constant.numeric.w5asm'],
    ['load, table, 8, 1', '1', 'variable.language.register.integer.w5asm'],
    ['inclsijmpi, 1, 2, :loop', ':loop', 'entity.name.label.w5asm'],
    ['intr0, 255, 2, 0, 0', '255', 'constant.numeric.w5asm'],
    ['rts', 'rts', 'keyword.other.mnemonic.w5asm'],
];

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
