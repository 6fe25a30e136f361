// kestravo-cli: the tool's formulas and tables from the shell, computed by the
// same core as the window.

#include <clocale>
#include <exception>
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "evaluator/errors.h"

namespace {

constexpr const char* kUsage = "usage: kestravo-cli eval [--hex] FORMULA...";

constexpr const char* kHelp =
    "kestravo-cli: wave tables of 16-bit values, computed in 80-bit extended precision\n"
    "\n"
    "  kestravo-cli eval [--hex] FORMULA...\n"
    "      Evaluate each FORMULA as a field of the sine page would and print its\n"
    "      value, one line each: the shortest decimal form that reads back to the\n"
    "      same extended value, or with --hex the exact hexadecimal form.\n"
    "\n"
    "Errors print \"kestravo-cli: \" and the message on standard error and exit\n"
    "with 1; bad usage exits with 2.\n";

void PrintError(std::string_view message) {
    std::cerr << "kestravo-cli: " << kestravo::ErrorBoxText(message) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    // Number formatting and strtold must not follow the user's locale.
    std::setlocale(LC_ALL, "C");
    using namespace kestravo::cli;
    Args args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    std::string verb = args.front();
    args.erase(args.begin());
    try {
        if (verb == "--help" || verb == "-h" || verb == "help") {
            std::cout << kHelp;
            return 0;
        }
        if (verb == "eval") return RunEval(args);
        throw UsageError("unknown verb " + verb);
    } catch (const UsageError& e) {
        std::cerr << "kestravo-cli: " << e.what() << '\n' << kUsage << '\n';
        return 2;
    } catch (const kestravo::Error& e) {
        PrintError(e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        PrintError(kestravo::msg::OutOfMemory);
        return 1;
    }
}
