// A client for tests: drives a language server in the test's own process
// and reads back what it writes.
#ifndef W5LSP_LSP_CLIENT_H
#define W5LSP_LSP_CLIENT_H

#include "lsp/server.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct lsp_client {
    lsp_server server;
    char *written = nullptr;
    size_t written_size = 0;
    size_t read_to = 0;   // how much of written was taken apart already
    S8 next_id = 1;
    lsp_client();
    ~lsp_client();
    lsp_client(const lsp_client &) = delete;
    lsp_client &operator=(const lsp_client &) = delete;
};

// The bodies of the frames in a stream; a broken stream fails the test.
std::vector<nlohmann::json> frames_in(const std::string &stream);

// Sends a request and returns its response (the whole message); what else
// the server wrote meanwhile is dropped.
nlohmann::json request(lsp_client &c, const std::string &method, const nlohmann::json &params);
void notify(lsp_client &c, const std::string &method, const nlohmann::json &params);
// Sends a body as it is, e.g. one that is no JSON.
void send_body(lsp_client &c, const std::string &body);
// What the server wrote since the last call.
std::vector<nlohmann::json> messages(lsp_client &c);

// Initializes the server and opens one file; returns its diagnostics.
nlohmann::json open_source(lsp_client &c, const std::string &uri, const std::string &text);

// A frame of a body: "Content-Length: N\r\n\r\n" and the body.
std::string frame_of(const std::string &body);

#endif
