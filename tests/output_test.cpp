#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "computed_table.h"
#include "text_lines.h"
#include "output_fixture.h"
#include "table/errors.h"
#include "forms/output.h"
#include "forms/shell_command.h"

namespace {

using kestravo::ElementType;
using kestravo::Overflow;
using kestravo::SineTable;
using namespace kestravo::output;
using namespace kestravo::testing;

Options With(std::string format, std::optional<Radix> radix = std::nullopt, Split split = Split::None) {
    Options o;
    o.format = std::move(format);
    o.radix = radix;
    o.split = split;
    return o;
}

// Every name and alias finds its own row, once; what a row holds fits its kind.
TEST(OutputFormats, EveryRowIsFoundByItsNamesAndFitsItsKind) {
    std::set<std::string_view> names;
    for (const FormatInfo& f : Formats()) {
        std::vector<std::string_view> own = {f.name};
        own.insert(own.end(), f.aliases.begin(), f.aliases.end());
        for (std::string_view name : own) {
            EXPECT_EQ(FindFormat(name), &f) << name;
            EXPECT_TRUE(names.insert(name).second) << name << " names two forms";
        }
        EXPECT_EQ(!f.dialect.byte.empty() && !f.dialect.word.empty(), f.kind == Kind::Assembler) << f.name;
        EXPECT_EQ(f.per_line > 0, f.kind == Kind::C || f.kind == Kind::Assembler) << f.name;
        EXPECT_LE(f.per_line, kMaxPerLine) << f.name;
        for (std::string_view e : f.extensions) EXPECT_EQ(FormatForPath(std::string("t").append(e)), f.name) << e;
    }
    struct Case {
        const char* name;
        const char* found;  // nullptr: unknown
    } cases[] = {{"be16", "be"}, {"le16", "le"}, {"asm", "motorola"}, {"BE", nullptr}, {"", nullptr}, {"png", nullptr}};
    for (const Case& c : cases) {
        const FormatInfo* f = FindFormat(c.name);
        if (!c.found) {
            EXPECT_EQ(f, nullptr) << c.name;
        } else {
            ASSERT_NE(f, nullptr) << c.name;
            EXPECT_EQ(f->name, c.found);
        }
    }
    EXPECT_TRUE(FindFormat("be")->binary());
    EXPECT_EQ(FindFormat("be")->byte_order, std::endian::big);
    EXPECT_EQ(FindFormat("le")->byte_order, std::endian::little);
}

TEST(OutputFormats, AFilesNameChoosesItsForm) {
    struct Case {
        const char* path;
        const char* format;  // nullptr: an assembler source, refused
    } cases[] = {
        {"t.c", "c"},       {"t.cpp", "c"},     {"T.CC", "c"},      {"t.cxx", "c"},    {"t.h", "h"},
        {"t.hpp", "h"},     {"t.hh", "h"},      {"t.HXX", "h"},     {"t.txt", "text"}, {"t.bin", "be"},
        {"t.c++", "c"},     {"T.H++", "h"},     {"t.c+", "be"},
        {"t", "be"},        {"v1.d/t", "be"},   {".c/t", "be"},     {"t.s", nullptr},  {"d.v2/t.ASM", nullptr},
        {"t.inc", nullptr}, {"t.a65", nullptr}, {"t.z80", nullptr},
    };
    for (const Case& c : cases) {
        if (c.format) {
            EXPECT_EQ(FormatForPath(c.path), c.format) << c.path;
        } else {
            EXPECT_THROW(FormatForPath(c.path), OptionError) << c.path;
        }
    }
}

TEST(OutputFormats, NamesThatSuitCAndEveryAssembler) {
    for (const char* good : {"sine_table", "w", "Wave2", "w_lo_hi", "sin_", "tables", "data", "mov", "move"})
        EXPECT_TRUE(IsValidName(good)) << good;
    for (const char* bad : {"", "2wave", "_wave", "wave-table", "wave table", "wave.lo", "int", "const", "static",
                            "w\xC3\xA4ve", "@local", "$wave",
                            // what some assembler reads as a register, an instruction or a directive
                            "a", "X", "lda", "Nop", "hl", "djnz", "d0", "sp", "eax", "r15d", "byte", "dw", "org",
                            // what a C program reads otherwise
                            "sin", "linux", "index", "near", "EOF", "size_t",
                            // a keyword of Verilog, of SystemVerilog
                            "table", "module", "logic"})
        EXPECT_FALSE(IsValidName(bad)) << bad;
    std::size_t shortest = kMaxNameLength;
    for (const FormatInfo& f : Formats())
        if (f.named()) shortest = std::min(shortest, NameLimit(f));
    EXPECT_TRUE(IsValidName(std::string(shortest, 'w')));
    EXPECT_FALSE(IsValidName(std::string(shortest + 1, 'w')));
}

// Each form checks the name for the reader that meets it; binary forms use none.
TEST(OutputFormats, EachFormChecksTheNameForItsReader) {
    const std::string c_syntax =
        "a name of c begins with a letter, holds only letters, digits and \"_\" and has at most 52 characters";
    const std::string ca65_syntax =
        "a name of ca65 begins with a letter or \"_\", holds only letters, digits and \"_\" and has at most 255 "
        "characters";
    struct Case {
        const char* format;
        std::string name;
        std::string problem;  // "": taken
    } cases[] = {
        {"be", "9lives", ""},  {"le", "", ""}, {"mem", "_x", ""},
        {"c", "x", ""},        {"c", "lda", ""},        {"c", "Int", ""},  {"c", "class", "a C++ keyword"},
        {"c", "int", "a C keyword"},                    {"h", "INT16_MAX", "a macro of the C standard library"},
        {"h", "uint8_t", "a name the C standard library declares"},        {"c", "main", "the program's entry point"},
        {"c", "a__b", "reserved to the C implementation, holding \"__\""},
        {"c", "sin", "a name the C standard library declares"}, {"h", "printf", "a name the C standard library declares"},
        {"c", "EOF", "a macro of the C standard library"},      {"c", "linux", "a macro the compilers predefine"},
        {"c", "i386", "a macro the compilers predefine"},       {"c", "pow10", "a function gcc has built in"},
        {"c", "gettext", "a function gcc has built in"},        {"c", "strfmon", "a function gcc has built in"},
        // What glibc's headers declare in the compilers' default modes too.
        {"c", "sincos", "a name the C standard library declares"}, {"h", "random", "a name the C standard library declares"},
        {"c", "timezone", "a name the C standard library declares"}, {"c", "M_PI", "a macro of the C standard library"},
        {"c", "fastcall", "a keyword of cc65"},                 {"c", "near", "a keyword of cc65"},
        {"c", "itoa", "a name cc65's library declares"},        {"c", "isfoo", ""},  {"c", "strength", ""},
        {"c", "tolerance", ""},  {"c", "_tab", c_syntax},   {"c", std::string(52, 'w'), ""},
        {"c", std::string(53, 'w'), c_syntax},
        {"nasm", "XMM0", "a register of nasm"},          {"nasm", "mov", ""},   {"nasm", "r15d", "a register of nasm"},
        {"nasm", "r16", ""},   {"nasm", "xmm32", ""},   {"nasm", "xmm07", ""}, {"nasm", "wrt", "a keyword of nasm"},
        {"nasm", "section", "a directive or standard macro of nasm"},
        {"nasm", "Segment", "a directive or standard macro of nasm"},
        {"nasm", "istruc", "a directive or standard macro of nasm"},
        {"nasm", "__FILE__", "a directive or standard macro of nasm"},     {"nasm", "__x", ""}, {"nasm", "_tab", ""},
        {"gas", "eax", ""},    {"gas", "_tab", ""},     {"gas", std::string(255, 'w'), ""},
        {"ca65", "LDA", "an instruction of ca65"},       {"ca65", "rep", ""},   {"ca65", "_tab", ""},
        {"ca65", std::string(256, 'w'), ca65_syntax},    {"ca65", "1x", ca65_syntax},
        {"xa", "xba", "a 65816 instruction of xa"},     {"xa", "bbr", "an instruction xa reads without its bit number"},
        {"acme", "xba", ""},   {"acme", "not", "an operator of acme"},      {"acme", "NOT", "an operator of acme"},
        {"z80", "rept", "a directive of z80 (pasmo)"},  {"z80", "hl", "a register of z80"},
        {"motorola", "fp0", "a register of motorola (68k)"},                    {"motorola", "move", ""},
        {"gas-mri", "d7", "a register of motorola (68k)"},
        {"kickass", "PI", "a constant of kickass"},     {"64tass", "lda", ""}, {"64tass", "Sin", "a built-in of 64tass"},
        {"64tass", "x", "a built-in of 64tass"},        {"64tass", "d", "a register 64tass reads after a comma"},
        {"dasm", "org", ""},   {"dasm", "X_pos", "an index register dasm reads after a comma"},
        {"dasm", "sp", "an index register dasm reads after a comma"},   {"dasm", "xpos", ""},
        {"64tass", "_tab", "a name of 64tass begins with a letter, holds only letters, digits and \"_\" and has at "
                           "most 255 characters"},
        {"kickass", std::string(61, 'w'), "a name of kickass begins with a letter, holds only letters, digits and "
                                          "\"_\" and has at most 60 characters"},
    };
    for (const Case& c : cases) {
        const FormatInfo& f = *FindFormat(c.format);
        EXPECT_EQ(NameProblem(f, c.name), c.problem) << c.format << " " << c.name;
        Options o = With(c.format);
        o.name = c.name;
        if (!c.problem.empty()) {
            EXPECT_THROW(Check(o, ElementType::S16), OptionError) << c.format << " " << c.name;
        } else {
            EXPECT_NO_THROW(Check(o, ElementType::S16)) << c.format << " " << c.name;
        }
    }
}

// A refused name's message offers one the form takes, where one is near.
TEST(OutputFormats, ARefusedNameIsAnsweredWithAnother) {
    struct Case {
        const char* format;
        std::string name;
        std::string message;
    } cases[] = {
        {"c", "sin", "name \"sin\": a name the C standard library declares; choose another, such as \"sin_table\""},
        {"nasm", "section", "name \"section\": a directive or standard macro of nasm; choose another, such as "
                            "\"section_table\""},
        {"z80", "a", "name \"a\": a register of z80; choose another, such as \"a_table\""},
        // Nothing near fits a name at its form's limit.
        {"kickass", std::string(60, 'w') + "x", "name \"" + std::string(60, 'w') + "x\": a name of kickass begins "
         "with a letter, holds only letters, digits and \"_\" and has at most 60 characters"},
    };
    for (const Case& c : cases) {
        Options o = With(c.format);
        o.name = c.name;
        try {
            Check(o, ElementType::S16);
            ADD_FAILURE() << "accepted: " << c.name;
        } catch (const OptionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(OutputFormats, BadCombinationsAreRefusedWithTheirReason) {
    struct Case {
        Options options;
        ElementType type;
        std::string message;
    };
    std::string forms;
    for (const FormatInfo& f : Formats()) forms += (forms.empty() ? "" : ", ") + std::string(f.name);
    const std::string name_rule =
        ": a name of c begins with a letter, holds only letters, digits and \"_\" and has at most 52 characters; "
        "choose another, such as \"my_2x\"";
    // clang-format off
    const Case cases[] = {
        {With("png"), ElementType::S16, "unknown format \"png\" (" + forms + ")"},
        {With("c", Radix::Dec, Split::LoHi), ElementType::U8, "a split into low and high bytes needs a 16-bit type, not u8"},
        {With("be", Radix::Dec, Split::LoHi), ElementType::S8, "a split into low and high bytes needs a 16-bit type, not s8"},
        {[] { auto o = With("c"); o.name = "2x"; return o; }(), ElementType::S16, "name \"2x\"" + name_rule},
        {[] { auto o = With("ca65"); o.per_line = -1; return o; }(), ElementType::S16, "values per line must be 1 to 64, not -1"},
        {[] { auto o = With("ca65"); o.per_line = kMaxPerLine + 1; return o; }(), ElementType::S16, "values per line must be 1 to 64, not 65"},
        {[] { auto o = With("text"); o.per_line = 0; return o; }(), ElementType::S16, "values per line must be 1 to 64, not 0"},
        {With("mem", Radix::Dec), ElementType::S16, "mem holds hexadecimal words only: --radix hex, or no --radix"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SineTable t;
        t.fit.type = c.type;
        t.values = {1, 2};
        try {
            RecordingSink sink;
            Write(t, c.options, sink);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const OptionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_NO_THROW(Check(With("be", Radix::Hex, Split::LoHi), ElementType::U16));
}

// Every value of every type under each policy, as the text form reads it.
TEST(OutputValues, EachTypeAndPolicyInBothRadixes) {
    struct Case {
        ElementType type;
        Overflow overflow;
        const char* dec;
        const char* hex;
    } cases[] = {
        {ElementType::S16, Overflow::Wrap,
         "0 1 -1 127 -128 128 255 256 -129 1000 -1608 32767 -32768 -1 -25536 25536 4464 5",
         "0x0000 0x0001 -0x0001 0x007F -0x0080 0x0080 0x00FF 0x0100 -0x0081 0x03E8 -0x0648 0x7FFF -0x8000 -0x0001 "
         "-0x63C0 0x63C0 0x1170 0x0005"},
        {ElementType::S16, Overflow::Clamp,
         "0 1 -1 127 -128 128 255 256 -129 1000 -1608 32767 -32768 32767 32767 -32768 32767 5", nullptr},
        {ElementType::U16, Overflow::Wrap,
         "0 1 65535 127 65408 128 255 256 65407 1000 63928 32767 32768 65535 40000 25536 4464 5",
         "0x0000 0x0001 0xFFFF 0x007F 0xFF80 0x0080 0x00FF 0x0100 0xFF7F 0x03E8 0xF9B8 0x7FFF 0x8000 0xFFFF 0x9C40 "
         "0x63C0 0x1170 0x0005"},
        {ElementType::U16, Overflow::Clamp, "0 1 0 127 0 128 255 256 0 1000 0 32767 0 65535 40000 0 65535 5", nullptr},
        {ElementType::S8, Overflow::Wrap, "0 1 -1 127 -128 -128 -1 0 127 -24 -72 -1 0 -1 64 -64 112 5",
         "0x00 0x01 -0x01 0x7F -0x80 -0x80 -0x01 0x00 0x7F -0x18 -0x48 -0x01 0x00 -0x01 0x40 -0x40 0x70 0x05"},
        {ElementType::S8, Overflow::Clamp, "0 1 -1 127 -128 127 127 127 -128 127 -128 127 -128 127 127 -128 127 5",
         nullptr},
        {ElementType::U8, Overflow::Wrap, "0 1 255 127 128 128 255 0 127 232 184 255 0 255 64 192 112 5",
         "0x00 0x01 0xFF 0x7F 0x80 0x80 0xFF 0x00 0x7F 0xE8 0xB8 0xFF 0x00 0xFF 0x40 0xC0 0x70 0x05"},
        {ElementType::U8, Overflow::Clamp, "0 1 0 127 0 128 255 255 0 255 0 255 0 255 255 0 255 5", nullptr},
    };
    for (const Case& c : cases) {
        const SineTable t = FittedTable(MixedSamples(), c.type, c.overflow);
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            const char* expected = radix == Radix::Dec ? c.dec : c.hex;
            if (!expected) continue;
            std::string joined;
            for (const std::string& line : Lines(Written(t, With("text", radix))))
                joined += (joined.empty() ? "" : " ") + line;
            EXPECT_EQ(joined, expected) << NameOf(c.type) << (c.overflow == Overflow::Clamp ? " clamp" : " wrap");
        }
    }
}

// 32-bit tables: the policies on the 32-bit range, in every radix.
TEST(OutputValues, ThirtyTwoBitTypesInEachPolicy) {
    struct Case {
        ElementType type;
        Overflow overflow;
        const char* dec;
    } cases[] = {
        {ElementType::S32, Overflow::Wrap,
         "0 1 -1 32768 -32769 65536 123456789 2147483647 -2147483648 -2147483648 2147483647 -1 0 705032704 "
         "-705032704 -1608"},
        {ElementType::S32, Overflow::Clamp,
         "0 1 -1 32768 -32769 65536 123456789 2147483647 -2147483648 2147483647 -2147483648 2147483647 2147483647 "
         "2147483647 -2147483648 -1608"},
        {ElementType::U32, Overflow::Wrap,
         "0 1 4294967295 32768 4294934527 65536 123456789 2147483647 2147483648 2147483648 2147483647 4294967295 0 "
         "705032704 3589934592 4294965688"},
        {ElementType::U32, Overflow::Clamp,
         "0 1 0 32768 0 65536 123456789 2147483647 0 2147483648 0 4294967295 4294967295 4294967295 0 0"},
    };
    for (const Case& c : cases) {
        const SineTable t = FittedTable(WideSamples(), c.type, c.overflow);
        std::string joined;
        for (const std::string& line : Lines(Written(t, With("text")))) joined += (joined.empty() ? "" : " ") + line;
        EXPECT_EQ(joined, c.dec) << NameOf(c.type);
    }
    EXPECT_EQ(FittedTable(WideSamples(), ElementType::S32, Overflow::Clamp).misfits, 6);
    EXPECT_THROW(FittedTable({2147483648LL}, ElementType::S32, Overflow::Error), kestravo::MisfitError);
    EXPECT_THROW(FittedTable({-1}, ElementType::U32, Overflow::Error), kestravo::MisfitError);
    EXPECT_NO_THROW(FittedTable({4294967295LL, 0}, ElementType::U32, Overflow::Error));
    const SineTable t = FittedTable({0x12345678, -2}, ElementType::S32);
    EXPECT_EQ(Written(t, With("be")), std::string("\x12\x34\x56\x78\xFF\xFF\xFF\xFE", 8));
    EXPECT_EQ(Written(t, With("le")), std::string("\x78\x56\x34\x12\xFE\xFF\xFF\xFF", 8));
    EXPECT_EQ(Written(t, With("text", Radix::Hex)), "0x12345678\n-0x00000002\n");
    EXPECT_EQ(Written(t, With("mem")), "12345678\nFFFFFFFE\n");
    Options c = With("c");
    c.per_line = 4;
    EXPECT_NE(Written(FittedTable({-2147483647 - 1, -40000, 40000, 7}, ElementType::S32), c)
                  .find("const int32_t sine_table[4] = {\n    (-2147483647L - 1), -40000L, 40000L, 7,\n"),
              std::string::npos);
    EXPECT_NE(Written(FittedTable({4294967295LL, 40000, 1}, ElementType::U32), c)
                  .find("const uint32_t sine_table[3] = {\n    4294967295UL, 40000u, 1,\n"),
              std::string::npos);
}

// Each dialect's 32-bit directive, where it has one.
TEST(OutputAssembler, ThirtyTwoBitDirectives) {
    struct Case {
        const char* format;
        const char* s32_dec;  // nullptr: the dialect has none
        const char* u32_hex;
    } cases[] = {
        {"motorola", "\tdc.l\t-2,10", "\tdc.l\t$FFFFFFFE,$0000000A"},
        {"gas-mri", "\tdc.l\t-2,10", "\tdc.l\t$FFFFFFFE,$0000000A"},
        {"gas", "\t.long\t-2,10", "\t.long\t0xFFFFFFFE,0x0000000A"},
        {"ca65", "\t.dword\t4294967294,10", "\t.dword\t$FFFFFFFE,$0000000A"},
        {"64tass", "\t.dint\t-2,10", "\t.dword\t$FFFFFFFE,$0000000A"},
        {"kickass", "\t.dword\t4294967294,10", "\t.dword\t$FFFFFFFE,$0000000A"},
        {"acme", "\t!32\t-2,10", "\t!32\t$FFFFFFFE,$0000000A"},
        {"dasm", "\tdc.l\t-2,10", "\tdc.l\t$FFFFFFFE,$0000000A"},
        {"xa", nullptr, nullptr},
        {"nasm", "\tdd\t-2,10", "\tdd\t0xFFFFFFFE,0x0000000A"},
        {"z80", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        auto data = [&](ElementType type, Radix radix) {
            const auto lines = Lines(Written(FittedTable({-2, 10}, type), With(c.format, radix)));
            const auto label = std::find(lines.begin(), lines.end(), "sine_table:");
            EXPECT_NE(label, lines.end()) << c.format;
            return label != lines.end() && label + 1 != lines.end() ? label[1] : "";
        };
        if (!c.s32_dec) {
            EXPECT_THROW(Check(With(c.format), ElementType::S32), OptionError) << c.format;
            continue;
        }
        EXPECT_EQ(data(ElementType::S32, Radix::Dec), c.s32_dec);
        EXPECT_EQ(data(ElementType::U32, Radix::Hex), c.u32_hex);
    }
}

TEST(OutputBinary, ByteOrderWidthAndSplit) {
    struct Case {
        const char* format;
        ElementType type;
        Split split;
        std::string bytes;
    } cases[] = {
        {"be", ElementType::S16, Split::None, std::string("\x12\x34\xF9\xB8\x00\xFF", 6)},
        {"le", ElementType::S16, Split::None, std::string("\x34\x12\xB8\xF9\xFF\x00", 6)},
        {"be16", ElementType::U16, Split::None, std::string("\x12\x34\xF9\xB8\x00\xFF", 6)},
        {"be", ElementType::S16, Split::LoHi, std::string("\x34\xB8\xFF\x12\xF9\x00", 6)},
        {"le", ElementType::U16, Split::LoHi, std::string("\x34\xB8\xFF\x12\xF9\x00", 6)},
        {"be", ElementType::S8, Split::None, std::string("\x34\xB8\xFF", 3)},
        {"le", ElementType::U8, Split::None, std::string("\x34\xB8\xFF", 3)},
    };
    for (const Case& c : cases) {
        const SineTable t = FittedTable({0x1234, -1608, 255}, c.type);
        EXPECT_EQ(Written(t, With(c.format, Radix::Dec, c.split)), c.bytes) << c.format << " " << NameOf(c.type);
    }
}

// The binary forms of a table written as it is computed: each piece written
// once its values are final, the finished table's bytes; an abandoned table
// ends the writing after a prefix of them.
TEST(OutputBinary, ATableBeingComputedIsWrittenAsItsValuesBecomeFinal) {
    struct Case {
        const char* format;
        ElementType type;
        Split split;
    } cases[] = {
        {"be", ElementType::S16, Split::None},
        {"le", ElementType::S8, Split::None},
        {"be", ElementType::U16, Split::LoHi},
        {"be", ElementType::S32, Split::None},
        {"le", ElementType::U32, Split::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::string(NameOf(c.type)));
        // Several of the writers' pieces of 32 Ki samples.
        const SineTable finished = FittedTable(LongSamples(100000), c.type);
        const Options options = With(c.format, Radix::Dec, c.split);
        const std::string whole = Written(finished, options);
        for (const bool abandoned : {false, true}) {
            RecordingSink sink;
            bool ended = false;
            {
                ComputedTable computed(finished,
                                       abandoned ? ComputedTable::Ending::Abandoned : ComputedTable::Ending::Finished,
                                       4999);
                try {
                    Write(computed.table, options, sink);
                } catch (const kestravo::TableAbandoned&) {
                    ended = true;
                }
            }
            ASSERT_EQ(ended, abandoned);
            if (abandoned) {
                ASSERT_EQ(whole.compare(0, sink.text.size(), sink.text), 0);
                ASSERT_LT(sink.text.size(), whole.size());
            } else {
                ASSERT_EQ(sink.text, whole);
            }
        }
    }
}

// What each assembler is given for a signed and an unsigned table: the
// directive, and negative values where it takes them, else their bits.
TEST(OutputAssembler, EachDialectsDirectivesAndNumbers) {
    struct Case {
        const char* format;
        const char* s16_dec;
        const char* s16_hex;
        const char* s8_dec;
        const char* u8_hex;
    } cases[] = {
        {"motorola", "\tdc.w\t-1608,10", "\tdc.w\t$F9B8,$000A", "\tdc.b\t-1,10", "\tdc.b\t$FF,$0A"},
        {"gas-mri", "\tdc.w\t-1608,10", "\tdc.w\t$F9B8,$000A", "\tdc.b\t-1,10", "\tdc.b\t$FF,$0A"},
        {"gas", "\t.short\t-1608,10", "\t.short\t0xF9B8,0x000A", "\t.byte\t-1,10", "\t.byte\t0xFF,0x0A"},
        {"ca65", "\t.word\t63928,10", "\t.word\t$F9B8,$000A", "\t.byte\t255,10", "\t.byte\t$FF,$0A"},
        {"64tass", "\t.sint\t-1608,10", "\t.word\t$F9B8,$000A", "\t.char\t-1,10", "\t.byte\t$FF,$0A"},
        {"kickass", "\t.word\t63928,10", "\t.word\t$F9B8,$000A", "\t.byte\t255,10", "\t.byte\t$FF,$0A"},
        {"acme", "\t!word\t-1608,10", "\t!word\t$F9B8,$000A", "\t!byte\t-1,10", "\t!byte\t$FF,$0A"},
        {"dasm", "\tdc.w\t-1608,10", "\tdc.w\t$F9B8,$000A", "\tdc.b\t-1,10", "\tdc.b\t$FF,$0A"},
        {"xa", "\t.word\t-1608,10", "\t.word\t$F9B8,$000A", "\t.byt\t255,10", "\t.byt\t$FF,$0A"},
        {"nasm", "\tdw\t-1608,10", "\tdw\t0xF9B8,0x000A", "\tdb\t-1,10", "\tdb\t0xFF,0x0A"},
        {"z80", "\tdefw\t-1608,10", "\tdefw\t0F9B8h,000Ah", "\tdefb\t-1,10", "\tdefb\t0FFh,0Ah"},
    };
    for (const Case& c : cases) {
        auto data = [&](ElementType type, Radix radix) {
            const std::int64_t negative = BytesOf(type) == 1 ? -1 : -1608;
            const auto lines = Lines(Written(FittedTable({negative, 10}, type), With(c.format, radix)));
            const auto label = std::find(lines.begin(), lines.end(), "sine_table:");
            EXPECT_NE(label, lines.end()) << c.format;
            return label != lines.end() && label + 1 != lines.end() ? label[1] : "";
        };
        EXPECT_EQ(data(ElementType::S16, Radix::Dec), c.s16_dec);
        EXPECT_EQ(data(ElementType::S16, Radix::Hex), c.s16_hex);
        EXPECT_EQ(data(ElementType::S8, Radix::Dec), c.s8_dec);
        EXPECT_EQ(data(ElementType::U8, Radix::Hex), c.u8_hex);
    }
    const auto assemblers = std::count_if(Formats().begin(), Formats().end(),
                                          [](const FormatInfo& f) { return f.kind == Kind::Assembler; });
    EXPECT_EQ(static_cast<std::size_t>(assemblers), std::size(cases)) << "a dialect without its case";
}

TEST(OutputAssembler, LinesLabelsAndSplitHalves) {
    Options o = With("ca65", Radix::Hex, Split::LoHi);
    o.per_line = 2;
    o.name = "wave";
    EXPECT_EQ(Written(FittedTable({0x1234, -1608, 255}, ElementType::S16), o),
              "\t.pushseg\n\t.segment\t\"RODATA\"\n"
              "\t.export\twave_lo\n\t.export\twave_hi\n\t.export\twave_LENGTH:abs\n"
              "wave_LENGTH = 3\n"
              "wave_lo:\n\t.byte\t$34,$B8\n\t.byte\t$FF\n"
              "wave_hi:\n\t.byte\t$12,$F9\n\t.byte\t$00\n"
              "\t.popseg\n");
    // An empty table is still a label to refer to, of length 0.
    o = With("nasm");
    o.section = kNoSection;
    EXPECT_EQ(Written(SineTable{}, o),
              "\tglobal\tsine_table\n\tglobal\tsine_table_LENGTH\nsine_table_LENGTH\tequ\t0\n\talign\t2, db 0\n"
              "sine_table:\n");
}

// What each dialect puts around its table: the section it enters and leaves,
// the exports, the length, the alignment.
TEST(OutputAssembler, EachDialectsFrame) {
    // clang-format off
    struct Case {
        const char* format;
        const char* framed;        // a word table, with the defaults
        const char* page_aligned;  // with --align 256 and --section none; nullptr: refused
    } cases[] = {
        {"motorola",
         "\tsection\t.rodata,data\n\txdef\tw\n\txdef\tw_LENGTH\nw_LENGTH\tequ\t2\n\tcnop\t0,2\nw:\n\tdc.w\t1,2\n",
         "\txdef\tw\n\txdef\tw_LENGTH\nw_LENGTH\tequ\t2\n\tcnop\t0,256\nw:\n\tdc.w\t1,2\n"},
        {"gas-mri",
         "\tsection\t.rodata,0,R\n\txdef\tw\n\txdef\tw_LENGTH\nw_LENGTH\tequ\t2\n\talign\t2\nw:\n\tdc.w\t1,2\n",
         "\txdef\tw\n\txdef\tw_LENGTH\nw_LENGTH\tequ\t2\n\talign\t256\nw:\n\tdc.w\t1,2\n"},
        {"gas",
         "\t.pushsection\t.rodata,\"a\",%progbits\n\t.globl\tw\n\t.globl\tw_LENGTH\n\t.set\tw_LENGTH, 2\n\t.balign\t2\nw:\n"
         "\t.short\t1,2\n\t.popsection\n",
         "\t.globl\tw\n\t.globl\tw_LENGTH\n\t.set\tw_LENGTH, 2\n\t.balign\t256\nw:\n\t.short\t1,2\n"},
        {"ca65",
         "\t.pushseg\n\t.segment\t\"RODATA\"\n\t.export\tw\n\t.export\tw_LENGTH:abs\nw_LENGTH = 2\nw:\n"
         "\t.word\t1,2\n\t.popseg\n",
         "\t.export\tw\n\t.export\tw_LENGTH:abs\nw_LENGTH = 2\n\t.align\t256\nw:\n"
         "\t.assert\t(w & 255) = 0, lderror, \"w is not aligned to 256 bytes: its segment needs align = 256 in the linker "
         "configuration\"\n\t.word\t1,2\n"},
        {"64tass", "w_LENGTH = 2\nw:\n\t.sint\t1,2\n", "w_LENGTH = 2\n\t.align\t256\nw:\n\t.sint\t1,2\n"},
        {"kickass", "\t.const w_LENGTH = 2\nw:\n\t.word\t1,2\n",
         "\t.const w_LENGTH = 2\n\t.align\t256\nw:\n\t.word\t1,2\n"},
        {"acme", "w_LENGTH = 2\nw:\n\t!word\t1,2\n", "w_LENGTH = 2\n\t!align\t255, 0, 0\nw:\n\t!word\t1,2\n"},
        {"dasm", "w_LENGTH\tequ\t2\nw:\n\tdc.w\t1,2\n", "w_LENGTH\tequ\t2\n\talign\t256\nw:\n\tdc.w\t1,2\n"},
        {"xa", "w_LENGTH = 2\nw:\n\t.word\t1,2\n", nullptr},
        {"nasm",
         "[section .rodata]\n\tglobal\tw\n\tglobal\tw_LENGTH\nw_LENGTH\tequ\t2\n\talign\t2, db 0\nw:\n"
         "\tdw\t1,2\n__SECT__\n",
         "\tglobal\tw\n\tglobal\tw_LENGTH\nw_LENGTH\tequ\t2\n\talign\t256, db 0\nw:\n\tdw\t1,2\n"},
        {"z80", "w_LENGTH:\tequ\t2\nw:\n\tdefw\t1,2\n", nullptr},
    };
    // clang-format on
    const SineTable t = FittedTable({1, 2}, ElementType::S16);
    for (const Case& c : cases) {
        Options o = With(c.format);
        o.name = "w";
        EXPECT_EQ(Written(t, o), c.framed) << c.format;
        o.align = 256;
        o.section = kNoSection;
        if (c.page_aligned) {
            EXPECT_EQ(Written(t, o), c.page_aligned) << c.format;
        } else {
            EXPECT_THROW(Check(o, t.fit.type), OptionError) << c.format;
        }
    }
    const auto assemblers = std::count_if(Formats().begin(), Formats().end(),
                                          [](const FormatInfo& f) { return f.kind == Kind::Assembler; });
    EXPECT_EQ(static_cast<std::size_t>(assemblers), std::size(cases)) << "a dialect without its case";
}

TEST(OutputAssembler, SectionsAndAlignmentsTheFormCannotWriteAreRefused) {
    struct Case {
        const char* format;
        const char* section;
        std::optional<int> align;
        const char* message;
    } cases[] = {
        {"ca65", "", 3, "an alignment is a power of two from 1 to 4096, not 3"},
        {"gas", "", 8192, "not 8192"},
        {"gas", "", -2, "not -2"},
        {"c", "", 0, "an alignment is a power of two from 1 to 4096, not 0"},
        {"xa", "", 2, "xa has no alignment directive"},
        {"z80", "", 256, "z80 has no alignment directive"},
        {"text", "", 4, "an alignment is for the assembler and C forms, not text"},
        {"be", "data", {}, "a section is for the assembler and C forms, not be"},
        {"64tass", "data", {}, "64tass has no sections: --section none or no --section"},
        {"gas", "a b", {}, "invalid section \"a b\" for gas: letters, digits, \"_\" and \".\", not beginning with a digit"},
        {"ca65", ".data", {}, "invalid section \".data\" for ca65: letters, digits, \"_\", not beginning with a digit"},
        {"nasm", "2nd", {}, "invalid section \"2nd\""},
        {"gas", "..", {}, "invalid section \"..\""},
        // Sections that hold no data to load, or that are the toolchain's.
        {"gas", ".bss", {}, "section \".bss\" holds no initialised data: the table cannot go there"},
        {"nasm", ".bss.tables", {}, "section \".bss.tables\" holds no initialised data"},
        {"gas-mri", ".sbss", {}, "holds no initialised data"},
        {"motorola", ".tbss", {}, "holds no initialised data"},
        {"c", ".noinit", {}, "holds no initialised data"},
        {"h", ".noinit.x", {}, "holds no initialised data"},
        {"gas", ".tdata", {}, "section \".tdata\" is thread-local"},
        {"gas", ".init_array", {}, "section \".init_array\" is the toolchain's own"},
        {"nasm", ".debug_info", {}, "is the toolchain's own"},
        {"gas", ".comment", {}, "is the toolchain's own"},
        {"ca65", "BSS", {}, "section \"BSS\" holds no initialised data in cc65's linker configurations"},
        {"ca65", "ZEROPAGE", {}, "holds no initialised data in cc65's linker configurations"},
        {"c", "BSS", {}, "holds no initialised data in cc65's linker configurations"},
    };
    for (const Case& c : cases) {
        Options o = With(c.format);
        o.section = c.section;
        if (c.align) o.align = *c.align;
        try {
            Check(o, ElementType::S16);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const OptionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    struct Fine {
        const char* format;
        const char* section;
    } fine[] = {
        {"ca65", "none"}, {"ca65", "CODE"}, {"ca65", "_x"}, {"ca65", "bss"}, {"gas", ".rodata.tables"},
        {"gas", ".bssx"}, {"gas", "tables"}, {"gas", ".data.tables"}, {"nasm", ".text"}, {"c", ".mytab"},
        {"h", "TABLES"}, {"gas-mri", "tables"}, {"motorola", "tables"}, {"gas", ".debugger"},
    };
    for (const Fine& f : fine) {
        Options o = With(f.format);
        o.section = f.section;
        o.align = 1;
        EXPECT_NO_THROW(Check(o, ElementType::S16)) << f.format << " " << f.section;
    }
}

TEST(OutputC, DefinitionAndHeaderOfTheTablesLength) {
    const std::string declared_open = "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    const std::string declared_close = "\n#ifdef __cplusplus\n}\n#endif\n";
    Options o = With("c", Radix::Hex);
    o.name = "wave";
    o.per_line = 2;
    const SineTable t = FittedTable({0x1234, -1608, 255}, ElementType::S16);
    EXPECT_EQ(Written(t, o), "#include <stdint.h>\n" + declared_open + "extern const int16_t wave[3];\n" + declared_close +
                                 "\nconst int16_t wave[3] = {\n    0x1234, -0x0648,\n    0x00FF,\n};\n");
    o.split = Split::LoHi;
    const std::string halves = "extern const uint8_t wave_lo[3];\nextern const uint8_t wave_hi[3];\n";
    EXPECT_EQ(Written(t, o), "#include <stdint.h>\n" + declared_open + halves +
                                 declared_close +
                                 "\nconst uint8_t wave_lo[3] = {\n    0x34, 0xB8,\n    0xFF,\n};\n"
                                 "\nconst uint8_t wave_hi[3] = {\n    0x12, 0xF9,\n    0x00,\n};\n");
    o.format = "h";
    EXPECT_EQ(Written(t, o), "#ifndef KESTRAVO_wave_H\n#define KESTRAVO_wave_H\n\n#include <stdint.h>\n\n"
                             "#define wave_LENGTH 3\n" +
                                 declared_open + halves + declared_close + "\n#endif\n");
    // C has no arrays of length 0: one unused element, and a length of 0.
    const std::string empty = Written(SineTable{}, With("c"));
    EXPECT_TRUE(empty.ends_with("extern const int16_t sine_table[1];\n" + declared_close +
                                "\nconst int16_t sine_table[1] = {\n    0, /* unused: the table is empty */\n};\n"))
        << empty;
    const std::string empty_header = Written(SineTable{}, With("h"));
    EXPECT_NE(empty_header.find("#define sine_table_LENGTH 0\n"), std::string::npos) << empty_header;
    EXPECT_NE(empty_header.find("extern const int16_t sine_table[1];"), std::string::npos) << empty_header;
}

// A section and an alignment: for gcc and clang the attributes, for cc65 the
// segment and back, for any other compiler an #error; the header's
// declaration says the same to gcc and clang.
TEST(OutputC, PlacedWhereTheOptionsSay) {
    const SineTable t = FittedTable({1, 2}, ElementType::S16);
    struct Case {
        const char* section;
        std::optional<int> align;
        const char* before;  // the definition
        const char* after;
        const char* declared;
    } cases[] = {
        {"TABLES", 256,
         "#if defined(__GNUC__)\n__attribute__((section(\"TABLES\"), aligned(256)))\n#elif defined(__CC65__)\n"
         "#error \"kestravo-cli --align 256: cc65 cannot align a table\"\n#else\n"
         "#error \"kestravo-cli --section TABLES --align 256: only gcc, clang and cc65 are told where the table goes\"\n"
         "#endif\n",
         "", "#if defined(__GNUC__)\n__attribute__((section(\"TABLES\"), aligned(256)))\n#endif\n"},
        {"TABLES", {},
         "#if defined(__GNUC__)\n__attribute__((section(\"TABLES\")))\n#elif defined(__CC65__)\n"
         "#pragma rodata-name (push, \"TABLES\")\n#else\n"
         "#error \"kestravo-cli --section TABLES: only gcc, clang and cc65 are told where the table goes\"\n#endif\n",
         "#if defined(__CC65__)\n#pragma rodata-name (pop)\n#endif\n",
         "#if defined(__GNUC__)\n__attribute__((section(\"TABLES\")))\n#endif\n"},
        {".mytab", {},
         "#if defined(__GNUC__)\n__attribute__((section(\".mytab\")))\n#elif defined(__CC65__)\n"
         "#error \"kestravo-cli --section .mytab: cc65 names a segment with letters, digits and _ only\"\n#else\n"
         "#error \"kestravo-cli --section .mytab: only gcc, clang and cc65 are told where the table goes\"\n#endif\n",
         "", "#if defined(__GNUC__)\n__attribute__((section(\".mytab\")))\n#endif\n"},
        {"", 4,
         "#if defined(__GNUC__)\n__attribute__((aligned(4)))\n#elif defined(__CC65__)\n"
         "#error \"kestravo-cli --align 4: cc65 cannot align a table\"\n#else\n"
         "#error \"kestravo-cli --align 4: only gcc, clang and cc65 are told where the table goes\"\n#endif\n",
         "", "#if defined(__GNUC__)\n__attribute__((aligned(4)))\n#endif\n"},
        // What places nothing writes nothing.
        {"none", 1, "", "", ""},
    };
    for (const Case& c : cases) {
        Options o = With("c");
        o.name = "w";
        o.section = c.section;
        if (c.align) o.align = *c.align;
        const std::string definition = "const int16_t w[2] = {\n    1, 2,\n};\n";
        EXPECT_NE(Written(t, o).find(std::string("\n") + c.before + definition + c.after), std::string::npos)
            << Written(t, o);
        o.format = "h";
        EXPECT_NE(Written(t, o).find(std::string("\n\n") + c.declared + "extern const int16_t w[2];\n"),
                  std::string::npos)
            << Written(t, o);
    }
}

// Where int has 16 bits, a decimal beyond 32767 would be long: the C form
// writes it unsigned, and -32768 as a difference of ints. Text stays plain.
TEST(OutputC, LiteralsStayIntOrUnsignedOnSixteenBits) {
    Options o = With("c");
    o.per_line = 8;
    EXPECT_NE(Written(FittedTable({-32768, -32767, 32767}, ElementType::S16), o).find("\n    (-32767 - 1), -32767, 32767,\n"),
              std::string::npos);
    EXPECT_NE(Written(FittedTable({32767, 32768, 65535}, ElementType::U16), o).find("\n    32767, 32768u, 65535u,\n"),
              std::string::npos);
    o.radix = Radix::Hex;
    EXPECT_NE(Written(FittedTable({-32768, 65535}, ElementType::S16), o).find("\n    (-0x7FFF - 1), -0x0001,\n"),
              std::string::npos);
    EXPECT_EQ(Written(FittedTable({-32768, 40000}, ElementType::S16), With("text")), "-32768\n-25536\n");
}

// The memory forms: every element's bits in hexadecimal, the split halves
// one after the other.
TEST(OutputMemory, EachLayoutHoldsTheWords) {
    struct Case {
        const char* format;
        ElementType type;
        Split split;
        std::optional<Radix> radix;
        const char* text;
    } cases[] = {
        {"mem", ElementType::S16, Split::None, {}, "1234\nF9B8\n00FF\n"},
        {"mem", ElementType::S8, Split::None, Radix::Hex, "34\nB8\nFF\n"},
        {"mem", ElementType::U16, Split::LoHi, {}, "34\nB8\nFF\n12\nF9\n00\n"},
        {"coe", ElementType::S16, Split::None, {},
         "memory_initialization_radix=16;\nmemory_initialization_vector=\n1234,\nF9B8,\n00FF;\n"},
        {"coe", ElementType::S16, Split::None, Radix::Dec,
         "memory_initialization_radix=10;\nmemory_initialization_vector=\n4660,\n-1608,\n255;\n"},
        {"coe", ElementType::U16, Split::LoHi, Radix::Dec,
         "memory_initialization_radix=10;\nmemory_initialization_vector=\n52,\n184,\n255,\n18,\n249,\n0;\n"},
        {"mif", ElementType::U8, Split::None, {},
         "WIDTH=8;\nDEPTH=3;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n\t0 : 34;\n\t1 : B8;\n"
         "\t2 : FF;\nEND;\n"},
        {"mif", ElementType::S8, Split::None, Radix::Dec,
         "WIDTH=8;\nDEPTH=3;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=DEC;\n\nCONTENT BEGIN\n\t0 : 52;\n\t1 : -72;\n"
         "\t2 : -1;\nEND;\n"},
        {"mif", ElementType::U16, Split::None, Radix::Dec,
         "WIDTH=16;\nDEPTH=3;\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=UNS;\n\nCONTENT BEGIN\n\t0 : 4660;\n\t1 : 63928;\n"
         "\t2 : 255;\nEND;\n"},
    };
    for (const Case& c : cases) {
        const SineTable t = FittedTable({0x1234, -1608, 255}, c.type);
        EXPECT_EQ(Written(t, With(c.format, c.radix, c.split)), c.text) << c.format;
    }
    // Addresses have as many digits as the last one needs.
    const std::string long_image = Written(FittedTable(LongSamples(300), ElementType::S16), With("mif"));
    EXPECT_NE(long_image.find("\t000 : "), std::string::npos);
    EXPECT_NE(long_image.find("\t12B : "), std::string::npos);
}

// An image of no words is no memory; a format without decimal words takes
// no decimal radix.
TEST(OutputMemory, WhatAnImageCannotHoldIsRefused) {
    for (const char* format : {"mem", "coe", "mif"}) {
        for (const SineTable& empty : {SineTable{}, FittedTable({}, ElementType::U8)}) {
            try {
                Written(empty, With(format));
                ADD_FAILURE() << format << ": an empty image written";
            } catch (const OptionError& e) {
                EXPECT_EQ(std::string(e.what()),
                          "a memory image (" + std::string(format) + ") needs at least one word: the table is empty");
            }
        }
        EXPECT_NO_THROW(Check(With(format, Radix::Hex), ElementType::S16, 1)) << format;
    }
    EXPECT_THROW(Check(With("mem", Radix::Dec), ElementType::S16), OptionError);
    EXPECT_NO_THROW(Check(With("coe", Radix::Dec), ElementType::S16));
    EXPECT_NO_THROW(Check(With("mif", Radix::Dec), ElementType::U32));
}

// The coefficient file read by its grammar: comments, the radix, then the
// vector's words separated by commas and ended by a semicolon.
TEST(OutputMemory, TheCoefficientFileFollowsItsGrammar) {
    for (ElementType type : kAllTypes) {
        const SineTable t = FittedTable(LongSamples(100), type);
        Options o = With("coe");
        o.command = kHostileCommand;
        std::string text;
        for (const std::string& line : Lines(Written(t, o)))
            if (!line.starts_with(";")) text += line;  // a comment runs to the line's end
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; }), text.end());
        const std::string head = "memory_initialization_radix=16;memory_initialization_vector=";
        ASSERT_TRUE(text.starts_with(head)) << text;
        ASSERT_TRUE(text.ends_with(";")) << text;
        std::vector<std::int64_t> words;
        const std::string vector = text.substr(head.size(), text.size() - head.size() - 1);
        for (std::size_t from = 0, to; from <= vector.size(); from = to + 1) {
            to = std::min(vector.find(',', from), vector.size());
            const std::string word = vector.substr(from, to - from);
            ASSERT_EQ(word.size(), static_cast<std::size_t>(2 * BytesOf(type))) << word;
            ASSERT_EQ(word.find_first_not_of("0123456789ABCDEF"), std::string::npos) << word;
            words.push_back(std::stoll(word, nullptr, 16));
        }
        ASSERT_EQ(words.size(), t.values.size());
        for (std::size_t k = 0; k < words.size(); ++k)
            EXPECT_EQ(words[k], ElementValue(t.values[k], type) & (BytesOf(type) == 1 ? 0xFF : 0xFFFF)) << k;
    }
}

// Whatever the command holds, the header is a comment to the last line:
// line comments begin every line, a block is closed once, at its end.
TEST(OutputHeader, EveryLineOfTheCommandStaysInTheComment) {
    const SineTable t = FittedTable({1, 2}, ElementType::S16);
    for (const FormatInfo& f : Formats()) {
        if (f.binary() || f.kind == Kind::Text) continue;
        Options o = With(std::string(f.name));
        o.command = kHostileCommand;
        const std::string made = Written(t, o);
        const Dialect* d = &f.dialect;
        if (d && !d->line_comment.empty()) {
            const std::string body = Written(t, With(std::string(f.name)));
            ASSERT_TRUE(made.ends_with(body)) << made;
            // CR counts as a line's end as well.
            std::string header = made.substr(0, made.size() - body.size());
            for (char& c : header)
                if (c == '\r') c = '\n';
            for (const std::string& line : Lines(header))
                EXPECT_TRUE(line.empty() || line.starts_with(d->line_comment)) << f.name << ": [" << line << "]";
            EXPECT_TRUE(made.starts_with(std::string(d->line_comment) + " Made by kestravo-cli; remake with:\n"));
        } else {
            EXPECT_TRUE(made.starts_with("/* Made by kestravo-cli; remake with:\n   ")) << made;
            const std::size_t end = made.find("*/");
            EXPECT_EQ(end, made.find("\n */\n") + 2) << f.name << ":\n" << made;
            EXPECT_EQ(made.find("/*", 1), std::string::npos) << made;
            EXPECT_EQ(made.substr(0, end).find("??"), std::string::npos) << made;
        }
    }
    // Without a command there is no header at all.
    EXPECT_TRUE(Written(t, With("gas")).starts_with("\t.pushsection\t.rodata,\"a\",%progbits\n"));
}

// A CR LF that reaches the command as it is would end the comment line
// early in an assembler that reads CR as a line's end: it goes in escaped,
// and the header stays one comment line a mark.
TEST(OutputHeader, ALineBreakInTheCommandStaysOnItsCommentLine) {
    Options o = With("ca65");
    o.command = "kestravo-cli formula --formula 'a\r\nb' -o x.s";
    const std::string made = Written(FittedTable({1}, ElementType::S16), o);
    EXPECT_TRUE(made.starts_with("; Made by kestravo-cli; remake with:\n"
                                 "; kestravo-cli formula --formula 'a'$'\\x0d'''$'\\x0a''b' -o x.s\n"
                                 "\t.pushseg\n"))
        << made;
}

TEST(OutputShell, QuotingMeansTheSameAndSuitsAComment) {
    struct Case {
        const char* word;
        const char* quoted;
    } cases[] = {
        {"plain-word_1.5,%x", "plain-word_1.5,%x"},
        {"", "''"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"1*/2/*3", "'1*''/2/''*3'"},
        {"a?\?/", "'a?''?/'"},
        {"a\rb", "'a'$'\\x0d''b'"},
        {"a\nb", "'a'$'\\x0a''b'"},
        {"\xff\x80", "$'\\xff\\x80'"},
        {"\t'x", "$'\\x09'\\''x'"},
        // What the shell would expand, run or cut the command at.
        {"$10*%x", "'$10*%x'"},
        {"a`b`", "'a`b`'"},
        {"a;b&c|d", "'a;b&c|d'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.word), c.quoted) << c.word;
    const std::vector<std::string> words = {"kestravo-cli", "sine", "--offset", "-5 "};
    EXPECT_EQ(ShellCommand(words), "kestravo-cli sine --offset '-5 '");
}

// A sink sees pieces of at most one buffer, however large the table, and
// the same bytes on every call.
TEST(OutputStream, LargeTablesGoOutInBoundedPieces) {
    const SineTable large = FittedTable(LongSamples(300000), ElementType::S16);
    // As much as a 16-bit address space holds.
    const SineTable full = FittedTable(LongSamples(32768), ElementType::S16);
    for (const FormatInfo& f : Formats()) {
        if (f.kind == Kind::Header) continue;  // it holds no values
        const SineTable& t = f.dialect.address_space > 0 ? full : large;
        const std::string format(f.name);
        RecordingSink first, second;
        Options o = With(format, Radix::Hex);
        o.command = "kestravo-cli sine";
        Write(t, o, first);
        Write(t, o, second);
        EXPECT_GT(first.writes, 2) << format;
        EXPECT_LE(first.largest, 64u * 1024) << format;
        EXPECT_EQ(first.text, second.text) << format;
    }
}

}  // namespace
