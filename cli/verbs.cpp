#include "cli/verbs.h"

namespace kestravo::cli {

namespace {

const Verb kVerbs[] = {
    {"eval", "FORMULA...", EvalOptions, EvalHelpText, RunEval},
    {"sine", "", SineOptions, SineHelpText, RunSine},
    {"formula", "", FormulaOptions, FormulaHelpText, RunFormula},
    {"build", "[FILE]", BuildOptions, BuildHelpText, RunBuild, "toml"},
    {"report", "sine|formula", ReportOptions, ReportHelpText, RunReport, {}, "sine formula"},
};

}  // namespace

std::span<const Verb> Verbs() { return kVerbs; }

const Verb* FindVerb(std::string_view name) {
    for (const Verb& v : kVerbs)
        if (v.name == name) return &v;
    return nullptr;
}

}  // namespace kestravo::cli
