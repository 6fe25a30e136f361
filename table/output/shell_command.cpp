#include "table/output/shell_command.h"

namespace kestravo::output {

namespace {

constexpr std::string_view kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";

bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\n') || u == 0x7F;
}

bool Splits(char c, char next) {
    return (c == '*' && next == '/') || (c == '/' && next == '*') || (c == '?' && next == '?');
}

}  // namespace

std::string ShellQuote(std::string_view word) {
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) return std::string(word);
    std::string q = "'";
    for (std::size_t p = 0; p < word.size(); ++p) {
        const char c = word[p];
        if (c == '\'') {
            q += "'\\''";
            continue;
        }
        if (IsControl(c)) {
            const auto u = static_cast<unsigned char>(c);
            q += "'\"$(printf '\\";
            q += static_cast<char>('0' + (u >> 6));
            q += static_cast<char>('0' + ((u >> 3) & 7));
            q += static_cast<char>('0' + (u & 7));
            q += "')\"'";
            continue;
        }
        q += c;
        if (p + 1 < word.size() && Splits(c, word[p + 1])) q += "''";
    }
    q += '\'';
    return q;
}

std::string ShellCommand(std::span<const std::string> words) {
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty()) line += ' ';
        line += ShellQuote(w);
    }
    return line;
}

}  // namespace kestravo::output
