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

inline constexpr std::string_view kEvalHelp =
    "kestravo-cli eval [--hex] [--] FORMULA...\n"
    "    Evaluate each FORMULA as a field of the sine page would and print its\n"
    "    value, one line each: the shortest digits that read back to the same\n"
    "    extended value, positional from 1e-5 to below 1e21 (10, 0.25,\n"
    "    18446744073709551616) and with an exponent beyond (1e-06, 1.1e+4932);\n"
    "    with --hex the exact hexadecimal form. Evaluation ends with the first\n"
    "    complete expression; a rest it did not read is named in a warning.\n";

// The sine and formula verbs' help, with the output options; the same for
// the whole help.
std::string SineHelp();
std::string FormulaHelp();
std::string WholeHelp();

// The usage lines of a verb, or of all verbs for an empty or unknown one.
std::string_view UsageOf(std::string_view verb);

}  // namespace kestravo::cli
