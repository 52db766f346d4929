// The JSON side of the protocol that the features share: reading the
// parameters of a request and writing positions and ranges.
#ifndef W5LSP_PROTOCOL_JSON_H
#define W5LSP_PROTOCOL_JSON_H

#include "lsp/document.h"
#include "lsp/server.h"

#include <nlohmann/json.hpp>

using json = nlohmann::json;

// Error codes of JSON-RPC and the protocol.
enum : int {
    PARSE_ERROR = -32700,
    INVALID_REQUEST = -32600,
    METHOD_NOT_FOUND = -32601,
    INVALID_PARAMS = -32602,
    INTERNAL_ERROR = -32603,
    SERVER_NOT_INITIALIZED = -32002,
    REQUEST_FAILED = -32803,
};

// A request that cannot be answered: the dispatcher turns it into an error response.
struct request_error {
    int code;
    std::string message;
};

// An integer of the client's; a request_error for any other value (a
// fraction or a number beyond 64 bits has no conversion).
S8 integer_of(const json &value);

// params.textDocument.uri's open file; a request_error when it is not open.
const open_file &file_of(const lsp_server &s, const json &params);
open_file &file_of(lsp_server &s, const json &params);
// params.position.
text_position position_param(const json &params);

// The range of a line's bytes [from, to) as the editor counts them.
json range_json(const document &d, S8 line, size_t from, size_t to, position_encoding encoding);
// The range of an assembler line's columns [column, end_column) (both from
// 1); column 0 stands for the whole line, line 0 for the file's start.
json assembler_range_json(const open_file &f, S8 line, S8 column, S8 end_column, position_encoding encoding);
// The text of an assembler line's columns.
std::string_view assembler_text(const open_file &f, S8 line, S8 column, S8 end_column);

#endif
