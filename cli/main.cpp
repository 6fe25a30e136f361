// kestravo-cli: the tool's formulas and tables from the shell, computed by the
// same core as the window.

#include <unistd.h>

#include <clocale>
#include <exception>
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/verbs.h"
#include "evaluator/errors.h"
#include "files/replace_file.h"
#include "table/errors.h"

namespace kestravo::cli {

void WriteStandardOutput(std::string_view text) {
    try {
        WriteToDescriptor(1, [text](ByteSink& sink) { sink.Write(text); });
    } catch (const InOutError&) {
        RaiseFileFailure("standard output");
    }
}

void RaiseFileFailure(std::string_view file) {
    try {
        throw;
    } catch (const InOutError& e) {
        throw Failure(FileFailureMessage(file, e));
    }
}

void SaveOutput(const std::optional<std::string>& path, const Producer& produce) {
    try {
        if (path)
            ReplaceFile(*path, produce);
        else
            WriteToDescriptor(STDOUT_FILENO, produce);
    } catch (const InOutError&) {
        RaiseFileFailure(path ? *path : "standard output");
    }
}

}  // namespace kestravo::cli

namespace {

// Whatever a message holds, it is one line that cannot drive the terminal.
void PrintError(std::string_view message) { std::cerr << "kestravo-cli: " << kestravo::Shown(message) << std::endl; }

}  // namespace

int main(int argc, char** argv) {
    // Number formatting and strtold must not follow the user's locale.
    std::setlocale(LC_ALL, "C");
    using namespace kestravo::cli;
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << UsageOf("");
        return 2;
    }
    const std::string verb = args.front();
    args.erase(args.begin());
    try {
        if (verb == "--help" || verb == "-h" || verb == "help") {
            WriteStandardOutput(WholeHelp());
            return 0;
        }
        if (verb == "--version") {
            WriteStandardOutput("kestravo-cli " KESTRAVO_VERSION "\n");
            return 0;
        }
        // For the build, which makes the shell completion from it.
        if (verb == "--completion-lists") {
            WriteStandardOutput(CompletionLists());
            return 0;
        }
        if (const Verb* v = FindVerb(verb)) return v->run(args);
        throw UsageError("unknown verb " + kestravo::Shown(verb));
    } catch (const UsageError& e) {
        std::cerr << "kestravo-cli: " << kestravo::Shown(e.what()) << '\n' << UsageOf(verb);
        return 2;
    } catch (const Failure& e) {
        PrintError(e.what());
        return 1;
    } catch (const kestravo::Error& e) {
        PrintError(kestravo::ErrorBoxText(e.what()));
        return 1;
    } catch (const std::bad_alloc&) {
        PrintError(kestravo::ErrorBoxText(kestravo::msg::OutOfMemory));
        return 1;
    }
}
