// kestravo-cli: the tool's formulas and tables from the shell, computed by the
// same core as the window.

#include <clocale>
#include <exception>
#include <iostream>
#include <new>

#include "cli/commands.h"
#include "evaluator/errors.h"

namespace {

constexpr const char* kUsage =
    "usage: kestravo-cli eval [--hex] FORMULA...\n"
    "       kestravo-cli sine [--values T] [--amplitude T] [--frequency T] [--angle T]\n"
    "                         [--offset T] [--soften T] [-o FILE] [--format F]\n"
    "       kestravo-cli formula [--values N] [--formula T] [-o FILE] [--format F]";

constexpr const char* kHelp =
    "kestravo-cli: wave tables of 16-bit values, computed in 80-bit extended precision\n"
    "\n"
    "  kestravo-cli eval [--hex] FORMULA...\n"
    "      Evaluate each FORMULA as a field of the sine page would and print its\n"
    "      value, one line each: the shortest decimal form that reads back to the\n"
    "      same extended value, or with --hex the exact hexadecimal form.\n"
    "\n"
    "  kestravo-cli sine [--values T] [--amplitude T] [--frequency T] [--angle T]\n"
    "                    [--offset T] [--soften T] [-o FILE] [--format F]\n"
    "      The table of the sine page: value i is\n"
    "        round(exp(-i*soften/1000) * sin(3.141592653589/frequency*i + angle)\n"
    "              * amplitude + offset)\n"
    "      for i from 0 to values-1; each option is a formula. Defaults: values 320,\n"
    "      amplitude 30, frequency 320/5, angle 0, offset 0, soften 0.\n"
    "\n"
    "  kestravo-cli formula [--values N] [--formula T] [-o FILE] [--format F]\n"
    "      The table of the formula page: the formula evaluated once per sample,\n"
    "      with %x standing for the sample index. N is an integer (decimal, or\n"
    "      hexadecimal after $ or 0x). Defaults: 320 and\n"
    "      10*sin(PI/90*%x)+5*cos(PI/30*%x)+15.\n"
    "\n"
    "  -o FILE     write the table to FILE, replacing it only once it is complete;\n"
    "              without -o the table goes to standard output\n"
    "  --format F  be16  big-endian 16-bit words, the window's table file (default\n"
    "                    with -o)\n"
    "              le16  little-endian 16-bit words\n"
    "              text  one decimal value a line (default without -o)\n"
    "              c     a C array of int16_t\n"
    "              asm   lines of dc.w\n"
    "              c and asm begin with a comment holding the command that remakes\n"
    "              them. Values beyond -32768..32767 keep their low 16 bits, with a\n"
    "              warning on standard error.\n"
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
        if (verb == "sine") return RunSine(args);
        if (verb == "formula") return RunFormula(args);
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
