// Each form's table names, as its real assemblers read them where a table
// is defined and where an includer refers to it: a name the form takes
// assembles to the right bytes and references with every one of them, and
// a word the form keeps out is refused or misread by at least one.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "candidate_names.h"
#include "forms/output.h"
#include "output_fixture.h"
#include "toolchains.h"

namespace {

using kestravo::ElementType;
using kestravo::SineTable;
using namespace kestravo::output;
using namespace kestravo::testing;

// The names a reserved-word entry stands for: "xmm{0-31}" is 32 names, and
// "__*__" one name of its kind.
std::vector<std::string> Expanded(std::string_view word) {
    if (const std::size_t star = word.find('*'); star != std::string_view::npos)
        return {std::string(word.substr(0, star)) + "FILE" + std::string(word.substr(star + 1))};
    const std::size_t open = word.find('{');
    if (open == std::string_view::npos) return {std::string(word)};
    const std::size_t dash = word.find('-', open), close = word.find('}', open);
    const int lo = std::stoi(std::string(word.substr(open + 1, dash - open - 1)));
    const int hi = std::stoi(std::string(word.substr(dash + 1, close - dash - 1)));
    std::vector<std::string> names;
    for (int n = lo; n <= hi; ++n)
        names.push_back(std::string(word.substr(0, open)) + std::to_string(n) + std::string(word.substr(close + 1)));
    return names;
}

// A reader of a form: the includer around the table's file t.s, which
// refers to the table eight ways, and the command that reads it; where the
// command leaves t.bin, its bytes.
struct Reader {
    const char* format;
    const char* tool;
    const char* section;   // the --section the includer wants
    const char* includer;  // "NAME" stands for the table's name
    const char* command;
    unsigned address;  // the table's, where t.bin is checked; ~0u: not checked
};

// As users write them, without a blank after each comma and with one; in
// lines that a long name keeps within dasm's.
#define TIGHT_REFERENCES(word)                                                                           \
    "\t" word "\tNAME,NAME_LENGTH\n\t" word "\tNAME+1,1+NAME\n\t" word "\t(NAME),NAME_LENGTH*2\n\t" word \
    "\tNAME_LENGTH,NAME\n"
#define REFERENCES(word)                                                                                    \
    TIGHT_REFERENCES(word)                                                                                  \
    "\t" word "\tNAME, NAME_LENGTH\n\t" word "\tNAME+1, 1+NAME\n\t" word "\t(NAME), NAME_LENGTH*2\n\t" word \
    "\tNAME_LENGTH, NAME\n"
#define GAS_READER(target, word)                                                                      \
    {                                                                                                 \
        "gas", target "as", "", "\t.include\t\"t.s\"\n" REFERENCES(word),                             \
            target "as --fatal-warnings m.s -o t.o && " target "nm t.o | grep -q ' [A-Z] NAME$'", ~0u \
    }

const Reader kReaders[] = {
    {"motorola", "m68k-linux-gnu-as", "none",
     "cnop\tmacro\n\talign\t\\2\n\tendm\n\tinclude\tt.s\n" TIGHT_REFERENCES("dc.l"),
     "m68k-linux-gnu-as -M --fatal-warnings m.s -o t.o && m68k-linux-gnu-nm t.o | grep -q ' [A-Z] NAME$'", ~0u},
    {"gas-mri", "m68k-linux-gnu-as", "", "\tinclude\tt.s\n\tsection\t.text\n" TIGHT_REFERENCES("dc.l"),
     "m68k-linux-gnu-as -M --fatal-warnings m.s -o t.o && m68k-linux-gnu-nm t.o | grep -q ' [A-Z] NAME$'", ~0u},
    GAS_READER("", ".long"),
    GAS_READER("arm-linux-gnueabihf-", ".long"),
    GAS_READER("m68k-linux-gnu-", ".long"),
    {"ca65", "ca65", "none", "\t.include \"t.s\"\n" REFERENCES(".word"), "ca65 m.s -o t.o && ld65 -t none t.o -o t.bin",
     0x1000},
    {"64tass", "64tass", "", "\t* = 0\n\t.include \"t.s\"\n" REFERENCES(".word"),
     "64tass -q -b -Wall -Werror m.s -o t.bin", 0},
    {"acme", "acme", "", "\t* = 0\n\t!source \"t.s\"\n" REFERENCES("!word"), "acme -f plain -o t.bin m.s", 0},
    {"dasm", "dasm", "", "\tprocessor 6502\n\torg 0\n\tinclude \"t.s\"\n" REFERENCES("dc.w"), "dasm m.s -ot.bin -f3",
     0},
    {"xa", "xa", "", "#include \"t.s\"\n" REFERENCES(".word"), "xa -o t.bin m.s", 0x1000},
    {"z80", "z80asm", "", "\tinclude \"t.s\"\n" REFERENCES("defw"), "z80asm m.s -o t.bin", 0},
    {"z80", "pasmo", "", "\tinclude \"t.s\"\n" REFERENCES("defw"), "pasmo m.s t.bin", 0},
    {"nasm", "nasm", "none", "%include \"t.s\"\n" REFERENCES("dw"), "nasm -f bin -w+all -Werror m.s -o t.bin", 0},
    // The object formats, whose directives differ.
    {"nasm", "nasm", "", "%include \"t.s\"\n" REFERENCES("dq"), "nasm -f elf64 -w+all -Werror m.s -o t.o", ~0u},
    {"nasm", "nasm", "", "%include \"t.s\"\n" REFERENCES("dq"), "nasm -f win64 -w+all -Werror m.s -o t.o", ~0u},
    {"nasm", "nasm", "", "%include \"t.s\"\n" REFERENCES("dq"), "nasm -f macho64 -w+all -Werror m.s -o t.o", ~0u},
};

std::string Substituted(std::string text, const std::string& name) {
    for (std::size_t at = 0; (at = text.find("NAME", at)) != std::string::npos; at += name.size())
        text.replace(at, 4, name);
    return text;
}

// What REFERENCES assembles to, for a table at `address`.
std::string References(unsigned address) {
    std::string bytes;
    for (int twice = 0; twice < 2; ++twice)
        for (unsigned v : {address, 2u, address + 1, address + 1, address, 4u, 2u, address}) {
            bytes += static_cast<char>(v & 0xFF);
            bytes += static_cast<char>(v >> 8);
        }
    return bytes;
}

TEST_F(Toolchains, NamesAreCheckedAsTheAssemblersReadThem) {
    std::set<std::string> candidates = CandidateNames();
    for (const FormatInfo& f : Formats())
        if (f.kind == Kind::Assembler)
            for (const ReservedWords& list : f.dialect.names.reserved)
                for (std::string_view word : list.words)
                    for (const std::string& name : Expanded(word)) candidates.insert(name);
    candidates.insert(std::string(200, 'w'));
    candidates.erase("");
    const std::vector<std::string> names(candidates.begin(), candidates.end());
    const SineTable table = FittedTable({-1, 299}, ElementType::S16);
    Options le;
    le.format = "le";
    const std::string bytes = Written(table, le);
    // Per form: the names some reader of it could not take.
    std::map<std::string, std::set<std::string>> failed;
    for (const Reader& r : kReaders) {
        ASSERT_TRUE(Installed(r.tool)) << r.tool;
        Options o;
        o.format = r.format;
        o.section = r.section;
        o.name = "zzzq";
        const std::string text = Written(table, o);
        std::vector<char> ok(names.size());
        OnThreads(names.size(), [&](std::size_t k) {
            const std::string check = r.address == ~0u ? "" : " && cmp -s t.bin want";
            std::string t = text;
            for (std::size_t at; (at = t.find("zzzq")) != std::string::npos;) t.replace(at, 4, names[k]);
            ok[k] = RunAlone(
                dir_, k,
                {{"t.s", t}, {"m.s", Substituted(r.includer, names[k])}, {"want", bytes + References(r.address)}},
                Substituted(r.command, names[k]) + check);
        });
        const FormatInfo& form = *FindFormat(r.format);
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (NameProblem(form, names[k]).empty()) {
                EXPECT_TRUE(ok[k]) << r.command << ": cannot take " << names[k] << ", which " << r.format << " accepts";
            }
            if (!ok[k]) failed[r.format].insert(names[k]);
        }
    }
    // The words each form keeps out for its readers' sake, not for its
    // syntax; KickAssembler is not in Debian, and its words follow its
    // manual.
    for (const FormatInfo& f : Formats()) {
        if (f.kind != Kind::Assembler || f.name == "kickass") continue;
        Options o;
        o.format = f.name;
        for (const std::string& name : names) {
            const std::string problem = NameProblem(f, name);
            if (problem.empty() || problem.starts_with("a name of ")) continue;
            EXPECT_TRUE(failed[std::string(f.name)].contains(name))
                << f.name << " refuses " << name << " (" << problem << "), which its assemblers take";
        }
    }
}

// 64tass reads a name that begins with "_" as a label local to the last
// global one: the includer's own labels hide it.
TEST_F(Toolchains, SixtyFourTassHidesANameThatBeginsWithAnUnderscore) {
    Options o;
    o.format = "64tass";
    o.name = "tab";
    const std::string text = Written(FittedTable({1, 2}, ElementType::S16), o);
    std::string local = text;
    for (std::size_t at = 0; (at = local.find("tab", at)) != std::string::npos; at += 4) local.replace(at, 3, "_tab");
    Save("t.s", local);
    Save("m.s", "\t* = 0\n\t.include \"t.s\"\nstart\n\t.word\t_tab\n");
    EXPECT_FALSE(Run("64tass -q -b m.s -o t.bin"));
    o.name = "_tab";
    EXPECT_THROW(Check(o, ElementType::S16), OptionError);
}

}  // namespace
