// The assembler as a library: text in memory in, object, debug information,
// diagnostics and symbols out, with nothing printed and no state kept
// between calls.
#include "assembler/asm_test_support.h"
#include "assembler/assemble.h"
#include "format/opcodes.h"
#include "lib-func/data_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
asm_result assembled(const std::string &text, asm_data_file_reader reader = nullptr, const void *context = nullptr)
{
    asm_input in;
    in.text = text;
    in.name = "prog.w5asm";
    in.read_data_file = reader;
    in.data_file_context = context;
    return assemble_source(in);
}

const std::string program = ".data\nQ, 1, count\n@, *, 3\nB, *, msg\n@, *, \"hi\"\n.dend\n"
                            ".code\n:top\n  loada count, 0, 1\njmp :top\n.cend\n";

TEST(AssembleSource, SameObjectAndDebugInformationAsTheProgram)
{
    temp_dir dir;
    ASSERT_EQ(assemble(dir, "prog", program).status, 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Called again and again in one process, each call starts afresh.
    for (int i = 0; i < 3; i++) {
        const asm_result r = assembled(program);
        ASSERT_TRUE(r.ok);
        const std::vector<U1> object = asm_object_bytes(r);
        EXPECT_EQ(object, file_bytes(dir, "prog.w5obj"));
        debug_info recorded = r.debug;
        recorded.source_folder = dir.path;  // w5asm adds the folder it ran in
        EXPECT_EQ(encode_debug_file(recorded, object.size(), object_checksum(object.data(), object.size())),
                  file_bytes(dir, "prog.w5dbg"));
        EXPECT_TRUE(r.diagnostics.empty());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(AssembleSource, DiagnosticsAsData)
{
    const asm_result r = assembled(".data\nQ, 1, x\n@, *, 1\n.dend\n.code\n  ad 1, 2, 3\naddi 1, 2, 300\n"
                                   "loada y, 0, 1\njmp :nowhere\n.cend\n");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.code.empty());
    struct expected {
        asm_severity severity;
        S8 line, column, end_column;
        const char *message;
    };
    const expected want[] = {
        {asm_severity::error, 6, 3, 5, "unknown instruction 'ad'"},
        {asm_severity::warning, 7, 12, 15, "argument 3: register number 300 is outside 0 to 255 and wraps to 44"},
        {asm_severity::error, 8, 7, 8, "variable 'y' is not declared before this line"},
        // The label check runs although the source pass found errors.
        {asm_severity::error, 9, 5, 13, "label ':nowhere' is used here but not defined"},
    };
    ASSERT_EQ(r.diagnostics.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); i++) {
        const asm_diagnostic &d = r.diagnostics[i];
        EXPECT_EQ(d.severity, want[i].severity) << i;
        EXPECT_EQ(d.line, want[i].line) << i;
        EXPECT_EQ(d.column, want[i].column) << i;
        EXPECT_EQ(d.end_column, want[i].end_column) << i;
        EXPECT_EQ(d.message, want[i].message) << i;
    }
    // The standard-output text of w5asm, each diagnostic after its own part of it.
    EXPECT_EQ(r.output, "error: line 6: unknown opcode!\n>   ad 1, 2, 3\n"
                        "error: line 8: data name not defined: 'y'!\n> loada y, 0, 1\n");
    EXPECT_EQ(r.output.substr(0, r.diagnostics[0].output_at), "error: line 6: unknown opcode!\n");
}

TEST(AssembleSource, SymbolsForAnEditor)
{
    const asm_result r = assembled(program);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.variables.size(), 2u);
    const asm_variable &count = r.variables[0], &msg = r.variables[1];
    EXPECT_EQ(count.name, "count");
    EXPECT_EQ(count.type, QUADWORD);
    EXPECT_EQ(count.count, 1);
    EXPECT_EQ(count.size, 8);
    EXPECT_EQ(count.address, 0);
    EXPECT_FALSE(count.counted);
    EXPECT_EQ((std::vector<S8>{count.line, count.column, count.end_column}), (std::vector<S8>{2, 7, 12}));
    EXPECT_EQ(msg.name, "msg");
    EXPECT_EQ(msg.count, 3);   // "hi" and its zero byte
    EXPECT_EQ(msg.address, 8);
    EXPECT_TRUE(msg.counted);

    ASSERT_EQ(r.labels.size(), 1u);
    EXPECT_EQ(r.labels[0].name, ":top");
    EXPECT_EQ(r.labels[0].position, 16);
    EXPECT_EQ((std::vector<S8>{r.labels[0].line, r.labels[0].column, r.labels[0].end_column}), (std::vector<S8>{8, 1, 5}));

    ASSERT_EQ(r.references.size(), 2u);
    EXPECT_EQ(r.references[0].kind, asm_symbol::variable);
    EXPECT_EQ(r.references[0].index, 0);
    EXPECT_EQ(r.references[0].position, 17);
    EXPECT_EQ((std::vector<S8>{r.references[0].line, r.references[0].column, r.references[0].end_column}),
              (std::vector<S8>{9, 9, 14}));
    EXPECT_EQ(r.references[1].kind, asm_symbol::label);
    EXPECT_EQ(r.references[1].index, 0);
    EXPECT_EQ((std::vector<S8>{r.references[1].line, r.references[1].column}), (std::vector<S8>{10, 5}));

    ASSERT_EQ(r.instructions.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char *>(opcode[r.instructions[0].opcode].op), "loada");
    EXPECT_EQ((std::vector<S8>{r.instructions[0].position, r.instructions[0].line, r.instructions[0].column,
                               r.instructions[0].end_column}),
              (std::vector<S8>{16, 9, 3, 8}));
    EXPECT_EQ(r.instructions[1].position, 16 + instruction_length[r.instructions[0].opcode]);

    // Two "*" offsets and one "*" count, each with what it stands for.
    ASSERT_EQ(r.stars.size(), 3u);
    EXPECT_EQ((std::vector<S8>{r.stars[0].count, r.stars[0].value, r.stars[0].line, r.stars[0].column}),
              (std::vector<S8>{0, 0, 3, 4}));
    EXPECT_EQ((std::vector<S8>{r.stars[1].count, r.stars[1].value, r.stars[1].variable, r.stars[1].line}),
              (std::vector<S8>{1, 3, 1, 4}));
    EXPECT_EQ((std::vector<S8>{r.stars[2].count, r.stars[2].value, r.stars[2].variable, r.stars[2].line}),
              (std::vector<S8>{0, 8, 1, 5}));
}

// A data-file reader over a buffer an editor holds.
asm_file_read read_from_memory(const void *context, const char *name, S8 limit, std::vector<U1> &bytes,
                               std::string &reason)
{
    if (std::strcmp(name, "table.bin") != 0) {
        reason = "no such buffer";
        return asm_file_read::cannot_open;
    }
    const std::string &content = *static_cast<const std::string *>(context);
    bytes.assign(content.begin(), content.begin() + std::min<S8>(limit + 1, static_cast<S8>(content.size())));
    return static_cast<S8>(content.size()) > limit ? asm_file_read::too_long : asm_file_read::complete;
}

TEST(AssembleSource, DataFilesComeFromTheReader)
{
    const std::string content = "abcde";
    const asm_result r = assembled(".data\nB, *, t\n@, *, $table.bin\n.dend\n", read_from_memory, &content);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data, (std::vector<U1>{'a', 'b', 'c', 'd', 'e'}));

    const asm_result missing = assembled(".data\nB, 4, t\n@, *, $other.bin\n.dend\n", read_from_memory, &content);
    ASSERT_EQ(missing.diagnostics.size(), 1u);
    EXPECT_EQ(missing.diagnostics[0].message, "can't open data file 'other.bin': no such buffer");

    // Without a reader no file is read.
    const asm_result none = assembled(".data\nB, 4, t\n@, *, $table.bin\n.dend\n");
    ASSERT_EQ(none.diagnostics.size(), 1u);
    EXPECT_EQ(none.diagnostics[0].message, "can't open data file 'table.bin': data files are not read by this assembly");

    // The file-system reader takes relative names from the folder it is given.
    temp_dir dir;
    dir.write("table.bin", "xyz");
    const asm_result from_folder = assembled(".data\nB, *, t\n@, *, $table.bin\n.dend\n", asm_read_data_file, dir.path.c_str());
    ASSERT_TRUE(from_folder.ok);
    EXPECT_EQ(from_folder.data, (std::vector<U1>{'x', 'y', 'z'}));
}
} // namespace

namespace {
// Offsets at the end of the number range wrap; nothing overflows.
// The single value of a large variable is stored: its room is that of the
// one element it writes (the whole variable fits, or it was refused).
TEST(AssembleSource, SingleValueOfALargeVariableIsStored)
{
    const struct {
        const char *declaration;
        std::vector<U1> first_bytes;
    } cases[] = {
        {"Q, 600000, x\n@, *, 5", {0, 0, 0, 0, 0, 0, 0, 5}},
        {"D, 2200000, x\n@, *, 5", {0, 0, 0, 5}},
        {"W, 8500000, x\n@, *, 5", {0, 5}},
        {"F, 600000, x\n@, *, 2.0", {0x40, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        const asm_result r = assembled(std::string(".data\n") + c.declaration + "\n.dend\n.code\nrts\n.cend\n");
        ASSERT_TRUE(r.ok) << c.declaration;
        EXPECT_TRUE(r.diagnostics.empty()) << c.declaration << ": " << r.diagnostics[0].message;
        ASSERT_GE(r.data.size(), c.first_bytes.size());
        EXPECT_EQ(std::vector<U1>(r.data.begin(), r.data.begin() + static_cast<long>(c.first_bytes.size())), c.first_bytes)
            << c.declaration;
    }
}

TEST(AssembleSource, OffsetsAtTheEndOfTheNumbers)
{
    const asm_result r = assembled(".data\nQ, 1, x\n@, 7FFFFFFFFFFFFFFF, 1\n.dend\n");
    ASSERT_EQ(r.variables.size(), 1u);
    EXPECT_EQ(r.variables[0].address, INT64_MAX);
    const asm_result list = assembled(".data\nQ, *, l\n@, 7FFFFFFFFFFFFFF0, 1, 2, ;\n.dend\n");
    EXPECT_FALSE(list.ok);
    ASSERT_FALSE(list.diagnostics.empty());
    EXPECT_EQ(list.diagnostics.back().message, "'l' does not fit into data memory (33554432 bytes, see -sizes)");
}
} // namespace

namespace {
// Without the editor's symbols the object and the labels' references stay.
TEST(AssembleSource, WithoutEditorSymbols)
{
    asm_input in;
    in.text = program;
    in.name = "prog.w5asm";
    in.editor_symbols = false;
    const asm_result r = assemble_source(in);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(asm_object_bytes(r), asm_object_bytes(assembled(program)));
    EXPECT_TRUE(r.instructions.empty());
    ASSERT_EQ(r.references.size(), 1u);
    EXPECT_EQ(r.references[0].kind, asm_symbol::label);
    EXPECT_EQ(r.variables.size(), 2u);
}
} // namespace
