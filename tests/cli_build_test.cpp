// The build verb end to end: a tables file's outputs against what the single
// verbs write, the real assemblers and compiler, --check, and the file's
// errors with their places.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "output_fixture.h"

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
    "name = \"wave\"\namplitude = 1000\noffset = \"1000\"\ntype = \"u16\"\nsplit = \"lohi\"\n",
    {"sine", "--name", "wave", "--amplitude", "1000", "--offset", "1000", "--type", "u16", "--split", "lohi"},
    ElementType::U16};
const TableCase kQuarter = {
    "name = \"q\"\nvalues = \"64\"\nformula = \"1000*sin(PI/32*%x)\"\nfold = \"quarter\"\nrounding = \"trunc\"\n",
    {"formula", "--name", "q", "--values", "64", "--formula", "1000*sin(PI/32*%x)", "--fold", "quarter", "--rounding",
     "trunc"},
    ElementType::S16};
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

const std::vector<const TableCase*> kAllTables = {&kSinx, &kPathY, &kWave, &kQuarter};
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
    // Its first line, then the command's, each but the last ending in "\".
    if (text.starts_with(";")) {
        text.erase(0, text.find('\n') + 1);
        for (bool more = true; more;) {
            const std::size_t end = text.find('\n');
            more = end > 0 && text[end - 1] == '\\';
            text.erase(0, end + 1);
        }
    }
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
        home_ = fs::current_path();
        ASSERT_TRUE(scratch_.ok());
        // Paths in messages and header comments are as given: relative here.
        fs::current_path(scratch_.path());
    }
    void TearDown() override { fs::current_path(home_); }

    static void Save(const std::string& name, const std::string& text) { WriteFile(name, text); }
    // Runs `command` here; its output is the failure's text.
    static ::testing::AssertionResult Shell(const std::string& command) {
        if (std::system(("{ " + command + "; } >log 2>&1").c_str()) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ":\n" << ReadFile("log");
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

    ScratchFolder scratch_;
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
        const std::string written = ReadFile(o.file);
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
            const SineTable merged = MergedRecords(o);
            std::string records = Written(merged, options);
            // NAME_LENGTH counts records, as the C header's does.
            const std::string length = " = " + std::to_string(merged.count()) + "\n";
            if (const std::size_t at = records.find(std::string(o.interleave) + "_LENGTH" + length);
                at != std::string::npos)
                records.replace(records.find(length, at), length.size(),
                                " = " + std::to_string(merged.count() / static_cast<int>(TablesOf(o).size())) + "\n");
            expected += records;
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
        {"all.gas", "as all.gas -o t.o && objcopy -O binary -j .rodata t.o t.bin", "all.le"},
        {"rec.s", "ca65 rec.s -o t.o && ld65 -t none t.o -o t.bin", "rec.le"},
    };
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.source);
        fs::remove("t.bin");
        ASSERT_TRUE(Shell(t.command)) << ReadFile(t.source);
        EXPECT_EQ(ReadFile("t.bin"), ReadFile(t.bytes));
    }
    Save("main.c",
         "#include <stdio.h>\n#include \"all.h\"\n#include \"rec.h\"\n#include \"all.h\"\n"
         "int main(void) {\n"
         "    int i;\n"
         "    for (i = 0; i < sinx_LENGTH; ++i) printf(\"%d\\n\", sinx[i]);\n"
         "    for (i = 0; i < path_y_LENGTH; ++i) printf(\"%d\\n\", path_y[i]);\n"
         "    for (i = 0; i < wave_LENGTH; ++i) printf(\"%d\\n\", wave_lo[i]);\n"
         "    for (i = 0; i < wave_LENGTH; ++i) printf(\"%d\\n\", wave_hi[i]);\n"
         "    for (i = 0; i < q_LENGTH; ++i) printf(\"%d\\n\", q[i]);\n"
         "    for (i = 0; i < rec_LENGTH; ++i) printf(\"%d\\n%d\\n\", rec[i].s, rec[i].c);\n"
         "    return (int)(sizeof rec / sizeof rec[0]) != rec_LENGTH;\n"
         "}\n");
    ASSERT_TRUE(Shell("gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c all.c rec.c -o t && ./t >out"));
    EXPECT_EQ(ReadFile("out"), ReadFile("all.txt") + ReadFile("rec.txt"));
    // C++ reads the headers too.
    Save("main.cpp",
         "#include \"all.h\"\n#include \"rec.h\"\nint main() { return rec[1].s + sinx[0] == 3 ? 0 : 1; }\n");
    EXPECT_TRUE(Shell("gcc -c all.c rec.c && g++ -std=c++17 -Wall -Wextra -Werror main.cpp all.o rec.o -o u && ./u"));
}

}  // namespace

namespace {

// clang-format off
const char* const kSmall =
    "[outputs.\"a.s\"]\n"
    "format = \"ca65\"\n"
    "[[outputs.\"a.s\".tables]]\n"
    "name = \"up\"\n"
    "values = \"4\"\n"
    "formula = \"%x*10\"\n"
    "\n"
    "[outputs.\"b.bin\"]\n"
    "format = \"be\"\n"
    "[[outputs.\"b.bin\".tables]]\n"
    "name = \"down\"\n"
    "values = \"4\"\n"
    "formula = \"40-%x*10\"\n"
    "\n"
    "[outputs.\"sub/c.txt\"]\n"
    "format = \"text\"\n"
    "[[outputs.\"sub/c.txt\".tables]]\n"
    "name = \"wave\"\n";
// clang-format on

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST_F(Build, CheckNamesExactlyTheOutputsThatDiffer) {
    struct Case {
        const char* what;
        void (*change)();
        const char* err;
    } cases[] = {
        {"nothing", [] {}, ""},
        {"bytes of one output", [] { Save("b.bin", ReadFile("b.bin") + "x"); }, "kestravo-cli: b.bin: stale\n"},
        {"one output shortened", [] { Save("a.s", ReadFile("a.s").substr(0, 20)); }, "kestravo-cli: a.s: stale\n"},
        {"one output deleted", [] { fs::remove("sub/c.txt"); }, "kestravo-cli: sub/c.txt: missing\n"},
        {"one field of the file", [] { Save("kestravo.toml", Replaced(kSmall, "40-%x*10", "41-%x*10")); },
         "kestravo-cli: b.bin: stale\n"},
        {"two outputs",
         [] {
             fs::remove("a.s");
             Save("kestravo.toml", Replaced(kSmall, "name = \"wave\"", "name = \"wave\"\nangle = \"1\""));
         },
         "kestravo-cli: a.s: missing\nkestravo-cli: sub/c.txt: stale\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("sub");
        fs::create_directory("sub");
        Save("kestravo.toml", kSmall);
        ASSERT_EQ(RunCli({"build"}).status, 0);
        c.change();
        const std::string before = ReadFile("a.s") + ReadFile("b.bin") + ReadFile("sub/c.txt");
        const CliResult r = RunCli({"build", "--check", "kestravo.toml"});
        EXPECT_EQ(r.status, c.err[0] ? 1 : 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // --check writes nothing; build then makes every output current.
        EXPECT_EQ(ReadFile("a.s") + ReadFile("b.bin") + ReadFile("sub/c.txt"), before);
        ASSERT_EQ(RunCli({"build"}).status, 0);
        EXPECT_EQ(RunCli({"build", "--check"}).status, 0);
    }
}

// The files' modification times, set back by an hour first so that a
// rewrite shows.
std::vector<std::int64_t> AgedTimes(const std::vector<std::string>& files, bool age) {
    std::vector<std::int64_t> times;
    for (const std::string& f : files) {
        struct stat st {};
        if (age) {
            stat(f.c_str(), &st);
            const struct utimbuf old = {st.st_atime - 3600, st.st_mtime - 3600};
            utime(f.c_str(), &old);
        }
        stat(f.c_str(), &st);
        times.push_back(static_cast<std::int64_t>(st.st_mtime));
    }
    return times;
}

TEST_F(Build, OnlyOutputsWhoseBytesChangeAreRewritten) {
    fs::create_directory("sub");
    Save("kestravo.toml", kSmall);
    ASSERT_EQ(RunCli({"build"}).status, 0);
    const std::vector<std::string> files = {"a.s", "b.bin", "sub/c.txt"};
    const auto aged = AgedTimes(files, true);
    ASSERT_EQ(RunCli({"build"}).status, 0);
    EXPECT_EQ(AgedTimes(files, false), aged);
    // A comment and a default written out change no bytes; a new count does.
    Save("kestravo.toml",
         "# unchanged\n" + Replaced(Replaced(kSmall, "%x*10\"", "%x*10\" # up"), "40-%x*10", "50-%x*10"));
    ASSERT_EQ(RunCli({"build"}).status, 0);
    const auto after = AgedTimes(files, false);
    EXPECT_EQ(after[0], aged[0]);
    EXPECT_GT(after[1], aged[1]);
    EXPECT_EQ(after[2], aged[2]);
}

TEST_F(Build, PathsAreRelativeToTheFilesFolder) {
    fs::create_directories("project/sub");
    Save("project/kestravo.toml", kSmall);
    const CliResult r = RunCli({"build", "project/kestravo.toml"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists("project/a.s"));
    EXPECT_TRUE(fs::exists("project/sub/c.txt"));
    EXPECT_FALSE(fs::exists("a.s"));
    fs::remove("project/b.bin");
    CliResult check = RunCli({"build", "--check", "project/kestravo.toml"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "kestravo-cli: project/b.bin: missing\n");
    // An output's folder gone is an output missing, for --check.
    fs::remove_all("project/sub");
    check = RunCli({"build", "--check", "project/kestravo.toml"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "kestravo-cli: project/b.bin: missing\nkestravo-cli: project/sub/c.txt: missing\n");
}

}  // namespace

namespace {

// An output "t.s" for ca65 with the given lines, then each table's lines.
std::string OneOutput(const std::string& lines, const std::vector<std::string>& tables) {
    std::string s = "[outputs.\"t.s\"]\nformat = \"ca65\"\n" + lines;
    for (const std::string& t : tables) s += "[[outputs.\"t.s\".tables]]\n" + t;
    return s;
}

// The files of the folder besides the tables file.
std::vector<std::string> Written() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        if (entry.path().filename() != "kestravo.toml") names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(Build, FaultsOfTheFileNameTheirPlace) {
    const std::string up = "name = \"up\"\nvalues = \"4\"\n";
    // clang-format off
    struct Case {
        std::string toml;
        const char* message;
    } cases[] = {
        {"[outputs.\"t.s\"\nformat = 1\n",
         "1:15: Error while parsing table header: expected ']', saw '\\n'"},
        {"outputs = 1\n", "1:11: outputs must be a table, not an integer"},
        {"format = \"c\"\n", "1:1: unknown key format (outputs)"},
        {OneOutput("radix = \"hex\"\nname = \"x\"\n", {up}),
         "4:1: unknown key name (format, radix, per_line, align, section, interleave, tables)"},
        {OneOutput("", {up + "  amplitud = \"3\"\n"}),
         "6:3: unknown key amplitud (name, values, amplitude, frequency, angle, offset, soften, formula, type, "
         "overflow, split, rounding, fold)"},
        {OneOutput("", {"name = 5\n"}), "4:8: name must be a string, not an integer"},
        {OneOutput("", {up + "amplitude = 2.5\n"}), "6:13: amplitude must be a string or an integer, not a floating-point number"},
        {OneOutput("per_line = \"16\"\n", {up}), "3:12: per_line must be an integer, not a string"},
        {OneOutput("tables = [1]\n", {}), "3:11: each of tables must be a table, not an integer"},
        {"[outputs.\"t.s\"]\nformat = \"ca65\"\ntables = \"a\"\n", "3:10: tables must be an array of tables, not a string"},
        {"[outputs.\"t.s\"]\nformat = \"ca65\"\n", "1:1: output t.s has no tables"},
        {"[outputs.\"kestravo.toml\"]\n[[outputs.\"kestravo.toml\".tables]]\nname = \"up\"\n",
         "1:1: output kestravo.toml is the tables file itself"},
        {OneOutput("", {up}) + "[outputs.\"./t.s\"]\nformat = \"gas\"\n[[outputs.\"./t.s\".tables]]\n" + up,
         "6:1: output ./t.s is the same file as output t.s"},
        {"[outputs.\"t.s\"]\n[[outputs.\"t.s\".tables]]\nname = \"a\"\n", "1:1: output t.s needs a format: t.s is an assembler source: --format names its dialect (motorola, gas-mri, gas, "
         "ca65, 64tass, kickass, acme, dasm, xa, nasm, z80)"},
        {OneOutput("", {up, "values = \"3\"\n"}), "6:1: a table needs a name"},
        {OneOutput("", {up + "formula = \"%x\"\nfrequency = \"3\"\n"}),
         "7:13: table up has a formula, so frequency is not one of its fields (name, values, formula, type, overflow, "
         "split, rounding, fold)"},
        {OneOutput("", {up, "values = \"3\"\nname = \"up\"\n"}), "8:8: two tables are named \"up\" in one file"},
        // A name another table of the file adds.
        {OneOutput("", {"name = \"wave\"\nvalues = \"4\"\n", "name = \"wave_LENGTH\"\nvalues = \"4\"\n"}),
         "7:8: the name \"wave_LENGTH\" is written twice in one file: by table \"wave\" (its length) and by table "
         "\"wave_LENGTH\""},
        // 64tass tells names apart without regard to case.
        {"[outputs.\"t.s\"]\nformat = \"64tass\"\n[[outputs.\"t.s\".tables]]\nname = \"wave\"\n"
         "[[outputs.\"t.s\".tables]]\nname = \"WAVE\"\n",
         "6:8: the name \"WAVE\" is written twice in one file: by table \"wave\" and by table \"WAVE\""},
        {OneOutput("per_line = 0\n", {up}), "3:12: values per line must be 1 to 64, not 0"},
        {OneOutput("align = 0\n", {up}), "3:9: an alignment is a power of two from 1 to 4096, not 0"},
        {OneOutput("section = \"BSS\"\n", {up}),
         "3:11: section \"BSS\" holds no initialised data in cc65's linker configurations: the table cannot go there"},
        // What is known once the tables are computed, at their places.
        {OneOutput("", {up, "name = \"big\"\nvalues = \"40000\"\ntype = \"u16\"\n"}),
         "8:10: ca65 assembles for an address space of 64 KiB: a table of 80008 bytes cannot be held in it"},
        {"[outputs.\"t.mem\"]\nradix = \"dec\"\n[[outputs.\"t.mem\".tables]]\nname = \"a\"\n",
         "2:9: mem holds hexadecimal words only: --radix hex, or no --radix"},
        {"[outputs.\"t.mif\"]\n[[outputs.\"t.mif\".tables]]\nname = \"a\"\nvalues = \"0\"\n",
         "4:10: a memory image (mif) needs at least one word: the table is empty"},
        {OneOutput("", {"name = \"w\"\nsplit = \"lohi\"\n", "name = \"w_hi\"\n"}),
         "7:8: the name \"w_hi\" is written twice in one file: by table \"w\" (its high bytes) and by table \"w_hi\""},
        {OneOutput("", {"name = \"lda\"\n"}), "4:8: name \"lda\": an instruction of ca65; choose another, such as \"lda_table\""},
        {OneOutput("", {"name = \"up\"\ntype = \"s8\"\nsplit = \"lohi\"\n"}),
         "6:9: a split into low and high bytes needs a 16-bit type, not s8"},
        {OneOutput("", {"name = \"up\"\ntype = \"s64\"\n"}), "5:8: unknown type \"s64\" (s8, u8, s16, u16, s32, u32)"},
        {"[outputs.\"t.mem\"]\n[[outputs.\"t.mem\".tables]]\nname = \"a\"\nvalues = \"2\"\n"
         "[[outputs.\"t.mem\".tables]]\nname = \"b\"\nvalues = \"2\"\n",
         "5:1: a memory image (mem) holds one table, or one of interleaved records"},
        {"[outputs.\"t.s\"]\nformat = \"z80\"\n[[outputs.\"t.s\".tables]]\nname = \"wave\"\ntype = \"s32\"\n",
         "5:8: z80 has no 32-bit directive for s32"},
        {"[outputs.\"t.s\"]\nformat = \"z80\"\ninterleave = \"rec\"\n[[outputs.\"t.s\".tables]]\nname = \"a\"\n"
         "type = \"u32\"\n",
         "6:8: z80 has no 32-bit directive for u32"},
        // What the parser is not given, and what it words wrongly.
        {"", "1:1: the file names no outputs: each is a table [outputs.\"FILE\"] of tables"},
        {"# only a comment\n[outputs]\n", "2:1: the file names no outputs: each is a table [outputs.\"FILE\"] of tables"},
        {OneOutput("", {"values = \u00e4\n"}),
         "4:10: \"\u00e4\" outside quotes: only a quoted key or text may hold a character beyond ASCII"},
        {"[outputs.\"t.s\"]\n\u00e4 = 1\n",
         "2:1: \"\u00e4\" outside quotes: only a quoted key or text may hold a character beyond ASCII"},
        {OneOutput("", {"name = \"\u00e4\u00e4\xff\"\n"}), "4:11: invalid UTF-8 \"\\377\""},
        {"# \xc0\xaf\n", "1:3: invalid UTF-8 \"\\300\""},
        {OneOutput("", {"name = \"\u00e4\U0001F600\" x\n"}),
         "4:13: Error while parsing key-value pair: expected a comment or whitespace, saw 'x'"},
        {"[outputs]\n'\u00e4\\\\.s' = { formt = \"ca65\" }\n",
         "2:13: unknown key formt (format, radix, per_line, align, section, interleave, tables)"},
        {OneOutput("", {"name = \"a\\\u00e4\"\n"}), "4:10: \"\\\\\u00e4\" is no escape"},
        {OneOutput("", {"name = \"up\nvalues = \"4\"\n"}), "4:8: this string has no closing \""},
        {OneOutput("", {"name = 'up\n"}), "4:8: this string has no closing '"},
        {OneOutput("section = \"\"\"a\"\"\"\"\n", {"name = \"\"\"up\n\u00e4\n"}),
         "5:8: this string has no closing \"\"\""},
        {OneOutput("", {up}) + "[ outputs . \"t.s\" ] # ]\n",
         "6:1: Error while parsing table header: cannot redefine existing table 'outputs . \"t.s\"'"},
        {OneOutput("", {up}) + "[outputs.\"t.s\".tables]\n",
         "6:1: Error while parsing table header: cannot redefine existing array 'outputs.\"t.s\".tables' as table"},
        {"[outputs.\"a\\u0000.bin\"]\n[[outputs.\"a\\u0000.bin\".tables]]\nname = \"a\"\n",
         "1:10: output \"a\\0.bin\": a file name holds no NUL"},
        {OneOutput("align = 3\n", {up}), "3:9: an alignment is a power of two from 1 to 4096, not 3"},
        {OneOutput("section = \"a;b\"\n", {up}), "3:11: invalid section \"a;b\" for ca65: letters, digits, \"_\", not beginning with a digit"},
        {OneOutput("", {"name = \"up\"\noverflow = \"saturate\"\n"}),
         "5:12: unknown overflow \"saturate\" (wrap, clamp, error)"},
        {OneOutput("radix = \"oct\"\n", {up}), "3:9: unknown radix \"oct\" (dec, hex)"},
        {OneOutput("per_line = 65\n", {up}), "3:12: values per line must be 1 to 64, not 65"},
        {"[outputs.\"t.s\"]\nformat = \"cobol\"\n",
         "2:10: unknown format \"cobol\" (be, le, text, c, h, motorola, gas-mri, gas, ca65, 64tass, kickass, acme, dasm, xa, "
         "nasm, z80, mem, coe, mif, verilog)"},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"b\"\nvalues = \"5\"\n"}),
         "9:10: interleaved tables need one count: \"up\" has 4 values, \"b\" has 5"},
        // Found while a large table is still computed.
        {OneOutput("interleave = \"rec\"\n", {"name = \"up\"\nvalues = \"100000\"\n", "name = \"b\"\nvalues = \"200000\"\n"}) +
             "[outputs.\"big.bin\"]\n[[outputs.\"big.bin\".tables]]\nname = \"big\"\nvalues = \"20000000\"\nformula = \"sin(%x)*cos(%x)+sqrt(%x)\"\n",
         "9:10: interleaved tables need one count: \"up\" has 100000 values, \"b\" has 200000"},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"b\"\n"}),
         "7:1: interleaved tables need one count: \"up\" has 4 values, \"b\" has 320"},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"dn\"\nvalues = \"4\"\ntype = \"u16\"\n"}),
         "10:8: interleaved tables need one type: \"up\" is s16, \"dn\" is u16"},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"b\"\nsplit = \"lohi\"\n"}),
         "9:9: an interleaved table cannot be split: \"b\""},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"int\"\n"}),
         "8:8: member name \"int\": a C keyword; choose another, such as \"int_value\""},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"_b\"\n"}),
         "8:8: member name \"_b\": a name of c begins with a letter, holds only letters, digits and \"_\" and has at "
         "most 52 characters"},
        {OneOutput("interleave = \"x\"\n", {up}), "3:14: name \"x\": a register of ca65; choose another, such as \"x_table\""},
        // Folds, rounding and the names a table makes from its own.
        {OneOutput("", {"name = \"up\"\nvalues = \"5\"\nfold = \"half\"\n"}),
         "6:8: table up: a table folded in half needs a count that is even, not 5"},
        {OneOutput("", {"name = \"up\"\nvalues = \"2+4\"\namplitude = \"3\"\nfold = \"quarter\"\n"}),
         "7:8: table up: a table folded in quarters needs a count divisible by 4, not 6"},
        {OneOutput("", {up + "fold = \"third\"\n"}), "6:8: unknown fold \"third\" (none, half, quarter)"},
        {OneOutput("", {up + "rounding = \"up\"\n"}), "6:12: unknown rounding \"up\" (even, away, floor, ceil, trunc)"},
        {OneOutput("interleave = \"rec\"\n", {up, "name = \"b\"\nvalues = \"4\"\nfold = \"half\"\n"}),
         "10:8: an interleaved table cannot be folded: \"b\""},
        // Refused at the table named like what another adds, wherever it stands.
        {OneOutput("", {"name = \"w\"\nvalues = \"4\"\nfold = \"half\"\n", "name = \"w_at\"\n"}),
         "8:8: the name \"w_at\" is written twice in one file: by table \"w\" (its C accessor) and by table \"w_at\""},
        {OneOutput("", {"name = \"w_FULL_LENGTH\"\n", "name = \"w\"\nvalues = \"4\"\nfold = \"quarter\"\n"}),
         "4:8: the name \"w_FULL_LENGTH\" is written twice in one file: by table \"w_FULL_LENGTH\" and by table "
         "\"w\" (its unfolded length)"},
        {OneOutput("", {up, "name = \"up_LENGTH\"\n"}),
         "7:8: the name \"up_LENGTH\" is written twice in one file: by table \"up\" (its length) and by table "
         "\"up_LENGTH\""},
        {"[outputs.\"t.v\"]\n[[outputs.\"t.v\".tables]]\nname = \"module\"\n",
         "3:8: name \"module\": a Verilog keyword; choose another, such as \"module_table\""},
        {"[outputs.\"t.v\"]\n[[outputs.\"t.v\".tables]]\nname = \"w\"\nsplit = \"lohi\"\n",
         "4:9: a Verilog ROM holds whole elements: no split"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toml);
        for (const std::string& name : Written()) fs::remove(name);
        Save("kestravo.toml", c.toml);
        for (const Args& args : {Args{"build"}, Args{"build", "--check"}}) {
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "kestravo-cli: kestravo.toml:" + std::string(c.message) + "\n");
            EXPECT_EQ(Written(), std::vector<std::string>{});
        }
    }
}

// A table that cannot be computed is named with its field, at the field's
// place, and with the sample it failed at; no output changes.
// Characters beyond ASCII where TOML takes them, in comments and in every
// kind of string, read as the file has them.
TEST_F(Build, TextBeyondAsciiReadsAsWritten) {
    Save("kestravo.toml",
         "# Tabellen für \u00e4\u00f6\u00fc \U0001F600\n"
         "[outputs.\"w\u00e4ve.txt\"] # \u00e9\n[[outputs.\"w\u00e4ve.txt\".tables]]\nname = \"w\"\nvalues = \"2\"\n"
         "[outputs.'l\u00e4\\\"q.txt']\n[[outputs.'l\u00e4\\\"q.txt'.tables]]\nname = \"w\"\nvalues = \"2\"\n");
    const CliResult r = RunCli({"build"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"w\u00e4ve.txt", "l\u00e4\\\"q.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(name), "0\n1\n");
    }
}

TEST_F(Build, AFailingTableLeavesEveryOutputAsItWas) {
    struct Case {
        std::string table;
        const char* err;
    } cases[] = {
        {"name = \"path_y\"\nformula = \"x\"\n", "9:11: table path_y, formula: \"x\" unknown."},
        {"name = \"q\"\nvalues = \"1000\"\nformula = \"100/(%x-600)\"\n",
         "10:11: table q, formula, sample 600: Gleitkommadivision durch Null."},
        {"name = \"q\"\nvalues = \"1000\"\nformula = \"100/(%x-999)\"\n",
         "10:11: table q, formula, sample 999: Gleitkommadivision durch Null."},
        {"name = \"q\"\nvalues = \"1000\"\nformula = \"1%x/(%x-7)\"\n",
         "10:11: table q, formula, sample 7: Gleitkommadivision durch Null."},
        {"name = \"q\"\nvalues = \"abc\"\nformula = \"1\"\n", "9:10: table q, values: 'abc' ist kein gültiger Integerwert."},
        {"name = \"q\"\nvalues = \"-1\"\nformula = \"1\"\n",
         "9:10: table q, values: the count must be 0 to 2147483647, not -1."},
        {"name = \"q\"\nvalues = 9223372036854775807\n",
         "9:10: table q, values: the count must be 0 to 2147483647, not 9223372036854775807."},
        {"name = \"q\"\nvalues = \"2^32+5\"\n", "9:10: table q, values: the count must be 0 to 2147483647, not 4294967301."},
        {"name = \"q\"\nvalues = \"-0.6\"\n", "9:10: table q, values: the count must be 0 to 2147483647, not -1."},
        {"name = \"q\"\nvalues = \"2^70\"\n", "9:10: table q, values: Ungültige Gleitkommaoperation."},
        {"name = \"q\"\nfrequency = \"1/0\"\n", "9:13: table q, frequency: Gleitkommadivision durch Null."},
        {"name = \"q\"\nfrequency = \"0\"\n", "7:1: table q, sample 0: Gleitkommadivision durch Null."},
        {"name = \"q\"\nvalues = \"3\"\nformula = \"%x*200\"\ntype = \"u8\"\noverflow = \"error\"\n",
         "10:11: table q: sample 2 is 400, outside 0..255 (u8)"},
        {"name = \"q\"\namplitude = \"10^30\"\n", "7:1: table q, sample 1: Ungültige Gleitkommaoperation."},
        {"name = \"q\"\nvalues = \"8\"\nformula = \"%x\"\nfold = \"half\"\n",
         "11:8: table q, fold: cannot fold in half: sample 1 is 1, its mirror sample 5 is 5, not 4 - 1."},
        // Rounded down, a wave about zero loses its symmetry.
        {"name = \"q\"\nvalues = \"8\"\nformula = \"10*sin(PI/4*%x)\"\nrounding = \"floor\"\nfold = \"half\"\n",
         "12:8: table q, fold: cannot fold in half: sample 2 is 10, its mirror sample 6 is -10, not -1 - 10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        fs::remove("b.s");
        Save("a.s", "old");
        Save("kestravo.toml",
             "[outputs.\"a.s\"]\nformat = \"ca65\"\n[[outputs.\"a.s\".tables]]\nname = \"ok\"\n"
             "[outputs.\"b.s\"]\nformat = \"ca65\"\n[[outputs.\"b.s\".tables]]\n" +
                 c.table);
        for (const Args& args : {Args{"build"}, Args{"build", "--check"}}) {
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "kestravo-cli: kestravo.toml:" + std::string(c.err) + "\n");
            EXPECT_EQ(ReadFile("a.s"), "old");
            EXPECT_EQ(Written(), (std::vector<std::string>{"a.s"}));
        }
    }
}

TEST_F(Build, UsageAndTheFileItself) {
    struct Case {
        Args args;
        int status;
        const char* err;
    } cases[] = {
        {{"build"}, 1, "kestravo-cli: kestravo.toml: Datei nicht gefunden (No such file or directory).\n"},
        {{"build", "other.toml"}, 1, "kestravo-cli: other.toml: Datei nicht gefunden (No such file or directory).\n"},
        {{"build", "--nope"},
         2,
         "kestravo-cli: unknown option --nope\nusage: kestravo-cli build [--check] [--list] [--threads N] [--] [FILE]\n"},
        {{"build", "a.toml", "b.toml"},
         2,
         "kestravo-cli: unexpected argument b.toml\nusage: kestravo-cli build [--check] [--list] [--threads N] [--] [FILE]\n"},
        {{"build", "--check", "--list"},
         2,
         "kestravo-cli: --check and --list exclude each other\n"
         "usage: kestravo-cli build [--check] [--list] [--threads N] [--] [FILE]\n"},
        {{"build", "/"}, 1, "kestravo-cli: /: is a folder, not a tables file\n"},
        {{"build", "--threads", "x"},
         2,
         "kestravo-cli: --threads needs a number from 1 to 1024 (0: automatic), not x\n"
         "usage: kestravo-cli build [--check] [--list] [--threads N] [--] [FILE]\n"},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    Save("kestravo.toml", kSmall);
    fs::create_directory("sub");
    for (const char* threads : {"--threads=1", "--threads=0"}) {
        ASSERT_EQ(RunCli({"build", threads}).status, 0);
        EXPECT_EQ(RunCli({"build", "--check", "--threads", "3"}).status, 0);
    }
    const CliResult help = RunCli({"build", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--check"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Build, WarningsNameTheTableAndCheckGivesNone) {
    Save("kestravo.toml",
         "[outputs.\"w.txt\"]\n[[outputs.\"w.txt\".tables]]\nname = \"big\"\nvalues = \"3\"\nformula = \"%x*100\"\n"
         "type = \"s8\"\n[[outputs.\"w.txt\".tables]]\nname = \"rest\"\nvalues = \"2 3\"\n");
    const CliResult r = RunCli({"build"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "kestravo-cli: warning: kestravo.toml: table big: 1 sample lay outside -128..127; only the low 8 bits "
              "were stored\n"
              "kestravo-cli: warning: 2 3: \"3\" was not read\n");
    EXPECT_EQ(ReadFile("w.txt"), "0\n100\n-56\n0\n1\n");
    const CliResult check = RunCli({"build", "--check"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
}

}  // namespace

namespace {

TEST_F(Build, EmptyTablesCompileBesideOthers) {
    std::string toml;
    for (const char* file : {"e.c", "e.h"})
        toml += "[outputs.\"" + std::string(file) + "\"]\n[[outputs.\"" + file +
                "\".tables]]\nname = \"none\"\nvalues = \"0\"\n[[outputs.\"" + file +
                "\".tables]]\nname = \"two\"\nvalues = \"2\"\n";
    for (const char* file : {"r.c", "r.h"})
        toml += "[outputs.\"" + std::string(file) + "\"]\ninterleave = \"rec\"\n[[outputs.\"" + file +
                "\".tables]]\nname = \"p\"\nvalues = \"0\"\n[[outputs.\"" + file +
                "\".tables]]\nname = \"q\"\nvalues = \"0\"\n";
    Save("kestravo.toml", toml);
    const CliResult r = RunCli({"build"});
    ASSERT_EQ(r.status, 0) << r.err;
    Save("main.c",
         "#include \"e.h\"\n#include \"r.h\"\n"
         "int main(void) { return two[1] + none_LENGTH + rec_LENGTH + (int)sizeof(struct rec) - 5; }\n");
    EXPECT_TRUE(Shell("gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c e.c r.c -o t && ./t"))
        << ReadFile("e.c") << ReadFile("e.h") << ReadFile("r.c") << ReadFile("r.h");
}

// An output's section and alignment reach every table of it, and 32-bit
// tables link beside 8-bit ones.
TEST_F(Build, AnOutputsSectionAndAlignmentReachEveryTable) {
    Save("kestravo.toml", OneOutput("align = 256\nsection = \"RODATA\"\n",
                                    {"name = \"big\"\nvalues = \"3\"\nformula = \"%x*100000-1\"\ntype = \"s32\"\n",
                                     "name = \"small\"\nvalues = \"2\"\nformula = \"%x+1\"\ntype = \"u8\"\n"}));
    const CliResult r = RunCli({"build"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string made = ReadFile("t.s");
    EXPECT_EQ(made,
              "; made by kestravo-cli build kestravo.toml\n"
              "\t.pushseg\n\t.segment\t\"RODATA\"\n\t.export\tbig\n\t.export\tbig_LENGTH:abs\n"
              "big_LENGTH = 3\n\t.align\t256\nbig:\n"
              "\t.assert\t(big & 255) = 0, lderror, \"big is not aligned to 256 bytes: its segment needs align = 256 "
              "in the linker configuration\"\n"
              "\t.dword\t4294967295,99999,199999\n\t.popseg\n"
              "\t.pushseg\n\t.segment\t\"RODATA\"\n\t.export\tsmall\n\t.export\tsmall_LENGTH:abs\n"
              "small_LENGTH = 2\n\t.align\t256\nsmall:\n"
              "\t.assert\t(small & 255) = 0, lderror, \"small is not aligned to 256 bytes: its segment needs align = 256 "
              "in the linker configuration\"\n"
              "\t.byte\t1,2\n\t.popseg\n");
    EXPECT_TRUE(Shell("ca65 t.s -o t.o")) << made;
}

}  // namespace
