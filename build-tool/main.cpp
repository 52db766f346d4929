// kilnmake [makefile] [force]: builds the program or library the makefile describes.
#include "build-tool/make.h"
#include "build-tool/makefile_data.h"
#include "build-tool/parser.h"

#include <cstdio>
#include <cstring>

int main(int ac, char *av[])
{
    init_parser_state();
    std::printf("kilnmake V1.0.2\n");
    std::printf("DEBUG: ac: %i\n", ac);
    const char *makefile = "kilnmake.txt";
    S2 force = 0;
    if (ac == 2) {
        std::printf("DEBUG: av[1]: '%s'\n", av[1]);
        if (std::strcmp(av[1], "force") == 0) {
            std::printf("FORCE FULL BUILD!\n");
            force = 1;
        } else {
            makefile = av[1];
        }
    } else if (ac == 3 && std::strcmp(av[2], "force") == 0) {
        std::printf("FORCE FULL BUILD!\n");
        makefile = av[1];
        force = 1;
    } else if (ac >= 3) {
        std::printf("kilnmake <makefile> <force>\n");
        return 1;
    }
    if (parse_makefile(makefile) != 0) return 1;
    return make(force) == 1 ? 1 : 0;
}
