#pragma once

// What kestravo-cli says about itself: the usage lines, each verb's help and
// the whole help, which also makes the manual page.

#include <string>
#include <string_view>

namespace kestravo::cli {

inline constexpr std::string_view kEvalUsage = "usage: kestravo-cli eval [--hex] [--] FORMULA...\n";
inline constexpr std::string_view kSineUsage =
    "usage: kestravo-cli sine [--values T] [--amplitude T] [--frequency T] [--angle T]\n"
    "                         [--offset T] [--soften T] [OUTPUT OPTIONS]\n";
inline constexpr std::string_view kFormulaUsage =
    "usage: kestravo-cli formula [--values N] [--formula T] [OUTPUT OPTIONS]\n";
inline constexpr std::string_view kBuildUsage = "usage: kestravo-cli build [FILE] [--check] [--threads N]\n";

inline constexpr std::string_view kEvalHelp =
    "kestravo-cli eval [--hex] [--] FORMULA...\n"
    "    Evaluate each FORMULA as a field of the sine page would and print its\n"
    "    value, one line each: the shortest digits that read back to the same\n"
    "    extended value, positional from 1e-5 to below 1e21 (10, 0.25,\n"
    "    18446744073709551616) and with an exponent beyond (1e-06, 1.1e+4932);\n"
    "    with --hex the exact hexadecimal form. Evaluation ends with the first\n"
    "    complete expression; a rest it did not read is named in a warning.\n";

inline constexpr std::string_view kBuildHelp =
    "kestravo-cli build [FILE] [--check] [--threads N]\n"
    "    Compute every table of the tables file FILE (default kestravo.toml),\n"
    "    a TOML file of outputs, each a file of one or more tables, and write\n"
    "    each output whose bytes changed; paths in it are relative to its folder.\n"
    "    An output's table is a sine table (values, amplitude, frequency, angle,\n"
    "    offset, soften) or, with formula, a formula table (values, formula);\n"
    "    each has a name and may have type, overflow and split. An output has a\n"
    "    format and may have radix, per_line and interleave, the name of one\n"
    "    table of records holding element 0 of each table, then element 1, ...\n"
    "    The tables are computed before any file is written; an error in the\n"
    "    file exits with 2 and names its line and column.\n"
    "  --check     write nothing: exit with 0 when every output is current, else\n"
    "              with 1, naming each stale or missing output\n"
    "  --threads N threads to compute with, 1 or more; 0 or none: as many as pay\n";

// The sine and formula verbs' help, with the output options; the same for
// the whole help.
std::string SineHelp();
std::string FormulaHelp();
std::string WholeHelp();

// The usage lines of a verb, or of all verbs for an empty or unknown one.
std::string_view UsageOf(std::string_view verb);

}  // namespace kestravo::cli
