#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "output_fixture.h"
#include "table/output/output.h"
#include "table/output/shell_command.h"

namespace {

using kestravo::ElementType;
using kestravo::Overflow;
using kestravo::SineTable;
using namespace kestravo::output;
using namespace kestravo::testing;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    return lines;
}

Options With(std::string format, Radix radix = Radix::Dec, Split split = Split::None) {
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
        for (std::string_view e : f.extensions) EXPECT_EQ(FormatForPath("t" + std::string(e)), f.name) << e;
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
    for (const char* good : {"sine_table", "w", "Wave2", "x_lo_hi", "sin_", "table", "data", "mov", "move"})
        EXPECT_TRUE(IsValidName(good)) << good;
    for (const char* bad : {"", "2wave", "_wave", "wave-table", "wave table", "wave.lo", "int", "const", "static",
                            "w\xC3\xA4ve", "@local", "$wave",
                            // what some assembler reads as a register, an instruction or a directive
                            "a", "X", "lda", "Nop", "hl", "djnz", "d0", "sp", "eax", "r15d", "byte", "dw", "org"})
        EXPECT_FALSE(IsValidName(bad)) << bad;
    EXPECT_TRUE(IsValidName(std::string(kMaxNameLength, 'w')));
    EXPECT_FALSE(IsValidName(std::string(kMaxNameLength + 1, 'w')));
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
        ": a name begins with a letter, holds only letters, digits and \"_\", has at most 60 characters and is "
        "neither a C keyword nor an assembler's register, instruction or directive";
    // clang-format off
    const Case cases[] = {
        {With("png"), ElementType::S16, "unknown format \"png\" (" + forms + ")"},
        {With("c", Radix::Dec, Split::LoHi), ElementType::U8, "a split into low and high bytes needs a 16-bit type, not u8"},
        {With("be", Radix::Dec, Split::LoHi), ElementType::S8, "a split into low and high bytes needs a 16-bit type, not s8"},
        {[] { auto o = With("c"); o.name = "2x"; return o; }(), ElementType::S16, "invalid name \"2x\"" + name_rule},
        {[] { auto o = With("ca65"); o.per_line = -1; return o; }(), ElementType::S16, "values per line must be 1 to 64, not -1"},
        {[] { auto o = With("ca65"); o.per_line = kMaxPerLine + 1; return o; }(), ElementType::S16, "values per line must be 1 to 64, not 65"},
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
            EXPECT_EQ(lines.size(), 2u) << c.format;
            EXPECT_EQ(lines.at(0), "sine_table:") << c.format;
            return lines.at(1);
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
              "wave_lo:\n\t.byte\t$34,$B8\n\t.byte\t$FF\n"
              "wave_hi:\n\t.byte\t$12,$F9\n\t.byte\t$00\n");
    // An empty table is still a label to refer to.
    EXPECT_EQ(Written(SineTable{}, With("nasm")), "sine_table:\n");
}

TEST(OutputC, DefinitionAndHeaderOfTheTablesLength) {
    Options o = With("c", Radix::Hex);
    o.name = "wave";
    o.per_line = 2;
    const SineTable t = FittedTable({0x1234, -1608, 255}, ElementType::S16);
    EXPECT_EQ(Written(t, o),
              "#include <stdint.h>\n\nconst int16_t wave[3] = {\n    0x1234, -0x0648,\n    0x00FF,\n};\n");
    o.split = Split::LoHi;
    EXPECT_EQ(Written(t, o),
              "#include <stdint.h>\n\n"
              "const uint8_t wave_lo[3] = {\n    0x34, 0xB8,\n    0xFF,\n};\n\n"
              "const uint8_t wave_hi[3] = {\n    0x12, 0xF9,\n    0x00,\n};\n");
    o.format = "h";
    EXPECT_EQ(Written(t, o),
              "#ifndef KESTRAVO_wave_H\n#define KESTRAVO_wave_H\n\n#include <stdint.h>\n\n"
              "#define wave_LENGTH 3\n\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
              "extern const uint8_t wave_lo[3];\nextern const uint8_t wave_hi[3];\n\n"
              "#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
    // C has no arrays of length 0.
    EXPECT_EQ(Written(SineTable{}, With("c")), "#include <stdint.h>\n\n/* The table is empty: no samples. */\n");
    EXPECT_NE(Written(SineTable{}, With("h")).find("#define sine_table_LENGTH 0\n/* The table is empty"),
              std::string::npos);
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
        const Dialect* d = f.kind == Kind::Assembler ? &f.dialect : nullptr;
        if (d && !d->line_comment.empty()) {
            const std::size_t label = made.find("\nsine_table:\n");
            ASSERT_NE(label, std::string::npos) << made;
            // CR counts as a line's end as well.
            std::string header = made.substr(0, label + 1);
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
    EXPECT_EQ(Written(t, With("gas")).substr(0, 11), "sine_table:");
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
        {"a\rb", "'a'\"$(printf '\\015')\"'b'"},
        {"a\nb", "'a\nb'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShellQuote(c.word), c.quoted) << c.word;
    const std::vector<std::string> words = {"kestravo-cli", "sine", "--offset", "-5 "};
    EXPECT_EQ(ShellCommand(words), "kestravo-cli sine --offset '-5 '");
}

// A sink sees pieces of at most one buffer, however large the table, and
// the same bytes on every call.
TEST(OutputStream, LargeTablesGoOutInBoundedPieces) {
    SineTable t = FittedTable(LongSamples(300000), ElementType::S16);
    for (const FormatInfo& f : Formats()) {
        if (f.kind == Kind::Header) continue;  // it holds no values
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
