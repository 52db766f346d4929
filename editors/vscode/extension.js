// The w5 assembly extension: starts the language server w5lsp for .w5asm
// files and the debugger w5db --dap for launch configurations of type w5db.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
    const settings = vscode.workspace.getConfiguration('w5asm');
    const server = { command: settings.get('server.path', 'w5lsp'), args: [] };
    client = new LanguageClient('w5asm', 'w5 assembly', { run: server, debug: server }, {
        documentSelector: [{ scheme: 'file', language: 'w5asm' }, { scheme: 'untitled', language: 'w5asm' }],
    });
    client.start();

    context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('w5db', {
        createDebugAdapterDescriptor(session) {
            const program = vscode.workspace.getConfiguration('w5asm').get('debugger.path', 'w5db');
            const args = session.configuration.bounds ? ['--bounds', '--dap'] : ['--dap'];
            return new vscode.DebugAdapterExecutable(program, args);
        },
    }));
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
