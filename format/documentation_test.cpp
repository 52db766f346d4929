// The user documentation against the lists: docs/assembly.md names every
// instruction, and the service tables of docs/vm.md have one row per
// service, the list's description, and no row for a number the list lacks.
#include "format/opcodes.h"
#include "format/services.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

std::string read_doc(const char *name)
{
    std::ifstream in(std::string(W5_SOURCE_DIR) + "/docs/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows "| n | text |" of the table in the section that starts with heading.
std::map<int, std::string> service_rows(const std::string &doc, const std::string &heading)
{
    std::map<int, std::string> rows;
    size_t at = doc.find("\n" + heading);
    if (at == std::string::npos) return rows;
    size_t end = doc.find("\n## ", at + 1);
    std::istringstream section(doc.substr(at, end == std::string::npos ? std::string::npos : end - at));
    for (std::string line; std::getline(section, line);) {
        if (line.size() < 5 || line[0] != '|' || line[2] < '0' || line[2] > '9') continue;
        size_t bar = line.find(" | ", 2);
        if (bar == std::string::npos || line.size() < bar + 5 || line.compare(line.size() - 2, 2, " |") != 0) continue;
        rows[std::stoi(line.substr(2, bar - 2))] = line.substr(bar + 3, line.size() - bar - 5);
    }
    return rows;
}

TEST(Documentation, AssemblyNamesEveryInstruction)
{
    std::string doc = read_doc("assembly.md");
    ASSERT_FALSE(doc.empty());
    for (int op = 0; op < OPCODE_COUNT; op++) {
        std::string name = reinterpret_cast<const char *>(opcode[op].op);
        bool named = doc.find("`" + name + " ") != std::string::npos || doc.find("`" + name + "`") != std::string::npos;
        EXPECT_TRUE(named) << name << " is not described in docs/assembly.md";
    }
}

TEST(Documentation, ServiceTablesAreTheServiceLists)
{
    std::string doc = read_doc("vm.md");
    ASSERT_FALSE(doc.empty());
    const char *headings[] = {"## Interrupt 0", "## Interrupt 1"};
    for (int t = 0; t < 2; t++) {
        const service_table &table = service_tables[t];
        std::map<int, std::string> rows = service_rows(doc, headings[t]);
        for (int i = 0; i < table.count; i++) {
            const service &s = table.entries[i];
            auto row = rows.find(s.number);
            if (row == rows.end()) {
                ADD_FAILURE() << table.instruction << " " << int(s.number) << " (" << s.name << ") has no row in docs/vm.md";
                continue;
            }
            EXPECT_EQ(row->second, s.description) << table.instruction << " " << int(s.number);
            rows.erase(row);
        }
        for (const auto &[number, text] : rows)
            ADD_FAILURE() << "docs/vm.md describes " << table.instruction << " " << number << ", which the list lacks";
    }
}

} // namespace
