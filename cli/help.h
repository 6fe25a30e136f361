#pragma once

// What kestravo-cli says about itself, made from the verbs' table and their
// options: the usage lines, each verb's help, the whole help (which also
// makes the manual page) and the lists the shell completion offers.

#include <string>
#include <string_view>

#include "cli/verbs.h"

namespace kestravo::cli {

// The usage line of a verb, or of all verbs for an empty or unknown one,
// each beginning "usage: ".
std::string UsageOf(std::string_view verb);

std::string VerbHelp(const Verb& verb);
std::string WholeHelp();

// The completion's lists as bash assignments, for packaging/kestravo-cli.bash.in.
std::string CompletionLists();

}  // namespace kestravo::cli
