// Loads the packaged extension.js with stand-ins for VS Code's API and the
// language client, activates it and checks what it starts: w5lsp for the
// w5asm language, and w5db --dap (--bounds --dap for the bounds build) for
// launch configurations of type w5db, each under its setting's name.
//   node extension_test.mjs UNPACKED_EXTENSION_DIR
import Module from 'node:module';
import path from 'node:path';

const root = process.argv[2];
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

let settings = {};
const seen = { clients: [], factories: {} };
const vscode = {
    workspace: { getConfiguration: (section) => ({ get: (key, fallback) => settings[`${section}.${key}`] ?? fallback }) },
    debug: {
        registerDebugAdapterDescriptorFactory: (type, factory) => {
            seen.factories[type] = factory;
            return { dispose() {} };
        },
    },
    DebugAdapterExecutable: class {
        constructor(command, args) { Object.assign(this, { command, args }); }
    },
};
const languageClient = {
    LanguageClient: class {
        constructor(id, name, server, options) {
            Object.assign(this, { id, name, server, options, started: false, stopped: false });
            seen.clients.push(this);
        }
        start() { this.started = true; return Promise.resolve(); }
        stop() { this.stopped = true; return Promise.resolve(); }
    },
};
const load = Module._load;
Module._load = function (request, ...rest) {
    if (request === 'vscode') return vscode;
    if (request === 'vscode-languageclient/node') return languageClient;
    return load.call(this, request, ...rest);
};

const extension = Module.createRequire(import.meta.url)(path.resolve(root, 'extension.js'));
const context = { subscriptions: [] };
settings = { 'w5asm.server.path': '/opt/w5/bin/w5lsp' };
extension.activate(context);
const client = seen.clients[0];
check(seen.clients.length === 1 && client.started, 'activate started no language client');
check(client?.server.run.command === '/opt/w5/bin/w5lsp', 'the client does not start the configured w5lsp');
check(client?.options.documentSelector.every((s) => s.language === 'w5asm'), 'the client serves more than w5asm');
const factory = seen.factories.w5db;
check(factory !== undefined && context.subscriptions.length === 1, 'no debug adapter factory for w5db');
const adapter = (configuration) => factory.createDebugAdapterDescriptor({ configuration });
const plain = adapter({ program: 'hello' });
check(plain.command === 'w5db' && plain.args.join(' ') === '--dap', `w5db --dap expected, got ${plain.command} ${plain.args}`);
check(adapter({ program: 'hello', bounds: true }).args.join(' ') === '--bounds --dap', 'bounds does not start --bounds --dap');
settings = { 'w5asm.debugger.path': '/opt/w5/bin/w5db' };
check(adapter({}).command === '/opt/w5/bin/w5db', 'the debugger setting is not followed');
await extension.deactivate();
check(client?.stopped, 'deactivate does not stop the client');

if (failures.length > 0) {
    for (const f of failures) console.error(f);
    process.exit(1);
}
console.log('the extension starts w5lsp and w5db --dap as configured');
