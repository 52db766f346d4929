#include "build-tool/target.h"

kiln_target parsed_target(const std::string &makefile)
{
    return {makefile, parsed_line, comp};
}
