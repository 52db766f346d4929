#include "lib-func/code_datasize.h"

#include <cstdio>

namespace {
// Prints the unit part of a size line: ", 1.001 KB" and a line end, or "bytes".
void show_unit(S8 v, FILE *out)
{
    constexpr S8 kb = 1024, mb = kb * 1024, gb = mb * 1024, tb = gb * 1024;
    if (v > tb) std::fprintf(out, ", %.3lf TB\n", static_cast<F8>(v) / static_cast<F8>(tb));
    else if (v > gb) std::fprintf(out, ", %.3lf GB\n", static_cast<F8>(v) / static_cast<F8>(gb));
    else if (v > mb) std::fprintf(out, ", %.3lf MB\n", static_cast<F8>(v) / static_cast<F8>(mb));
    else if (v > kb) std::fprintf(out, ", %.3lf KB\n", static_cast<F8>(v) / static_cast<F8>(kb));
    else std::fprintf(out, "bytes\n");
}
} // namespace

void show_code_data_size(S8 code_size, S8 data_size, FILE *out)
{
    std::fprintf(out, "codesize: %lli ", static_cast<long long>(code_size));
    show_unit(code_size, out);
    std::fprintf(out, "datasize: %lli ", static_cast<long long>(data_size));
    show_unit(data_size, out);
}

void show_filesize(S8 file_size, FILE *out)
{
    std::fprintf(out, "filesize: %lli ", static_cast<long long>(file_size));
    show_unit(file_size, out);
}
