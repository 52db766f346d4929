#include "lsp/lsp_client.h"
#include "tests/support/run.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

#include <string>
#include <vector>

using json = nlohmann::json;

namespace {

const std::string uri = "file:///w5/prog.w5asm";

// Code positions: load 16, intr0 34, jsr 39, jmp 48, :done and rts 57.
const std::string program = ".data\n"
                            "Q, 1, zero\n"
                            "@, *, 0\n"
                            "B, 6, text\n"
                            "@, *, \"hello\"\n"
                            ".dend\n"
                            ".code\n"
                            ":start\n"
                            "load, text, 0, 1\n"
                            "intr0, 6, 1, 0, 0\n"
                            "jsr, :done\n"
                            "jmp, :start\n"
                            ":done\n"
                            "rts\n"
                            ".cend\n";

json at(S8 line, S8 character, json more = json::object())
{
    more["textDocument"] = {{"uri", uri}};
    more["position"] = {{"line", line}, {"character", character}};
    return more;
}

json range(S8 line, S8 from, S8 to)
{
    return {{"start", {{"line", line}, {"character", from}}}, {"end", {{"line", line}, {"character", to}}}};
}

std::string hover_text(lsp_client &c, S8 line, S8 character)
{
    const json r = request(c, "textDocument/hover", at(line, character))["result"];
    return r.is_null() ? "" : r["contents"]["value"].get<std::string>();
}

TEST(LspServer, HoverExplainsWhatIsUnderTheCursor)
{
    lsp_client c;
    ASSERT_EQ(open_source(c, uri, program), json::array());
    const struct {
        S8 line, character;
        std::vector<std::string> shown;
    } cases[] = {
        {8, 1, {"load var, off, z", "z = the address var + off", "`z`: integer register", "written", "18 bytes"}},
        {9, 2, {"intr0 n, a, b, c", "print_string", "print the string at a"}},
        {9, 12, {"print_string"}},   // elsewhere on the intr0 line
        {9, 7, {"`n`: byte value", "print_string"}},
        {8, 12, {"`off`: offset in bytes"}},
        {8, 15, {"`z`: integer register (0 to 255), written"}},
        {8, 8, {"B, 6, text", "data address 8", "6 bytes", "declared on line 4"}},
        {1, 7, {"Q, 1, zero", "data address 0", "8 bytes"}},
        {10, 8, {"`:done`: code position 57, defined on line 13"}},
        {7, 0, {"`:start`: code position 16"}},
        {4, 3, {"`*` = offset 8, where `text` starts"}},
        {13, 1, {"rts", "return from a subroutine", "1 bytes"}},
        {0, 2, {}},
        {5, 0, {}},
    };
    for (const auto &k : cases) {
        const std::string text = hover_text(c, k.line, k.character);
        if (k.shown.empty()) {
            EXPECT_EQ(text, "") << k.line << ":" << k.character;
        }
        for (const std::string &piece : k.shown)
            EXPECT_NE(text.find(piece), std::string::npos) << k.line << ":" << k.character << " lacks " << piece << " in\n" << text;
    }
    EXPECT_EQ(request(c, "textDocument/hover", at(8, 8))["result"]["range"], range(8, 6, 10));
    EXPECT_EQ(request(c, "textDocument/hover", at(8, 15))["result"]["range"], range(8, 15, 16));

    // A service that writes registers names them; a number without a service shows the instruction alone.
    open_source(c, "file:///w5/services.w5asm", ".code\nintr0, 17, 1, 2, 3\nintr1, 4, 7, 0, 0\nintr0, 99, 0, 0, 0\n.cend\n");
    const auto hover_of = [&](S8 line) {
        json params = at(line, 1);
        params["textDocument"]["uri"] = "file:///w5/services.w5asm";
        return request(c, "textDocument/hover", params)["result"]["contents"]["value"].get<std::string>();
    };
    EXPECT_NE(hover_of(1).find("`local_time`"), std::string::npos);
    EXPECT_NE(hover_of(1).find("writes a, b, c (integer registers)"), std::string::npos);
    EXPECT_NE(hover_of(2).find("**intr1 4**: `cpu_number`"), std::string::npos);
    EXPECT_EQ(hover_of(3).find("---"), std::string::npos);
}

TEST(LspServer, DefinitionReferencesAndRenameOfLabelsAndVariables)
{
    lsp_client c;
    open_source(c, uri, program);
    json r = request(c, "textDocument/definition", at(10, 7))["result"];
    EXPECT_EQ(r, json({{"uri", uri}, {"range", range(12, 0, 5)}}));
    r = request(c, "textDocument/definition", at(8, 7))["result"];
    EXPECT_EQ(r["range"], range(3, 6, 10));
    EXPECT_TRUE(request(c, "textDocument/definition", at(9, 1))["result"].is_null());

    r = request(c, "textDocument/references", at(11, 7, {{"context", {{"includeDeclaration", true}}}}))["result"];
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0]["range"], range(7, 0, 6));
    EXPECT_EQ(r[1]["range"], range(11, 5, 11));
    EXPECT_EQ(request(c, "textDocument/references", at(11, 7, {{"context", {{"includeDeclaration", false}}}}))["result"].size(), 1u);

    r = request(c, "textDocument/prepareRename", at(8, 7))["result"];
    EXPECT_EQ(r, json({{"range", range(8, 6, 10)}, {"placeholder", "text"}}));
    r = request(c, "textDocument/rename", at(7, 3, {{"newName", "begin"}}))["result"];
    EXPECT_EQ(r["changes"][uri], json::array({{{"range", range(7, 0, 6)}, {"newText", ":begin"}},
                                              {{"range", range(11, 5, 11)}, {"newText", ":begin"}}}));
    r = request(c, "textDocument/rename", at(3, 7, {{"newName", "message"}}))["result"];
    EXPECT_EQ(r["changes"][uri].size(), 2u);
    // Names that cannot stand, or that are taken, and places without a symbol.
    for (const auto &[line, character, name] : std::vector<std::tuple<S8, S8, std::string>>{
             {3, 7, "zero"}, {3, 7, "two words"}, {3, 7, ":colon"}, {3, 7, "a,b"}, {7, 2, ":done"},
             {7, 2, std::string(70, 'x')}, {9, 1, "x"}}) {
        const json e = request(c, "textDocument/rename", at(line, character, {{"newName", name}}));
        EXPECT_EQ(e["error"]["code"], -32803) << name << ": " << e.dump();
    }
}

TEST(LspServer, OutlineAndInlayHintsShowTheLayout)
{
    lsp_client c;
    open_source(c, uri, program);
    const json symbols = request(c, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
    std::vector<std::string> names, details;
    for (const json &s : symbols) {
        names.push_back(s["name"]);
        details.push_back(s["detail"]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"zero", "text", ":start", ":done"}));
    EXPECT_EQ(details, (std::vector<std::string>{"Q × 1, address 0, 8 bytes", "B × 6, address 8, 6 bytes",
                                                 "code position 16", "code position 57"}));
    EXPECT_EQ(symbols[1]["selectionRange"], range(3, 6, 10));

    const auto hints = [&](S8 first, S8 last) {
        json params = {{"textDocument", {{"uri", uri}}}, {"range", range(first, 0, 0)}};
        params["range"]["end"]["line"] = last;
        std::vector<std::string> shown;
        const json answer = request(c, "textDocument/inlayHint", params);
        for (const json &h : answer["result"])
            shown.push_back(std::to_string(h["position"]["line"].get<int>()) + ":" +
                            std::to_string(h["position"]["character"].get<int>()) + " " + h["label"].get<std::string>());
        return shown;
    };
    EXPECT_EQ(hints(0, 20), (std::vector<std::string>{"2:4 = 0", "4:4 = 8", "7:6 @16", "12:5 @57"}));
    EXPECT_EQ(hints(3, 7), (std::vector<std::string>{"4:4 = 8", "7:6 @16"}));
}

// Lines being typed: what completion offers at the cursor (the end of each line below).
TEST(LspServer, CompletionOffersWhatMayStandAtTheCursor)
{
    const std::vector<std::string> lines = {".data", "Q, 1, zero", "@, *, 0", "", ".dend", ".code", ":top",
                                            "lo", "load, z", "jmp, :", "intr0, ", "addi, 1, ", "// load, z",
                                            "jsr, :later", ".cend", "."};
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    lsp_client c;
    open_source(c, uri, text);
    const auto offered = [&](S8 line) {
        std::vector<std::string> labels;
        const json r = request(c, "textDocument/completion", at(line, static_cast<S8>(lines[line].size())))["result"];
        for (const json &item : r["items"]) labels.push_back(item["label"]);
        return labels;
    };
    const auto has = [](const std::vector<std::string> &v, const std::string &x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    std::vector<std::string> items = offered(3);
    EXPECT_TRUE(has(items, "B") && has(items, "F") && has(items, "@") && has(items, ".dend")) << items.size();
    EXPECT_FALSE(has(items, "addi"));
    items = offered(7);
    EXPECT_TRUE(has(items, "load") && has(items, "loadl") && has(items, "rts") && has(items, ":later")) << items.size();
    EXPECT_FALSE(has(items, "B") || has(items, ":top") || has(items, ":"));
    EXPECT_EQ(offered(8), std::vector<std::string>{"zero"});
    EXPECT_EQ(offered(9), (std::vector<std::string>{":top", ":later"}));
    items = offered(10);
    EXPECT_TRUE(has(items, "6") && has(items, "255") && !has(items, "zero")) << items.size();
    EXPECT_TRUE(offered(11).empty());
    EXPECT_TRUE(offered(12).empty());
    items = offered(15);
    EXPECT_TRUE(has(items, ".data") && has(items, ".code") && !has(items, "load"));

    // The typed word is replaced: "lo" from column 0, ":" of "jmp, :" from column 5.
    json r = request(c, "textDocument/completion", at(7, 2))["result"]["items"][0];
    EXPECT_EQ(r["textEdit"]["range"], range(7, 0, 2));
    r = request(c, "textDocument/completion", at(9, 6))["result"]["items"][0];
    EXPECT_EQ(r["textEdit"], json({{"range", range(9, 5, 6)}, {"newText", ":top"}}));

    // Signature help: the operand being typed.
    r = request(c, "textDocument/signatureHelp", at(11, 9))["result"];
    EXPECT_EQ(r["signatures"][0]["label"], "addi x, y, z");
    EXPECT_EQ(r["activeParameter"], 1);
    EXPECT_EQ(r["signatures"][0]["parameters"][1]["label"], json::array({8, 9}));
    EXPECT_EQ(request(c, "textDocument/signatureHelp", at(11, 6))["result"]["activeParameter"], 0);
    EXPECT_TRUE(request(c, "textDocument/signatureHelp", at(7, 2))["result"].is_null());
    EXPECT_TRUE(request(c, "textDocument/signatureHelp", at(12, 9))["result"].is_null());
}

json last_diagnostics(lsp_client &c)
{
    json found;
    for (const json &m : messages(c))
        if (m.value("method", "") == "textDocument/publishDiagnostics") found = m["params"];
    return found;
}

json change(S8 version, json changes)
{
    return {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", std::move(changes)}};
}

TEST(LspServer, DiagnosticsFollowEveryChange)
{
    lsp_client c;
    const std::string text = ".data\n"
                             "Q, 1, zero\n"
                             "@, 4, 0\n"
                             ".dend\n"
                             ".code\n"
                             "addi, 1, 2\n"
                             "load, nothere, 0, 1\n"
                             ".cend\n";
    json d = open_source(c, uri, text);
    ASSERT_EQ(d.size(), 3u) << d.dump(1);
    EXPECT_EQ(d[0]["range"]["start"]["line"], 2);
    EXPECT_EQ(d[0]["severity"], 2);
    EXPECT_EQ(d[1]["range"]["start"]["line"], 5);
    EXPECT_EQ(d[1]["severity"], 1);
    EXPECT_EQ(d[2]["range"], range(6, 6, 13));
    EXPECT_NE(d[2]["message"].get<std::string>().find("nothere"), std::string::npos);

    // Two edits in one change, applied in order: the operand added, the name fixed.
    notify(c, "textDocument/didChange",
           change(2, {{{"range", range(5, 10, 10)}, {"text", ", 3"}}, {{"range", range(6, 6, 13)}, {"text", "zero"}}}));
    json p = last_diagnostics(c);
    EXPECT_EQ(p["version"], 2);
    ASSERT_EQ(p["diagnostics"].size(), 1u) << p.dump(1);
    EXPECT_EQ(p["diagnostics"][0]["severity"], 2);

    // A whole new text, then columns counted in UTF-16 units after a string of
    // multi-byte characters: "é" is one unit, "😀" two.
    notify(c, "textDocument/didChange", change(3, {{{"text", ".data\nB, 2, s\n@, *, \"é😀\"\n.dend\n.code\naddi, 1, 2, x\n.cend\n"}}}));
    p = last_diagnostics(c);
    ASSERT_EQ(p["diagnostics"].size(), 2u) << p.dump(1);
    EXPECT_EQ(p["diagnostics"][0]["range"]["start"]["line"], 2);
    EXPECT_EQ(p["diagnostics"][1]["range"], range(5, 12, 13));

    notify(c, "textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
    p = last_diagnostics(c);
    EXPECT_EQ(p["diagnostics"], json::array());
    EXPECT_EQ(request(c, "textDocument/hover", at(0, 0))["error"]["code"], -32602);
}

// The assembler takes LF CR as one line end and cuts a line after 510
// characters; the editor sees two line ends and one long line.
TEST(LspServer, DiagnosticsStandOnTheEditorsLines)
{
    lsp_client c;
    const json d = open_source(c, uri, ".code\n\raddi, 1, 2\n// " + std::string(600, 'x') + "\n.cend\n");
    ASSERT_EQ(d.size(), 2u) << d.dump(1);
    EXPECT_EQ(d[0]["range"]["start"]["line"], 2);
    EXPECT_EQ(d[1]["range"]["start"], json({{"line", 3}, {"character", 510}}));
    EXPECT_NE(d[1]["message"].get<std::string>().find("xxx"), std::string::npos);
}

// The server reports what w5asm reports on standard error, message for
// message; the lines are w5asm's, but for the line ends that the assembler
// counts differently from the editor (an LF CR, a line cut after 510 characters).
TEST(LspServer, DiagnosticsAreThoseOfTheAssembler)
{
    const std::string plain = ".data\nQ, 1, zero\n@, 4, 0\n.dend\n.code\naddi, 1, 2\nload, nothere, 0, 1\n"
                              "jmp, :nowhere\n.cend\n";
    const std::string tricky = ".data\nQ, 1, zero\n@, 4, 0\n.dend\n.code\n\raddi, 1, 2\n// " + std::string(600, 'x') +
                               "\nload, nothere, 0, 1\njmp, :nowhere\n.cend\n";
    const struct {
        std::string source;
        std::vector<int> editor_lines;   // of w5asm's messages in their order, from 1
    } cases[] = {{plain, {3, 6, 7, 8}}, {tricky, {3, 7, 8, 9, 10}}};
    for (const auto &k : cases) {
        temp_dir dir;
        dir.write("p.w5asm", k.source);
        run_options options;
        options.cwd = dir.path;
        const run_result assembled = run_program({build_path("w5asm"), "p"}, options);
        ASSERT_EQ(assembled.status, 1);
        std::vector<std::string> expected;
        std::istringstream err(assembled.err);
        for (std::string line; std::getline(err, line);) {
            // p.w5asm:LINE: KIND: MESSAGE
            ASSERT_EQ(line.rfind("p.w5asm:", 0), 0u) << line;
            const size_t kind_start = line.find(": ") + 2, kind_end = line.find(": ", kind_start);
            const std::string kind = line.substr(kind_start, kind_end - kind_start);
            expected.push_back((kind == "error" ? "1 " : "2 ") + line.substr(kind_end + 2));
        }
        lsp_client c;
        std::vector<std::string> got;
        std::vector<int> lines;
        for (const json &d : open_source(c, "file://" + dir.path + "/p.w5asm", k.source)) {
            got.push_back(std::to_string(d["severity"].get<int>()) + " " + d["message"].get<std::string>());
            lines.push_back(d["range"]["start"]["line"].get<int>() + 1);
        }
        EXPECT_EQ(got, expected) << assembled.err;
        EXPECT_EQ(lines, k.editor_lines);
    }
}

TEST(LspServer, DataFilesAreReadBesideTheSource)
{
    temp_dir dir;
    dir.write("my dir/four.bin", "abcd");
    lsp_client c;
    const std::string in_dir = "file://" + dir.path + "/my%20dir/prog.w5asm";
    EXPECT_EQ(open_source(c, in_dir, ".data\nB, 4, blob\n@, *, $four.bin\n.dend\n"), json::array());
    const json d = open_source(c, "file://" + dir.path + "/other.w5asm", ".data\nB, 4, blob\n@, *, $none.bin\n.dend\n");
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0]["range"], range(2, 6, 15));
    EXPECT_NE(d[0]["message"].get<std::string>().find("none.bin"), std::string::npos);
}

// Every malformed message gets its error response, with the request's id where it has one.
TEST(LspProtocol, BadMessagesGetErrorResponses)
{
    lsp_client c;
    const struct {
        std::string body;
        json id;
        int code;
    } before_initialize[] = {
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"textDocument/hover\",\"params\":{}}", 1, -32002},
        {"{not json", nullptr, -32700},
        {"[1, 2]", nullptr, -32600},
        {"{\"jsonrpc\":\"2.0\",\"id\":{\"a\":1},\"method\":\"initialize\"}", nullptr, -32600},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"method\":7}", "s", -32600},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"params\":{}}", 3, -32600},
        {"{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"no/such/method\"}", 4, -32601},
        {"{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"initialize\",\"params\":5}", 5, -32600},
        // nested so deep that copying the parsed value would overflow the stack
        {"{\"jsonrpc\":\"2.0\",\"id\":6,\"method\":\"initialize\",\"params\":" + std::string(1000000, '[') +
             std::string(1000000, ']') + "}",
         nullptr, -32600},
    };
    for (const auto &k : before_initialize) {
        send_body(c, k.body);
        const std::vector<json> out = messages(c);
        ASSERT_EQ(out.size(), 1u) << k.body;
        EXPECT_EQ(out[0]["id"], k.id) << k.body;
        EXPECT_EQ(out[0]["error"]["code"], k.code) << k.body;
    }
    open_source(c, uri, program);
    const struct {
        std::string method;
        json params;
        int code;
    } wrong_params[] = {
        {"textDocument/hover", {{"textDocument", {{"uri", 5}}}, {"position", "here"}}, -32602},
        {"textDocument/hover", {{"textDocument", {{"uri", uri}}}}, -32602},
        {"textDocument/hover", {{"textDocument", {{"uri", "file:///not/open.w5asm"}}}, {"position", {{"line", 0}, {"character", 0}}}}, -32602},
        {"textDocument/definition", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", "x"}, {"character", 0}}}}, -32602},
        {"textDocument/inlayHint", {{"textDocument", {{"uri", uri}}}, {"range", nullptr}}, -32602},
        {"textDocument/rename", at(3, 7, {{"newName", 12}}), -32602},
        {"initialize", json::object(), -32600},
    };
    for (const auto &k : wrong_params) EXPECT_EQ(request(c, k.method, k.params)["error"]["code"], k.code) << k.method;
    // A file whose opening had wrong parameters is not open.
    notify(c, "textDocument/didOpen", {{"textDocument", {{"uri", "file:///bad.w5asm"}, {"version", 1}, {"text", 5}}}});
    notify(c, "textDocument/didOpen", {{"textDocument", {{"uri", "file:///bad.w5asm"}, {"version", 0.5}, {"text", ""}}}});
    json bad = at(0, 0);
    bad["textDocument"]["uri"] = "file:///bad.w5asm";
    EXPECT_EQ(request(c, "textDocument/completion", bad)["error"]["code"], -32602);
    // Notifications are never answered, also with wrong parameters; a bad change leaves the text as it was.
    notify(c, "textDocument/didChange", change(9, {{{"range", range(0, 0, 0)}, {"text", "x"}}, {{"range", 5}, {"text", "y"}}}));
    notify(c, "no/such/notification", json::object());
    notify(c, "$/cancelRequest", {{"id", 1}});
    EXPECT_TRUE(messages(c).empty());
    EXPECT_NE(hover_text(c, 8, 1).find("load var, off, z"), std::string::npos);
    // Past shutdown only exit is served.
    EXPECT_TRUE(request(c, "shutdown", nullptr)["result"].is_null());
    EXPECT_EQ(request(c, "textDocument/hover", at(8, 1))["error"]["code"], -32600);
}

TEST(LspProtocol, AnAnswerThatCannotBeWrittenEndsTheSession)
{
    lsp_server s;
    s.out = std::fopen("/dev/null", "r");
    ASSERT_NE(s.out, nullptr);
    handle_message(s, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}");
    EXPECT_TRUE(s.exited);
    EXPECT_EQ(exit_status(s), 1);
    std::fclose(s.out);
}

std::string session(const std::vector<json> &messages)
{
    std::string stream;
    for (const json &m : messages) stream += frame_of(m.dump());
    return stream;
}

const json initialize = {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", json::object()}}}};
const json shutdown = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}};
const json exit_message = {{"jsonrpc", "2.0"}, {"method", "exit"}};

TEST(LspProgram, EndsWithTheStatusOfItsSession)
{
    const struct {
        std::string input;
        int status;
        size_t responses;
    } cases[] = {
        {session({initialize, shutdown, exit_message}), 0, 2},
        {session({initialize, exit_message}), 1, 1},
        {session({initialize}), 1, 1},
        {"", 1, 0},
        // Broken frames are answered and passed over; the session goes on.
        {"Content-Length: x\r\n\r\n" + frame_of("{oops") + "Content-Length: 99999999999999999999\r\n\r\n" +
             session({initialize, shutdown, exit_message}),
         0, 5},
        // The input cut inside a frame ends the session.
        {session({initialize}) + "Content-Length: 100\r\n\r\n{\"jsonrpc\"", 1, 1},
    };
    for (const auto &k : cases) {
        run_options options;
        options.input = k.input;
        const run_result r = run_program({build_path("w5lsp")}, options);
        EXPECT_EQ(r.status, k.status) << k.input << r.err;
        const std::vector<json> out = frames_in(r.out);
        EXPECT_EQ(out.size(), k.responses) << r.out;
        if (k.responses == 5) {
            EXPECT_EQ(out[0]["error"]["code"], -32700);
        }
    }
}

TEST(LspProgram, CommandLine)
{
    run_result r = run_program({build_path("w5lsp"), "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("w5lsp ", 0), 0u) << r.out;
    r = run_program({build_path("w5lsp"), "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Language Server Protocol"), std::string::npos);
    run_options options;
    options.input = session({initialize, shutdown, exit_message});
    r = run_program({build_path("w5lsp"), "--stdio"}, options);
    EXPECT_EQ(r.status, 0);
    r = run_program({build_path("w5lsp"), "--tcp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("w5lsp [--stdio]"), std::string::npos);
}

} // namespace
