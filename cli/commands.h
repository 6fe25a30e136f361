#pragma once

// The verbs of kestravo-cli. Each takes the arguments after its name and
// returns the exit status: 0 done, 1 an error of the tool, 2 bad usage.

#include <stdexcept>
#include <string>
#include <vector>

#include "evaluator/extended.h"

namespace kestravo::cli {

// Bad usage: the message is printed with the usage line, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

int RunEval(const Args& args);
// The table verbs: generate in sine or formula mode, then write the table.
int RunSine(const Args& args);
int RunFormula(const Args& args);

// The shortest "%.NLg" form that reads back to the same value, or "%La".
std::string FormatExtended(Extended value, bool hex);

}  // namespace kestravo::cli
