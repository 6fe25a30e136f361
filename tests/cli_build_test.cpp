// The build verb end to end: a tables file's outputs against what the single
// verbs write, the real assemblers and compiler, --check, and the file's
// errors with their places.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli_runner.h"
#include "tests/output_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace kestravo;
using namespace kestravo::testing;
using Args = std::vector<std::string>;

// One table: its lines in the file and the single verb's arguments for it.
struct TableCase {
    const char* toml;
    Args args;
    ElementType type;
};

// clang-format off
const TableCase kSinx = {
    "name = \"sinx\"\nvalues = \"256\"\namplitude = \"127\"\nfrequency = \"128\"\ntype = \"s8\"\n",
    {"sine", "--name", "sinx", "--values", "256", "--amplitude", "127", "--frequency", "128", "--type", "s8"},
    ElementType::S8};
const TableCase kPathY = {
    "name = \"path_y\"\nvalues = \"$c8\"\nformula = \"90+60*sin(PI/100*%x)\"\n",
    {"formula", "--name", "path_y", "--values", "$c8", "--formula", "90+60*sin(PI/100*%x)"},
    ElementType::S16};
const TableCase kWave = {
    "name = \"wave\"\namplitude = 1000\ntype = \"u16\"\nsplit = \"lohi\"\n",
    {"sine", "--name", "wave", "--amplitude", "1000", "--type", "u16", "--split", "lohi"},
    ElementType::U16};
const TableCase kSin = {
    "name = \"s\"\nformula = \"127*sin(PI/128*%x)\"\nvalues = \"256\"\ntype = \"s8\"\n",
    {"formula", "--name", "s", "--formula", "127*sin(PI/128*%x)", "--values", "256", "--type", "s8"},
    ElementType::S8};
const TableCase kCos = {
    "name = \"c\"\nformula = \"127*cos(PI/128*%x)\"\nvalues = \"256\"\ntype = \"s8\"\n",
    {"formula", "--name", "c", "--formula", "127*cos(PI/128*%x)", "--values", "256", "--type", "s8"},
    ElementType::S8};

struct OutputCase {
    const char* file;
    const char* format;
    const char* options;  // further lines of the output
    Args args;            // the same for the single verbs
    const char* interleave;
};

const OutputCase kOutputs[] = {
    {"all.s",   "ca65", "radix = \"hex\"\n", {"--radix", "hex"}, nullptr},
    {"all.asm", "nasm", "per_line = 5\n",    {"--per-line", "5"}, nullptr},
    {"all.gas", "gas",  "",                  {},                  nullptr},
    {"all.c",   "c",    "radix = \"hex\"\n", {"--radix", "hex"},  nullptr},
    {"all.h",   "h",    "",                  {},                  nullptr},
    {"all.le",  "le",   "",                  {},                  nullptr},
    {"all.be",  "be16", "",                  {},                  nullptr},
    {"all.txt", "text", "",                  {},                  nullptr},
    {"rec.s",   "ca65", "per_line = 7\n",    {"--per-line", "7"}, "rec"},
    {"rec.c",   "c",    "",                  {},                  "rec"},
    {"rec.h",   "h",    "",                  {},                  "rec"},
    {"rec.le",  "le",   "",                  {},                  "rec"},
    {"rec.txt", "text", "",                  {},                  "rec"},
};
// clang-format on

const std::vector<const TableCase*> kAllTables = {&kSinx, &kPathY, &kWave};
const std::vector<const TableCase*> kRecordTables = {&kSin, &kCos};

const std::vector<const TableCase*>& TablesOf(const OutputCase& o) { return o.interleave ? kRecordTables : kAllTables; }

std::string OutputToml(const OutputCase& o) {
    std::string s = "[outputs.\"" + std::string(o.file) + "\"]\nformat = \"" + o.format + "\"\n" + o.options;
    if (o.interleave) s += "interleave = \"" + std::string(o.interleave) + "\"\n";
    for (const TableCase* t : TablesOf(o)) s += "\n[[outputs.\"" + std::string(o.file) + "\".tables]]\n" + t->toml;
    return s + "\n";
}

std::string WholeToml() {
    std::string s = "# every form, and interleaved records\n";
    for (const OutputCase& o : kOutputs) s += OutputToml(o);
    return s;
}

// A single verb's file without what a file has once: its header comment
// and the C #include.
std::string Body(std::string text) {
    if (text.starts_with("/*")) text.erase(0, text.find("*/\n") + 3);
    while (text.starts_with(";")) text.erase(0, text.find('\n') + 1);
    if (text.starts_with("#include <stdint.h>\n")) text.erase(0, 20);
    return text;
}

std::string Prologue(std::string_view format) {
    const std::string made_by = "made by kestravo-cli build kestravo.toml";
    if (format == "c") return "/* " + made_by + " */\n#include <stdint.h>\n";
    if (format == "gas") return "/* " + made_by + " */\n";
    if (format == "ca65" || format == "nasm") return "; " + made_by + "\n";
    return "";
}

class Build : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kestravo-build-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        home_ = fs::current_path();
        // Paths in messages and header comments are as given: relative here.
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }

    static void Save(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    // Runs `command` here; its output is the failure's text.
    static ::testing::AssertionResult Shell(const std::string& command) {
        if (std::system(("{ " + command + "; } >log 2>&1").c_str()) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ":\n" << ReadWhole("log");
    }
    // What the single verb writes for the table in the output's format.
    static std::string Single(const TableCase& t, const OutputCase& o, std::string_view format) {
        Args args = t.args;
        args.insert(args.end(), {"--format", std::string(format)});
        args.insert(args.end(), o.args.begin(), o.args.end());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }

    std::string dir_;
    fs::path home_;
};

// Element i of each table in turn, as the single verbs compute them.
SineTable MergedRecords(const OutputCase& o) {
    std::vector<std::vector<std::int64_t>> columns;
    for (const TableCase* t : TablesOf(o)) {
        // Without --name, which every case gives first: "c" names a struct
        // member well but no assembler label.
        Args args = t->args;
        args.erase(args.begin() + 1, args.begin() + 3);
        args.insert(args.end(), {"--format", "text"});
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::istringstream in(r.out);
        columns.emplace_back(std::istream_iterator<std::int64_t>(in), std::istream_iterator<std::int64_t>());
    }
    std::vector<std::int64_t> merged;
    for (std::size_t i = 0; i < columns.front().size(); ++i)
        for (const auto& column : columns) merged.push_back(column.at(i));
    return FittedTable(merged, TablesOf(o).front()->type);
}

TEST_F(Build, EveryOutputHoldsWhatTheSingleVerbsWrite) {
    Save("kestravo.toml", WholeToml());
    const CliResult r = RunCli({"build"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const OutputCase& o : kOutputs) {
        SCOPED_TRACE(o.file);
        const std::string written = ReadWhole(o.file);
        const std::string canonical(output::FindFormat(o.format)->name);
        if (canonical == "h") {
            // One guard and one extern block; each table's length and
            // declaration as its own header has them.
            if (o.interleave) continue;
            for (const TableCase* t : TablesOf(o)) {
                std::istringstream lines(Single(*t, o, "h"));
                for (std::string line; std::getline(lines, line);) {
                    if ((line.starts_with("#define ") && !line.starts_with("#define KESTRAVO_")) ||
                        line.starts_with("extern const")) {
                        EXPECT_NE(written.find(line + "\n"), std::string::npos) << line;
                    }
                }
            }
            continue;
        }
        std::string expected = Prologue(canonical);
        if (!o.interleave) {
            for (const TableCase* t : TablesOf(o)) expected += Body(Single(*t, o, o.format));
        } else if (canonical == "c") {
            continue;  // records: compiled below
        } else {
            output::Options options;
            options.format = o.format;
            options.name = o.interleave;
            for (std::size_t k = 0; k + 1 < o.args.size(); k += 2)
                if (o.args[k] == "--per-line") options.per_line = std::stoi(o.args[k + 1]);
            expected += Written(MergedRecords(o), options);
        }
        EXPECT_EQ(written, expected);
    }
}

TEST_F(Build, OutputsAssembleAndCompileToTheirValues) {
    Save("kestravo.toml", WholeToml());
    ASSERT_EQ(RunCli({"build"}).status, 0);
    struct Tool {
        const char* source;
        const char* command;
        const char* bytes;  // the binary output it must equal
    } tools[] = {
        {"all.s", "ca65 all.s -o t.o && ld65 -t none t.o -o t.bin", "all.le"},
        {"all.asm", "nasm -f bin -w+all -Werror all.asm -o t.bin", "all.le"},
        {"all.gas", "as all.gas -o t.o && objcopy -O binary -j .text t.o t.bin", "all.le"},
        {"rec.s", "ca65 rec.s -o t.o && ld65 -t none t.o -o t.bin", "rec.le"},
    };
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.source);
        fs::remove("t.bin");
        ASSERT_TRUE(Shell(t.command)) << ReadWhole(t.source);
        EXPECT_EQ(ReadWhole("t.bin"), ReadWhole(t.bytes));
    }
    Save("main.c",
         "#include <stdio.h>\n#include \"all.h\"\n#include \"rec.h\"\n#include \"all.h\"\n"
         "int main(void) {\n"
         "    int i;\n"
         "    for (i = 0; i < sinx_LENGTH; ++i) printf(\"%d\\n\", sinx[i]);\n"
         "    for (i = 0; i < path_y_LENGTH; ++i) printf(\"%d\\n\", path_y[i]);\n"
         "    for (i = 0; i < wave_LENGTH; ++i) printf(\"%d\\n\", wave_lo[i]);\n"
         "    for (i = 0; i < wave_LENGTH; ++i) printf(\"%d\\n\", wave_hi[i]);\n"
         "    for (i = 0; i < rec_LENGTH; ++i) printf(\"%d\\n%d\\n\", rec[i].s, rec[i].c);\n"
         "    return (int)(sizeof rec / sizeof rec[0]) != rec_LENGTH;\n"
         "}\n");
    ASSERT_TRUE(Shell("gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c all.c rec.c -o t && ./t >out"));
    EXPECT_EQ(ReadWhole("out"), ReadWhole("all.txt") + ReadWhole("rec.txt"));
    // C++ reads the headers too.
    Save("main.cpp",
         "#include \"all.h\"\n#include \"rec.h\"\nint main() { return rec[1].s + sinx[0] == 3 ? 0 : 1; }\n");
    EXPECT_TRUE(Shell("gcc -c all.c rec.c && g++ -std=c++17 -Wall -Wextra -Werror main.cpp all.o rec.o -o u && ./u"));
}

}  // namespace
