#include "format/services.h"

#include <iterator>

namespace {

#define W5_SERVICE_ROW(number, name, written, kind, wait, contained, repeatable, description) \
    {number, #name, written, ARG_##kind, WAIT_##wait, contained, repeatable, description},
const service intr0_services[] = {W5_INTR0_LIST(W5_SERVICE_ROW)};
const service intr1_services[] = {W5_INTR1_LIST(W5_SERVICE_ROW)};
#undef W5_SERVICE_ROW

// Each list's entry by function number, null where there is none.
struct service_index {
    const service *by_number[256] = {};
    service_index(const service *entries, int count)
    {
        for (int i = 0; i < count; i++) by_number[entries[i].number] = &entries[i];
    }
};

} // namespace

const service_table service_tables[2] = {
    {OP_intr0, "intr0", intr0_services, static_cast<int>(std::size(intr0_services))},
    {OP_intr1, "intr1", intr1_services, static_cast<int>(std::size(intr1_services))},
};

const service *find_service(U1 op, U1 number)
{
    static const service_index intr0_index(intr0_services, static_cast<int>(std::size(intr0_services)));
    static const service_index intr1_index(intr1_services, static_cast<int>(std::size(intr1_services)));
    if (op == OP_intr0) return intr0_index.by_number[number];
    if (op == OP_intr1) return intr1_index.by_number[number];
    return nullptr;
}
