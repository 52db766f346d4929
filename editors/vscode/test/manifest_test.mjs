// Checks the unpacked extension: every file its manifest names is inside the
// package and reads as JSON where it must, the language client's module is
// there, and the debugger's snippets are launch configurations of its type.
//   node manifest_test.mjs UNPACKED_EXTENSION_DIR
import fs from 'node:fs';
import path from 'node:path';

const root = process.argv[2];
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const readJson = (file) => JSON.parse(fs.readFileSync(path.join(root, file), 'utf8'));

const manifest = readJson('package.json');
check(fs.existsSync(path.join(root, manifest.main)), `main ${manifest.main} is missing`);
check(fs.existsSync(path.join(root, 'node_modules/vscode-languageclient/node.js')), 'the language client is not packaged');
check(!fs.existsSync(path.join(root, 'unpacked')) && !fs.existsSync(path.join(root, 'node_modules/@vscode/vsce')),
    'the package carries the packaging\'s own files');
for (const language of manifest.contributes.languages) {
    check(language.extensions.includes('.w5asm'), `language ${language.id} does not claim .w5asm`);
    check(readJson(language.configuration).comments.lineComment === '//', 'the line comment is not //');
}
for (const grammar of manifest.contributes.grammars)
    check(readJson(grammar.path).scopeName === grammar.scopeName, `grammar ${grammar.path} is not ${grammar.scopeName}`);
for (const debuggerEntry of manifest.contributes.debuggers) {
    const required = debuggerEntry.configurationAttributes.launch.required;
    const launches = [...debuggerEntry.initialConfigurations, ...debuggerEntry.configurationSnippets.map((s) => s.body)];
    for (const launch of launches) {
        check(launch.type === debuggerEntry.type && launch.request === 'launch', `${launch.name}: not a ${debuggerEntry.type} launch`);
        for (const name of required) check(name in launch, `${launch.name}: no ${name}`);
    }
}
if (failures.length > 0) {
    for (const f of failures) console.error(f);
    process.exit(1);
}
console.log('the packaged manifest names only files it carries');
