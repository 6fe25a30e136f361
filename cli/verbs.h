#pragma once

// The verbs of kestravo-cli as data: what main dispatches on and what the
// usage lines, the help and the shell completion are made of. A verb is one
// row here and one file holding its options and its run.

#include <span>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/options.h"

namespace kestravo::cli {

struct Verb {
    std::string_view name;
    std::string_view operands;  // its operands in the usage line, "FORMULA..."; empty: it takes none
    // Its options, bound to nothing: for the usage, the help and the completion.
    OptionTable (*options)();
    // What the help says about it, after its usage line.
    std::string (*help)();
    int (*run)(const Args& args);
    // The extension of the files its operands name, which the completion
    // offers ("toml"); empty where operands are free text.
    std::string_view operand_extension = {};
    // The words its operand is one of ("sine formula"), which the completion
    // offers until one is given; empty where operands are free.
    std::string_view operand_words = {};
};

std::span<const Verb> Verbs();
// nullptr if there is none.
const Verb* FindVerb(std::string_view name);

// Each verb's file: its options, its help and its run.
OptionTable EvalOptions();
std::string EvalHelpText();
int RunEval(const Args& args);

OptionTable SineOptions();
std::string SineHelpText();
int RunSine(const Args& args);

OptionTable FormulaOptions();
std::string FormulaHelpText();
int RunFormula(const Args& args);

OptionTable BuildOptions();
std::string BuildHelpText();
int RunBuild(const Args& args);

OptionTable ReportOptions();
std::string ReportHelpText();
int RunReport(const Args& args);

}  // namespace kestravo::cli
