// The C forms compiled and linked by the real compilers: gcc and clang, as
// C and as C++, and cc65, whose int has 16 bits. Their names are those the
// compilers and the standard library's headers leave free, found by asking
// them; their sections and alignments land where the options say.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "candidate_names.h"
#include "cli_runner.h"
#include "forms/output.h"
#include "output_fixture.h"
#include "toolchains.h"

namespace {

using kestravo::ElementType;
using kestravo::NameOf;
using kestravo::SineTable;
using namespace kestravo::output;
using namespace kestravo::testing;

TEST_F(Toolchains, TwoGeneratedCTablesLinkIntoOneProgram) {
    ASSERT_TRUE(Installed("gcc"));
    struct Table {
        std::vector<std::string> args;
        const char* name;
    } tables[] = {
        {{"formula", "--values", "5", "--formula", "%x*100-150", "--name", "ramp"}, "ramp"},
        {{"formula", "--values", "3", "--formula", "%x*200", "--type", "u8", "--radix", "hex", "--name", "bytes"},
         "bytes"},
    };
    for (const Table& t : tables) {
        for (const char* ext : {".c", ".h"}) {
            auto args = t.args;
            args.insert(args.end(), {"-o", dir_ + "/" + t.name + ext});
            auto r = RunCli(args);
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    Save("main.c",
         "#include <stdio.h>\n#include \"ramp.h\"\n#include \"bytes.h\"\n"
         "int main(void) {\n"
         "    int i;\n"
         "    for (i = 0; i < ramp_LENGTH; ++i) printf(\"%d \", ramp[i]);\n"
         "    for (i = 0; i < (int)(sizeof bytes / sizeof bytes[0]); ++i) printf(\"%u \", bytes[i]);\n"
         "    printf(\"%d\\n\", bytes_LENGTH);\n"
         "    return 0;\n"
         "}\n");
    ASSERT_TRUE(Run("gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c ramp.c bytes.c -o both && ./both >out"));
    EXPECT_EQ(Read("out"), "-150 -50 50 150 250 0 200 144 3\n");
}

// The definition compiled as C++ and linked with a C main through the header;
// strict compilers; cc65, whose int has 16 bits; and an empty table, which
// generic code still reads.
TEST_F(Toolchains, CFormsLinkAsCAndCxxAndSuitEveryCompiler) {
    for (const char* tool : {"gcc", "g++", "clang", "cl65"}) ASSERT_TRUE(Installed(tool)) << tool;
    const char* const main_c =
        "#include <stdio.h>\n#include \"t.h\"\nint main(void) {\n    long s = 0;\n    int i;\n"
        "    for (i = 0; i < sine_table_LENGTH; ++i) s += sine_table[i];\n"
        "    printf(\"%ld %d\\n\", s, sine_table_LENGTH);\n    return 0;\n}\n";
    Save("main.c", main_c);
    for (ElementType type : {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16, ElementType::S32,
                             ElementType::U32}) {
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            for (const SineTable& table : {FittedTable({1}, type), SineTable{}}) {
                SCOPED_TRACE(std::string(NameOf(type)) + (radix == Radix::Hex ? " hex" : " dec") + " " +
                             std::to_string(table.count()) + " values");
                SineTable typed = table.empty() ? table : FittedTable(BytesOf(type) == 4 ? WideSamples() : MixedSamples(), type);
                typed.fit.type = type;
                Options o;
                o.radix = radix;
                o.format = "c";
                Save("t.c", Written(typed, o));
                o.format = "h";
                Save("t.h", Written(typed, o));
                long sum = 0;
                for (std::size_t i = 0; i < static_cast<std::size_t>(typed.count()); ++i)
                    sum += static_cast<long>(kestravo::ValueAt(typed, i));
                const std::string expected = std::to_string(sum) + " " + std::to_string(typed.count()) + "\n";
                ASSERT_TRUE(Run("g++ -x c++ -std=c++17 -pedantic -Wall -Wextra -Werror -c t.c -o t.o && "
                                "gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c t.o -o t && ./t >out"))
                    << Read("t.c");
                EXPECT_EQ(Read("out"), expected);
                ASSERT_TRUE(Run("clang -std=c99 -pedantic -Wall -Wextra -Wmissing-variable-declarations -Werror "
                                "main.c t.c -o t && ./t >out"));
                EXPECT_EQ(Read("out"), expected);
                // No warning at all: cl65 says "Constant is long" and still succeeds.
                ASSERT_TRUE(Run("cl65 -c t.c -o t.o 2>&1 | tee log && cl65 -c main.c -o main.o 2>&1 | tee -a log && "
                                "test ! -s log"));
            }
        }
    }
}

TEST_F(Toolchains, CFormsCompileWhateverTheirCommandHolds) {
    ASSERT_TRUE(Installed("gcc"));
    for (ElementType type : kAllTypes) {
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            const SineTable table = FittedTable(MixedSamples(), type);
            Options o;
            o.radix = radix;
            o.command = kHostileCommand;
            o.format = "c";
            Save("t.c", Written(table, o));
            o.format = "h";
            Save("t.h", Written(table, o));
            Save("main.c", "#include <stdio.h>\n#include \"t.h\"\n#include \"t.h\"\nint main(void) {\n"
                           "    int i;\n    for (i = 0; i < sine_table_LENGTH; ++i) printf(\"%ld\\n\", (long)sine_table[i]);\n"
                           "    return 0;\n}\n");
            SCOPED_TRACE(std::string(NameOf(type)) + (radix == Radix::Hex ? " hex" : " dec"));
            ASSERT_TRUE(Run("gcc -std=c99 -pedantic -Wall -Wextra -Werror -Wtrigraphs main.c t.c -o t && ./t >out"))
                << Read("t.c");
            Options text;
            text.format = "text";
            EXPECT_EQ(Read("out"), Written(table, text));
        }
    }
}


// The C standard's headers; those a C++ compiler reads too; cc65's, which
// has no floating point.
constexpr const char* kCHeaders[] = {
    "assert.h", "complex.h", "ctype.h",  "errno.h",  "fenv.h",   "float.h",    "inttypes.h",    "iso646.h",
    "limits.h", "locale.h",  "math.h",   "setjmp.h", "signal.h", "stdalign.h", "stdarg.h",      "stdatomic.h",
    "stdbool.h", "stddef.h", "stdint.h", "stdio.h",  "stdlib.h", "stdnoreturn.h", "string.h",   "tgmath.h",
    "threads.h", "time.h",   "uchar.h",  "wchar.h",  "wctype.h",
};
constexpr const char* kCxxHeaders[] = {"assert.h", "ctype.h",  "errno.h",  "fenv.h",   "float.h",  "inttypes.h",
                                       "limits.h", "locale.h", "math.h",   "setjmp.h", "signal.h", "stdarg.h",
                                       "stddef.h", "stdint.h", "stdio.h",  "stdlib.h", "string.h", "time.h",
                                       "uchar.h",  "wchar.h",  "wctype.h"};
constexpr const char* kCc65Headers[] = {"assert.h", "ctype.h",  "errno.h",  "inttypes.h", "iso646.h",  "limits.h",
                                        "locale.h", "setjmp.h", "signal.h", "stdarg.h",   "stdbool.h", "stddef.h",
                                        "stdint.h", "stdio.h",  "stdlib.h", "string.h",   "time.h"};

template <std::size_t N>
std::string Includes(const char* const (&headers)[N]) {
    std::string text;
    for (const char* h : headers) text += "#include <" + std::string(h) + ">\n";
    return text;
}

bool IsName(const std::string& word) {
    return !word.empty() && std::isalpha(static_cast<unsigned char>(word[0])) &&
           std::all_of(word.begin(), word.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0, to; from < text.size(); from = to + 1) {
        to = std::min(text.find('\n', from), text.size());
        lines.push_back(text.substr(from, to - from));
    }
    return lines;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of `text`: letters, digits and "_", not beginning with a digit.
std::vector<std::string> WordsOf(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t k = 0; k < text.size();) {
        if (!IsWordChar(text[k])) {
            ++k;
            continue;
        }
        const std::size_t from = k;
        while (k < text.size() && IsWordChar(text[k])) ++k;
        if (!std::isdigit(static_cast<unsigned char>(text[from]))) words.push_back(text.substr(from, k - from));
    }
    return words;
}

// The macros a "#define NAME ..." listing names, but those beginning with "_".
std::set<std::string> DefinedNames(const std::string& listing) {
    std::set<std::string> names;
    for (const std::string& line : LinesOf(listing)) {
        const std::vector<std::string> words = WordsOf(line);
        const std::size_t hash = line.find_first_not_of(" \t");
        if (hash != std::string::npos && line[hash] == '#' && words.size() >= 2 && words[0] == "define" &&
            IsName(words[1]))
            names.insert(words[1]);
    }
    return names;
}

void ExpectRefusedByC(const std::set<std::string>& names, const std::string& what) {
    for (const std::string& name : names)
        for (const char* form : {"c", "h"})
            EXPECT_NE(NameProblem(*FindFormat(form), name), "") << form << " takes " << name << ", " << what;
}

// What the compilers predefine without a leading "_", for the targets they
// build for by default and for those clang knows.
TEST_F(Toolchains, CNamesAreNoMacroTheCompilersPredefine) {
    std::set<std::string> predefined;
    for (const char* compiler : {"gcc", "gcc -m32", "g++ -x c++", "clang", "clang -m32"})
        for (const std::string& name : DefinedNames(Said(std::string(compiler) + " -dM -E - </dev/null")))
            predefined.insert(name);
    for (const char* target : {"m68k-linux-gnu", "mips-linux-gnu", "mipsel-linux-gnu", "sparc-linux-gnu", "avr",
                               "msp430-none-elf", "x86_64-pc-windows-gnu", "i686-pc-windows-gnu",
                               "x86_64-pc-solaris2.11", "aarch64-linux-gnu", "riscv64-linux-gnu"})
        for (const std::string& name :
             DefinedNames(Said("clang --target=" + std::string(target) + " -dM -E -x c - </dev/null")))
            predefined.insert(name);
    ASSERT_TRUE(predefined.contains("linux") && predefined.contains("i386") && predefined.contains("mc68000"));
    ExpectRefusedByC(predefined, "which a compiler predefines");
}

// What the standard's headers declare (clang's syntax tree of them: the
// functions, objects, types and enumeration constants at file scope, also
// in C++'s extern "C") and define (the macros beyond those the compiler
// predefines), in strict C23 and in the compilers' default modes, which
// add POSIX's and GNU's, as C and as C++.
TEST_F(Toolchains, CNamesAreNoneTheStandardLibraryDeclaresOrDefines) {
    Save("all.c", Includes(kCHeaders));
    Save("all.cc", Includes(kCxxHeaders));
    struct Mode {
        std::string clang, gcc, file;
    } modes[] = {{"clang -std=c2x", "gcc -std=c2x", "all.c"},
                 {"clang -std=gnu2x", "gcc -std=gnu2x", "all.c"},
                 {"clang++ -std=gnu++17", "g++ -std=gnu++17", "all.cc"}};
    std::set<std::string> declared, defined;
    // "| |-FunctionDecl 0x... <...> line:12:5 sin 'double (double)'": a
    // declaration two levels in, its name the last word before its type.
    for (const Mode& m : modes) {
        std::vector<std::string> outer;  // the kinds around the declaration
        for (const std::string& line : LinesOf(Said(m.clang + " -fsyntax-only -Xclang -ast-dump " + m.file))) {
            std::size_t depth = 0;
            while (line.compare(2 * depth, 2, "| ") == 0 || line.compare(2 * depth, 2, "  ") == 0) ++depth;
            if (line.compare(2 * depth, 2, "|-") != 0 && line.compare(2 * depth, 2, "`-") != 0) continue;
            const std::size_t kind_at = 2 * depth + 2;
            const std::string what = line.substr(kind_at, line.find(' ', kind_at) - kind_at);
            outer.resize(depth);
            // At file scope: within nothing but C++'s extern "C".
            const bool file_scope = std::all_of(outer.begin(), outer.end(),
                                                [](const std::string& k) { return k == "LinkageSpecDecl"; });
            const bool in_enum = !outer.empty() && outer.back() == "EnumDecl" &&
                                 std::all_of(outer.begin(), outer.end() - 1,
                                             [](const std::string& k) { return k == "LinkageSpecDecl"; });
            outer.push_back(what);
            const bool wanted = (file_scope && (what == "FunctionDecl" || what == "VarDecl" || what == "TypedefDecl")) ||
                                (in_enum && what == "EnumConstantDecl");
            const std::size_t quote = line.find('\'');
            if (!wanted || quote == std::string::npos) continue;
            const std::size_t end = line.find_last_not_of(' ', quote - 1) + 1;
            const std::size_t begin = line.rfind(' ', end - 1) + 1;
            if (const std::string name = line.substr(begin, end - begin); IsName(name)) declared.insert(name);
        }
        std::set<std::string> macros = DefinedNames(Said(m.gcc + " -dM -E " + m.file));
        for (const std::string& name : DefinedNames(Said(m.gcc + " -dM -E -x " +
                                                         (m.file == "all.c" ? "c" : "c++") + " /dev/null")))
            macros.erase(name);
        defined.insert(macros.begin(), macros.end());
    }
    for (const char* name : {"sin", "printf", "size_t", "memory_order_relaxed", "random", "timezone", "brk"})
        EXPECT_TRUE(declared.contains(name)) << name;
    ExpectRefusedByC(declared, "which the standard library declares");
    for (const char* name : {"EOF", "INT16_MAX", "M_PI"}) EXPECT_TRUE(defined.contains(name)) << name;
    ExpectRefusedByC(defined, "a macro of the standard library");
}

// The further functions gcc has built in: declared as a table, each draws
// its warning.
TEST_F(Toolchains, CNamesAreNoFunctionGccHasBuiltIn) {
    std::vector<std::string> builtins;
    for (const std::string& line : LinesOf(Said("strings \"$(gcc -print-prog-name=cc1)\"")))
        if (line.starts_with("__builtin_") && IsName(line.substr(10))) builtins.push_back(line.substr(10));
    std::sort(builtins.begin(), builtins.end());
    builtins.erase(std::unique(builtins.begin(), builtins.end()), builtins.end());
    ASSERT_GT(builtins.size(), 100u);
    std::string probe = "#include <stdint.h>\n";
    const std::size_t first = 2;
    for (const std::string& b : builtins) probe += "extern const int16_t " + b + "[3];\n";
    Save("probe.c", probe);
    std::set<std::string> warned;
    // "probe.c:12:22: warning: built-in function 'sincos' declared as ..."
    for (const std::string& line : LinesOf(Said("gcc -std=gnu17 -c probe.c -o probe.o"))) {
        if (!line.starts_with("probe.c:") || line.find(": warning: built-in function") == std::string::npos) continue;
        const std::size_t at = std::stoul(line.substr(8));
        if (at >= first && at - first < builtins.size()) warned.insert(builtins[at - first]);
    }
    ASSERT_TRUE(warned.contains("sincos") && warned.contains("index") && warned.contains("j0"));
    ExpectRefusedByC(warned, "which gcc has built in");
}

// cc65's own words and what its standard headers declare: a table named so
// fails where cc65 compiles it beside them. The candidates are the words
// cc65 and its headers hold.
TEST_F(Toolchains, CNamesAreNoneCc65Keeps) {
    std::set<std::string> candidates;
    Save("std.c", Includes(kCc65Headers));
    for (std::string word :
         WordsOf(Said("strings \"$(command -v cc65)\"; cc65 -E std.c -o std.i && cat std.i /usr/share/cc65/include/*.h"))) {
        word.erase(0, word.find_first_not_of('_'));
        word.erase(word.find_last_not_of('_') + 1);
        if (IsName(word) && word.size() <= 16) candidates.insert(word);
    }
    const std::vector<std::string> names(candidates.begin(), candidates.end());
    const SineTable table = FittedTable({1, 2}, ElementType::S16);
    std::vector<char> failed(names.size());
    OnThreads(names.size(), [&](std::size_t k) {
        Options o;
        o.format = "h";
        o.name = "zzzq";
        std::string header = Written(table, o);
        for (std::size_t at; (at = header.find("zzzq")) != std::string::npos;) header.replace(at, 4, names[k]);
        const std::string main = Includes(kCc65Headers) + "#include \"t.h\"\nint kestravo_probe(void) { return " +
                                 names[k] + "[0] + " + names[k] + "_LENGTH; }\n";
        failed[k] = !RunAlone(dir_, k, {{"t.h", header}, {"m.c", main}}, "cc65 -O m.c -o m.s");
    });
    std::set<std::string> kept;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (failed[k]) kept.insert(names[k]);
    ASSERT_TRUE(kept.contains("fastcall") && kept.contains("near") && kept.contains("itoa"))
        << names.size() << " candidates";
    ExpectRefusedByC(kept, "which cc65 keeps");
}

// Every candidate the C forms take, each a table of its own, compiled
// together beside every standard header and referred to, by gcc and clang
// as C, by g++ as C++ and by cc65; and linked.
TEST_F(Toolchains, CNamesTheFormsTakeCompileBesideEveryHeader) {
    std::set<std::string> candidates = CandidateNames();
    for (const char* ordinary : {"isfoo", "tolerance", "strength", "memo", "wcsx", "sin_table", "lin", "unix_time"})
        candidates.insert(ordinary);
    const FormatInfo& h = *FindFormat("h");
    std::vector<std::string> taken;
    // One program holds them all: none named as another's length.
    for (const std::string& name : candidates)
        if (NameProblem(h, name).empty() && !name.ends_with("_LENGTH")) taken.push_back(name);
    ASSERT_GT(taken.size(), 300u);
    const SineTable table = FittedTable({1, 5}, ElementType::S16);
    std::string definitions, headers, refer = "long kestravo_refer(void) {\n    long kestravo_sum = 0;\n";
    for (const std::string& name : taken) {
        Options o;
        o.format = "c";
        o.name = name;
        definitions += Written(table, o);
        o.format = "h";
        Save("t_" + name + ".h", Written(table, o));
        headers += "#include \"t_" + name + ".h\"\n";
        refer += "    kestravo_sum += " + name + "[1] + " + name + "_LENGTH;\n";
    }
    refer += "    return kestravo_sum;\n}\n";
    Save("tables.c", definitions);
    // Each table's second value and its length.
    const std::string sum = std::to_string(7 * taken.size());
    Save("main.c", Includes(kCHeaders) + headers + refer + "int main(void) { return kestravo_refer() != " + sum + "; }\n");
    Save("main.cc", Includes(kCxxHeaders) + headers + refer + "int main() { return kestravo_refer() != " + sum + "; }\n");
    Save("cc65.c", Includes(kCc65Headers) + headers + refer);
    const std::string strict = " -Wall -Wextra -Werror ";
    EXPECT_TRUE(Run("gcc -std=c17" + strict + "main.c tables.c -o t && ./t"));
    EXPECT_TRUE(Run("gcc -std=gnu17" + strict + "main.c tables.c -o t && ./t"));
    EXPECT_TRUE(Run("clang -std=c17" + strict + "main.c tables.c -o t && ./t"));
    EXPECT_TRUE(Run("g++ -std=c++17" + strict + "main.cc -x c++ tables.c -o t && ./t"));
    EXPECT_TRUE(Run("cc65 -O cc65.c -o cc65.s && cc65 -O tables.c -o tables.s"));
}

// --section and --align: the attributes gcc and clang read, as C and C++,
// place and align the table, after an odd-sized table of the same section;
// the header says so too; cc65 is given the segment, and stops for an
// alignment; any other compiler stops.
TEST_F(Toolchains, CTablesArePlacedWhereTheOptionsSay) {
    const SineTable bytes = FittedTable({7, 8, 9}, ElementType::U8);
    const SineTable words = FittedTable({1, -2}, ElementType::S16);
    auto forms = [&](const std::string& section, std::optional<int> align) {
        for (const char* format : {"c", "h"}) {
            Options o;
            o.format = format;
            o.section = section;
            o.name = "bytes";
            const std::string first = Written(bytes, o);
            o.name = "words";
            if (align) o.align = *align;
            Save(std::string("words.") + format, Written(words, o));
            Save(std::string("bytes.") + format, first);
        }
    };
    Save("main.c", "#include <stdint.h>\n#include <stdio.h>\n#include \"bytes.h\"\n#include \"words.h\"\n"
                   "int main(void) { printf(\"%d %d %d\\n\", (int)((uintptr_t)words % 4096), words[1], bytes[2]); "
                   "return 0; }\n");
    for (const char* section : {".mytab", "tables", ".rodata.tables"}) {
        for (int align : {256, 4096}) {
            SCOPED_TRACE(std::string(section) + " " + std::to_string(align));
            forms(section, align);
            for (const std::string compile : {"gcc -std=c99 -pedantic", "clang -std=c99 -pedantic", "g++ -x c++"}) {
                ASSERT_TRUE(Run(compile + " -Wall -Wextra -Werror -c words.c -o words.o && " + compile +
                                " -Wall -Wextra -Werror -c bytes.c -o bytes.o && readelf -SW words.o >sections"));
                const std::string sections = Read("sections");
                EXPECT_NE(sections.find("] " + std::string(section) + " "), std::string::npos) << sections;
                ASSERT_TRUE(Run("gcc -Wall -Werror main.c words.o bytes.o -o t && ./t >out"));
                const std::string out = Read("out");
                EXPECT_EQ(std::stoi(out) % align, 0) << out;
                EXPECT_EQ(out.substr(out.find(' ')), " -2 9\n");
            }
        }
    }
    // cc65: the segment, named as ld65 names them; no alignment.
    // What follows the table is the includer's again.
    forms("TABLES", std::nullopt);
    Save("after.c", "#include \"words.c\"\nconst int after[1] = {7};\n");
    ASSERT_TRUE(Run("cc65 -O after.c -o after.s"));
    const std::string assembled = Read("after.s");
    const std::size_t words_at = assembled.find("_words:");
    EXPECT_LT(assembled.find(".segment\t\"TABLES\""), words_at) << assembled;
    EXPECT_LT(assembled.find(".segment\t\"RODATA\"", words_at), assembled.find("_after:")) << assembled;
    forms("TABLES", 256);
    EXPECT_NE(Said("cc65 -O words.c -o words.s").find("--align 256: cc65 cannot align a table"), std::string::npos);
    forms(".mytab", std::nullopt);
    EXPECT_NE(Said("cc65 -O words.c -o words.s").find("cc65 names a segment with letters, digits and _ only"),
              std::string::npos);
    // A compiler that is neither.
    forms("tables", 256);
    EXPECT_NE(Said("gcc -U__GNUC__ -c words.c -o words.o")
                  .find("--section tables --align 256: only gcc, clang and cc65 are told where the table goes"),
              std::string::npos);
}

// -o x.c++ and x.h++, as gcc reads those names: the C source and its header.
TEST_F(Toolchains, CxxFileNamesChooseTheCForms) {
    for (const char* file : {"t.c++", "t.h++"}) {
        const CliResult r = RunCli({"formula", "--values", "3", "--formula", "%x*100-100", "-o", dir_ + "/" + file});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    Save("main.c++", "#include <cstdio>\n#include \"t.h++\"\n"
                     "int main() { std::printf(\"%d %d\\n\", sine_table[0], sine_table_LENGTH); }\n");
    ASSERT_TRUE(Run("g++ -Wall -Wextra -Werror main.c++ t.c++ -o t && ./t >out"));
    EXPECT_EQ(Read("out"), "-100 3\n");
}

}  // namespace
