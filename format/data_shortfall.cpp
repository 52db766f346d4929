#include "format/data_shortfall.h"

#include "format/debug_file.h"
#include "format/file_names.h"
#include "format/object_file.h"

#include <cstdio>

void report_data_shortfall(const std::string &path, const U1 *bytes, size_t size, S8 variable, S8 expected, S8 found)
{
    std::fflush(stdout);   // keeps the order of both streams on one terminal
    std::string which;
    if (variable >= 0) {
        debug_info info;
        std::string reason;
        if (read_debug_file(debug_file_beside(path), size, object_checksum(bytes, size), info, reason) &&
            static_cast<size_t>(variable) < info.variables.size())
            which = "variable '" + info.variables[static_cast<size_t>(variable)].name + "' (number " + std::to_string(variable) + ")";
        else
            which = "variable " + std::to_string(variable);
        which += " lies beyond the data: ";
    }
    std::fprintf(stderr, "%s: error: %sthe variables take %lli bytes of data, the data part holds %lli\n", path.c_str(),
                 which.c_str(), static_cast<long long>(expected), static_cast<long long>(found));
}
