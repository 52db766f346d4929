#include "lsp/server.h"

#include "lsp/features.h"
#include "lsp/protocol_json.h"
#include "protocol/json_depth.h"
#include "protocol/jsonrpc_frame.h"

#include <cctype>
#include <new>

namespace {

void send(lsp_server &s, const json &message)
{
    // Source text that the assembler cut inside a UTF-8 sequence must not end the server.
    if (!write_frame(s.out, message.dump(-1, ' ', false, json::error_handler_t::replace))) {
        s.output_failed = true;
        s.exited = true;
    }
}

void respond(lsp_server &s, const json &id, json result)
{
    send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void respond_error(lsp_server &s, const json &id, int code, const std::string &message)
{
    send(s, {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void publish_diagnostics(lsp_server &s, const std::string &uri, const open_file &f)
{
    send(s, {{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", uri}, {"version", f.doc.version}, {"diagnostics", diagnostics_json(f, s.encoding)}}}});
}

// The path of a file: URI with its %-escapes decoded; empty for other URIs
// (an unsaved buffer) and for a path with a NUL.
std::string path_of(const std::string &uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return "";
    std::string path;
    for (size_t i = scheme.size(); i < uri.size(); i++) {
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); };
        if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) && hex(uri[i + 2])) {
            path.push_back(static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            path.push_back(uri[i]);
        }
    }
    return path.find('\0') == std::string::npos ? path : "";
}

// Assembles the file as w5asm would the file of its path: messages name the
// file, "$file" value lines read beside it (an unsaved buffer reads none).
void reanalyse(lsp_server &s, const std::string &uri, open_file &f)
{
    const std::string path = path_of(uri);
    const std::string &named = path.empty() ? uri : path;
    const size_t slash = named.find_last_of('/');
    const std::string name = slash == std::string::npos ? named : named.substr(slash + 1);
    const std::string folder = path.empty() ? "" : path.substr(0, path.find_last_of('/') + 1);
    analyse(f.doc.text, name, folder, f.result);
    publish_diagnostics(s, uri, f);
}

json initialize(lsp_server &s, const json &params)
{
    // UTF-8 positions when the client offers them, else the protocol's UTF-16.
    const json *offered = nullptr;
    if (params.contains("capabilities") && params["capabilities"].contains("general"))
        offered = &params["capabilities"]["general"];
    if (offered && offered->contains("positionEncodings") && (*offered)["positionEncodings"].is_array())
        for (const json &e : (*offered)["positionEncodings"])
            if (e == "utf-8") s.encoding = POSITIONS_UTF8;
    s.initialized = true;
    return {{"capabilities",
             {{"positionEncoding", s.encoding == POSITIONS_UTF8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", {":", ".", " ", ","}}}},
              {"signatureHelpProvider", {{"triggerCharacters", {" ", ","}}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"renameProvider", {{"prepareProvider", true}}},
              {"documentSymbolProvider", true},
              {"inlayHintProvider", true}}},
            {"serverInfo", {{"name", "w5lsp"}, {"version", W5_VERSION}}}};
}

json shutdown(lsp_server &s, const json &)
{
    s.shut_down = true;
    return nullptr;
}

void did_open(lsp_server &s, const json &params)
{
    const json &item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    // The file is stored only once its parameters were all read.
    open_file opened;
    opened.doc.version = item.contains("version") ? integer_of(item["version"]) : 0;
    set_text(opened.doc, item.at("text").get<std::string>());
    open_file &f = s.files[uri] = std::move(opened);
    reanalyse(s, uri, f);
}

text_position position_at(const json &p)
{
    return {integer_of(p.at("line")), integer_of(p.at("character"))};
}

void did_change(lsp_server &s, const json &params)
{
    open_file &f = file_of(s, params);
    const json &changes = params.at("contentChanges");
    if (!changes.is_array()) throw request_error{INVALID_PARAMS, "contentChanges is not an array"};
    // The changes apply to a copy, which replaces the text only when every one was well-formed.
    document changed = f.doc;
    for (const json &change : changes) {
        if (change.contains("range")) {
            const json &range = change["range"];
            replace_range(changed, position_at(range.at("start")), position_at(range.at("end")),
                          change.at("text").get<std::string>(), s.encoding);
        } else {
            set_text(changed, change.at("text").get<std::string>());
        }
    }
    const json &item = params.at("textDocument");
    if (item.contains("version")) changed.version = integer_of(item["version"]);
    f.doc = std::move(changed);
    reanalyse(s, item.at("uri").get<std::string>(), f);
}

void did_close(lsp_server &s, const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (s.files.erase(uri) > 0)
        send(s, {{"jsonrpc", "2.0"},
                 {"method", "textDocument/publishDiagnostics"},
                 {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void initialized(lsp_server &, const json &) {}

void exit_notification(lsp_server &s, const json &)
{
    s.exited = true;
}

struct request_method {
    const char *name;
    json (*answer)(lsp_server &, const json &params);
};

struct notification_method {
    const char *name;
    void (*handle)(lsp_server &, const json &params);
};

// The requests and notifications served, each table with the index of its last entry.
const request_method requests[] = {
    {"initialize", initialize},
    {"shutdown", shutdown},
    {"textDocument/hover", hover},
    {"textDocument/completion", completion},
    {"textDocument/signatureHelp", signature_help},
    {"textDocument/definition", definition},
    {"textDocument/references", references},
    {"textDocument/prepareRename", prepare_rename},
    {"textDocument/rename", rename},
    {"textDocument/documentSymbol", document_symbols},
    {"textDocument/inlayHint", inlay_hints},
};
constexpr int requests_ind = sizeof requests / sizeof requests[0] - 1;

const notification_method notifications[] = {
    {"initialized", initialized},
    {"exit", exit_notification},
    {"textDocument/didOpen", did_open},
    {"textDocument/didChange", did_change},
    {"textDocument/didClose", did_close},
};
constexpr int notifications_ind = sizeof notifications / sizeof notifications[0] - 1;

const request_method *find_request(const std::string &name)
{
    for (int i = 0; i <= requests_ind; i++)
        if (name == requests[i].name) return &requests[i];
    return nullptr;
}

const notification_method *find_notification(const std::string &name)
{
    for (int i = 0; i <= notifications_ind; i++)
        if (name == notifications[i].name) return &notifications[i];
    return nullptr;
}

void handle_request(lsp_server &s, const json &id, const std::string &method, const json &params)
{
    const request_method *m = find_request(method);
    if (!m) return respond_error(s, id, METHOD_NOT_FOUND, "unknown method '" + method + "'");
    if (!s.initialized && method != "initialize")
        return respond_error(s, id, SERVER_NOT_INITIALIZED, "the server is not initialized");
    if (s.initialized && method == "initialize")
        return respond_error(s, id, INVALID_REQUEST, "the server is initialized already");
    if (s.shut_down) return respond_error(s, id, INVALID_REQUEST, "the server is shut down");
    try {
        respond(s, id, m->answer(s, params));
    } catch (const request_error &e) {
        respond_error(s, id, e.code, e.message);
    } catch (const json::exception &e) {
        respond_error(s, id, INVALID_PARAMS, std::string("wrong parameters: ") + e.what());
    } catch (const std::bad_alloc &) {
        respond_error(s, id, INTERNAL_ERROR, "out of memory");
    }
}

// Notifications get no answer, also when they fail.
void handle_notification(lsp_server &s, const std::string &method, const json &params)
{
    const notification_method *m = find_notification(method);
    if (!m) return;
    if (method != "exit" && (!s.initialized || s.shut_down)) return;
    try {
        m->handle(s, params);
    } catch (const request_error &) {
    } catch (const json::exception &) {
    } catch (const std::bad_alloc &) {
    }
}

} // namespace

void handle_message(lsp_server &s, std::string_view body)
{
    if (!json_nesting_within(body))
        return respond_error(s, nullptr, INVALID_REQUEST,
                             "the message nests deeper than " + std::to_string(max_json_depth) + " levels");
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) return respond_error(s, nullptr, PARSE_ERROR, "the message is no JSON");
    if (!message.is_object()) return respond_error(s, nullptr, INVALID_REQUEST, "the message is no JSON object");
    const bool has_id = message.contains("id");
    const json id = has_id ? message["id"] : json(nullptr);
    if (has_id && !id.is_string() && !id.is_number_integer())
        return respond_error(s, nullptr, INVALID_REQUEST, "the id is neither a number nor a string");
    if (!message.contains("method")) {
        if (message.contains("result") || message.contains("error")) return;   // a response to us
        return respond_error(s, id, INVALID_REQUEST, "the message has no method");
    }
    if (!message["method"].is_string()) return respond_error(s, id, INVALID_REQUEST, "the method is no string");
    const std::string method = message["method"].get<std::string>();
    const json params = message.contains("params") && !message["params"].is_null() ? message["params"] : json::object();
    if (!params.is_object() && !params.is_array())
        return respond_error(s, id, INVALID_REQUEST, "the params are neither an object nor an array");
    if (has_id) handle_request(s, id, method, params);
    else handle_notification(s, method, params);
}

void answer_bad_frame(lsp_server &s, const std::string &why)
{
    respond_error(s, nullptr, PARSE_ERROR, "a broken frame: " + why);
}

int exit_status(const lsp_server &s)
{
    return s.shut_down && !s.output_failed ? 0 : 1;
}

S8 integer_of(const json &value)
{
    if (value.is_number_integer() && (value.is_number_unsigned() ? value.get<U8>() <= INT64_MAX : true))
        return value.get<S8>();
    throw request_error{INVALID_PARAMS, std::string("not an integer but ") + value.type_name()};
}

const open_file &file_of(const lsp_server &s, const json &params)
{
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = s.files.find(uri);
    if (found == s.files.end()) throw request_error{INVALID_PARAMS, "the document '" + uri + "' is not open"};
    return found->second;
}

open_file &file_of(lsp_server &s, const json &params)
{
    return const_cast<open_file &>(file_of(static_cast<const lsp_server &>(s), params));
}

text_position position_param(const json &params)
{
    return position_at(params.at("position"));
}

namespace {

json position_json(text_position p)
{
    return {{"line", p.line}, {"character", p.character}};
}

} // namespace

json range_json(const document &d, S8 line, size_t from, size_t to, position_encoding encoding)
{
    const std::string_view text = line_text(d, line);
    from = std::min(from, text.size());
    to = std::min(std::max(from, to), text.size());
    return {{"start", position_json({line, characters_in(text.substr(0, from), encoding)})},
            {"end", position_json({line, characters_in(text.substr(0, to), encoding)})}};
}

namespace {

// The editor's line of an assembler line, and the byte column there at which
// the assembler line starts (not 0 for the rest of a line that the assembler cut).
S8 editor_line_of(const open_file &f, S8 line, size_t &within)
{
    const size_t at = text_offset(f.result, line, 1);
    const S8 editor_line = position_of(f.doc, at, POSITIONS_UTF8).line;
    within = at - f.doc.line_starts[static_cast<size_t>(editor_line)];
    return editor_line;
}

} // namespace

json assembler_range_json(const open_file &f, S8 line, S8 column, S8 end_column, position_encoding encoding)
{
    size_t within = 0;
    const S8 editor_line = editor_line_of(f, line, within);
    if (column <= 0) return range_json(f.doc, editor_line, within, std::string::npos, encoding);
    return range_json(f.doc, editor_line, within + static_cast<size_t>(column - 1),
                      within + static_cast<size_t>(std::max(end_column, column) - 1), encoding);
}

std::string_view assembler_text(const open_file &f, S8 line, S8 column, S8 end_column)
{
    size_t within = 0;
    const std::string_view text = line_text(f.doc, editor_line_of(f, line, within));
    const size_t from = std::min(text.size(), within + static_cast<size_t>(std::max<S8>(column - 1, 0)));
    const size_t to = std::min(text.size(), within + static_cast<size_t>(std::max(end_column, column) - 1));
    return text.substr(from, to - from);
}
