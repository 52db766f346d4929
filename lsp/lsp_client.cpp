#include "lsp/lsp_client.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using json = nlohmann::json;

lsp_client::lsp_client()
{
    server.out = open_memstream(&written, &written_size);
}

lsp_client::~lsp_client()
{
    std::fclose(server.out);
    std::free(written);
}

std::vector<json> frames_in(const std::string &stream)
{
    std::vector<json> bodies;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t blank = stream.find("\r\n\r\n", at);
        const std::string prefix = "Content-Length: ";
        if (blank == std::string::npos || stream.compare(at, prefix.size(), prefix) != 0) {
            ADD_FAILURE() << "no frame at " << at << ": " << stream.substr(at, 80);
            break;
        }
        const size_t length = std::stoul(stream.substr(at + prefix.size(), blank - at - prefix.size()));
        bodies.push_back(json::parse(stream.substr(blank + 4, length)));
        at = blank + 4 + length;
    }
    return bodies;
}

std::vector<json> messages(lsp_client &c)
{
    std::fflush(c.server.out);
    const std::string fresh(c.written + c.read_to, c.written_size - c.read_to);
    c.read_to = c.written_size;
    return frames_in(fresh);
}

void send_body(lsp_client &c, const std::string &body)
{
    handle_message(c.server, body);
}

json request(lsp_client &c, const std::string &method, const json &params)
{
    const S8 id = c.next_id++;
    send_body(c, json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump());
    for (const json &m : messages(c))
        if (m.contains("id") && m["id"] == id) return m;
    ADD_FAILURE() << method << " got no response";
    return nullptr;
}

void notify(lsp_client &c, const std::string &method, const json &params)
{
    send_body(c, json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump());
}

json open_source(lsp_client &c, const std::string &uri, const std::string &text)
{
    if (!c.server.initialized) {
        request(c, "initialize", {{"capabilities", json::object()}});
        notify(c, "initialized", json::object());
    }
    messages(c);
    notify(c, "textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "w5asm"}, {"version", 1}, {"text", text}}}});
    for (const json &m : messages(c))
        if (m.value("method", "") == "textDocument/publishDiagnostics") return m["params"]["diagnostics"];
    ADD_FAILURE() << "no diagnostics for " << uri;
    return nullptr;
}

std::string frame_of(const std::string &body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
