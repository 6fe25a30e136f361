#include "cli/help.h"

#include "table/output/output.h"

namespace kestravo::cli {

namespace {

constexpr std::string_view kIntro =
    "kestravo-cli: wave tables computed in 80-bit extended precision, written as\n"
    "binary, text, C or assembler source\n"
    "\n"
    "  kestravo-cli VERB [OPTIONS]     VERB is eval, sine, formula or build\n"
    "  kestravo-cli VERB --help        that verb's help\n"
    "  kestravo-cli --help | --version\n"
    "\n";

constexpr std::string_view kSine =
    "kestravo-cli sine [--values T] [--amplitude T] [--frequency T] [--angle T]\n"
    "                  [--offset T] [--soften T] [OUTPUT OPTIONS]\n"
    "    The table of the sine page: value i is\n"
    "      round(exp(-i*soften/1000) * sin(3.141592653589/frequency*i + angle)\n"
    "            * amplitude + offset)\n"
    "    for i from 0 to values-1; each option is a formula. Defaults: values 320,\n"
    "    amplitude 30, frequency 320/5, angle 0, offset 0, soften 0.\n";

constexpr std::string_view kFormula =
    "kestravo-cli formula [--values N] [--formula T] [OUTPUT OPTIONS]\n"
    "    The table of the formula page: the formula evaluated once per sample,\n"
    "    with %x standing for the sample index. N is an integer (decimal, or\n"
    "    hexadecimal after $ or 0x). Defaults: 320 and\n"
    "    10*sin(PI/90*%x)+5*cos(PI/30*%x)+15.\n";

constexpr std::string_view kOutputHead =
    "\n"
    "Output options of sine and formula (\"--opt V\" or \"--opt=V\"):\n"
    "  -o FILE, -oFILE, --output FILE\n"
    "              write the table to FILE, replacing it only once it is complete;\n"
    "              - is standard output; without -o the table goes to standard\n"
    "              output\n"
    "  --format F  the form written. Without --format: text on standard output;\n"
    "              with -o FILE, FILE's extension decides: .c is c, .h is h, .txt\n"
    "              is text; an assembler source (.s .asm .inc .i .a65 .z80) needs\n"
    "              --format with its dialect; any other name gets be. Forms:\n";

constexpr std::string_view kOutputTail =
    "              be16 and le16 are be and le, asm is motorola. The source forms\n"
    "              begin with a comment holding the command that remakes them;\n"
    "              where comments are lines, a line break in the command starts\n"
    "              a new comment line, whose mark goes before it is run.\n"
    "  --type T    the element written: s8, u8, s16 (default) or u16\n"
    "  --overflow P  a rounded sample outside the element's range: wrap (default)\n"
    "              keeps its low bits, clamp saturates at the range's ends, each\n"
    "              with a warning saying how many; error fails naming the first\n"
    "              such sample and writes nothing\n"
    "  --radix R   dec (default) or hex, in the target's own style ($FF, 0xFF,\n"
    "              0FFh); assemblers write hexadecimal as the element's bits\n"
    "  --name NAME the C array's or the assembler label's name (default\n"
    "              sine_table): a letter, then letters, digits and _, and no C\n"
    "              keyword nor a register, instruction or directive name\n"
    "  --per-line N  values per line of a source form, 1 to 64 (default 12 for C,\n"
    "              16 for assembler)\n"
    "  --split lohi  a 16-bit table as two byte tables, NAME_lo and NAME_hi; in\n"
    "              binary all low bytes, then all high bytes\n"
    "  --threads N threads to compute with, 1 or more; 0 or none: as many as pay\n"
    "  --          ends the options\n";

constexpr std::string_view kExit =
    "\n"
    "Errors print \"kestravo-cli: \" and the message on standard error (a file's\n"
    "error also names the file) and exit with 1; bad usage exits with 2.\n";

std::string OutputOptions() {
    std::string s(kOutputHead);
    for (const output::FormatInfo& f : output::Formats()) {
        std::string line = "                " + std::string(f.name);
        line.append(line.size() < 26 ? 26 - line.size() : 1, ' ');
        s += line + std::string(f.description) + "\n";
    }
    return s + std::string(kOutputTail);
}

}  // namespace

std::string SineHelp() { return std::string(kSine) + OutputOptions() + std::string(kExit); }
std::string FormulaHelp() { return std::string(kFormula) + OutputOptions() + std::string(kExit); }

std::string WholeHelp() {
    return std::string(kIntro) + std::string(kEvalHelp) + "\n" + std::string(kSine) + "\n" + std::string(kFormula) +
           OutputOptions() + "\n" + std::string(kBuildHelp) + std::string(kExit);
}

std::string_view UsageOf(std::string_view verb) {
    static const std::string all =
        std::string(kEvalUsage) + std::string(kSineUsage) + std::string(kFormulaUsage) + std::string(kBuildUsage);
    if (verb == "eval") return kEvalUsage;
    if (verb == "sine") return kSineUsage;
    if (verb == "formula") return kFormulaUsage;
    if (verb == "build") return kBuildUsage;
    return all;
}

}  // namespace kestravo::cli
