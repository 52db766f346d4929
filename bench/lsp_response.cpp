// How long the language server takes to answer about a large source: the
// server in this process, fed the messages an editor sends (JSON bodies, as
// the frame reader hands them over), writing its answers to /dev/null.
//   w5lsp-response SOURCE [ROUNDS]
//   w5lsp-response SOURCE CHANGES --changes
// Prints, for each step, the median and the largest time over the rounds:
// opening the file, a one-character change (until its diagnostics are
// written) and the requests an editor sends after a change. With --changes
// it opens the file once and makes that many changes, untimed, for
// callgrind: the difference of two counts is the cost of the changes alone.
#include "lsp/server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using json = nlohmann::json;

namespace {

const std::string uri = "file:///bench/source.w5asm";

std::string body(const std::string &method, json params, int id = 0)
{
    json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    if (id > 0) m["id"] = id;
    return m.dump();
}

json at(int line, int character)
{
    return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

double milliseconds(lsp_server &s, const std::string &message)
{
    const auto start = std::chrono::steady_clock::now();
    handle_message(s, message);
    std::fflush(s.out);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct step {
    const char *name;
    std::vector<double> times;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || (argc > 3 && std::string(argv[3]) != "--changes")) {
        std::fprintf(stderr, "usage: w5lsp-response SOURCE [ROUNDS]\n       w5lsp-response SOURCE CHANGES --changes\n");
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    const bool changes_only = argc > 3;
    const int rounds = argc > 2 ? std::max(changes_only ? 0 : 1, std::atoi(argv[2])) : 30;
    const int lines = static_cast<int>(std::count(source.begin(), source.end(), '\n'));
    const int middle = lines / 2;

    lsp_server s;
    s.out = std::fopen("/dev/null", "w");
    handle_message(s, body("initialize", {{"capabilities", json::object()}}, 1));
    const std::string open = body("textDocument/didOpen",
                                  {{"textDocument", {{"uri", uri}, {"languageId", "w5asm"}, {"version", 1}, {"text", source}}}});
    const auto change_at = [&](int line, int version) {
        const json range = {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", 0}}}};
        return body("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                               {"contentChanges", {{{"range", range}, {"text", " "}}}}});
    };
    if (changes_only) {
        handle_message(s, open);
        for (int r = 0; r < rounds; r++) handle_message(s, change_at(middle, r + 2));
        std::fclose(s.out);
        return 0;
    }
    std::vector<step> steps = {{"open (diagnostics)", {}},        {"change (diagnostics)", {}},
                               {"hover", {}},                     {"completion", {}},
                               {"definition", {}},                {"references", {}},
                               {"document symbols", {}},          {"inlay hints (whole file)", {}}};
    int version = 1;
    for (int r = 0; r < rounds; r++) {
        steps[0].times.push_back(milliseconds(s, open));
        // A blank typed at the start of the middle line, then taken away again in the next round's open.
        steps[1].times.push_back(milliseconds(s, change_at(middle, ++version)));
        steps[2].times.push_back(milliseconds(s, body("textDocument/hover", at(middle, 2), 2)));
        steps[3].times.push_back(milliseconds(s, body("textDocument/completion", at(middle, 0), 3)));
        steps[4].times.push_back(milliseconds(s, body("textDocument/definition", at(middle, 2), 4)));
        json refs = at(middle, 2);
        refs["context"] = {{"includeDeclaration", true}};
        steps[5].times.push_back(milliseconds(s, body("textDocument/references", refs, 5)));
        steps[6].times.push_back(milliseconds(s, body("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}, 6)));
        const json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", lines}, {"character", 0}}}};
        steps[7].times.push_back(
            milliseconds(s, body("textDocument/inlayHint", {{"textDocument", {{"uri", uri}}}, {"range", whole}}, 7)));
    }
    std::printf("%d lines, %zu bytes, %d rounds\n", lines, source.size(), rounds);
    std::printf("%-26s %10s %10s\n", "step", "median ms", "max ms");
    for (step &st : steps) {
        std::sort(st.times.begin(), st.times.end());
        std::printf("%-26s %10.2f %10.2f\n", st.name, st.times[st.times.size() / 2], st.times.back());
    }
    std::fclose(s.out);
    return 0;
}
