// The answers to the client's requests about an open file; each takes the
// request's parameters and returns its result.
#ifndef W5LSP_FEATURES_H
#define W5LSP_FEATURES_H

#include "lsp/server.h"

#include <nlohmann/json.hpp>

nlohmann::json hover(lsp_server &s, const nlohmann::json &params);
nlohmann::json completion(lsp_server &s, const nlohmann::json &params);
nlohmann::json signature_help(lsp_server &s, const nlohmann::json &params);
nlohmann::json definition(lsp_server &s, const nlohmann::json &params);
nlohmann::json references(lsp_server &s, const nlohmann::json &params);
nlohmann::json prepare_rename(lsp_server &s, const nlohmann::json &params);
nlohmann::json rename(lsp_server &s, const nlohmann::json &params);
nlohmann::json document_symbols(lsp_server &s, const nlohmann::json &params);
nlohmann::json inlay_hints(lsp_server &s, const nlohmann::json &params);

// The assembler's errors and warnings of a file as the protocol's diagnostics.
nlohmann::json diagnostics_json(const open_file &f, position_encoding encoding);

#endif
