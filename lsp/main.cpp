// w5lsp: the language server for w5 assembly, on standard input and output.
#include "lsp/server.h"
#include "protocol/jsonrpc_frame.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void show_usage(FILE *out)
{
    std::fputs("w5lsp [--stdio]\n"
               "the language server for w5 assembly: speaks the Language Server Protocol\n"
               "on standard input and output; an editor starts it\n",
               out);
}

// The loop's only end: the client's "exit", or the end of its stream.
int serve(lsp_server &s)
{
    frame_reader reader{stdin};
    std::string body, error;
    while (!s.exited) {
        const frame_result got = read_frame(reader, body, error);
        if (got == FRAME_END) {
            if (!error.empty()) std::fprintf(stderr, "w5lsp: %s\n", error.c_str());
            break;
        }
        if (got == FRAME_BAD) answer_bad_frame(s, error);
        else handle_message(s, body);
    }
    return exit_status(s);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && (first == "--help" || first == "-?")) {
        show_usage(stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && first == "--version") {
        std::printf("w5lsp %s\n", W5_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc > 2 || (argc == 2 && first != "--stdio")) {
        show_usage(stderr);
        return 1;
    }
    // A client gone away makes a write fail, which ends the loop, instead of a signal.
    std::signal(SIGPIPE, SIG_IGN);
    lsp_server s;
    const int status = serve(s);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "w5lsp: error: can't write standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}
