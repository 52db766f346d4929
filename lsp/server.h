// The language server's state and its answer to each message of the client.
#ifndef W5LSP_SERVER_H
#define W5LSP_SERVER_H

#include "lsp/analysis.h"
#include "lsp/document.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>

struct open_file {
    document doc;
    analysis result;   // of doc's current text
};

struct lsp_server {
    FILE *out = stdout;
    bool initialized = false;
    bool shut_down = false;      // after "shutdown" only "exit" is served
    bool exited = false;         // "exit" came, or the client can be written to no more: the loop ends
    bool output_failed = false;
    position_encoding encoding = POSITIONS_UTF16;
    std::map<std::string, open_file> files;   // by URI
};

// Answers one message body: a request with its response or an error
// response, a notification with what it causes (diagnostics after a change).
void handle_message(lsp_server &s, std::string_view body);

// The error response to a frame that could not be read.
void answer_bad_frame(lsp_server &s, const std::string &why);

// The exit status once the loop ends: 0 only after "shutdown" and with every answer written.
int exit_status(const lsp_server &s);

#endif
