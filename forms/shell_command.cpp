#include "forms/shell_command.h"

#include <algorithm>

namespace kestravo::output {

namespace {

constexpr std::string_view kPlain = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";

bool Splits(char c, char next) {
    return (c == '*' && next == '/') || (c == '/' && next == '*') || (c == '?' && next == '?');
}

}  // namespace

bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

std::string HexEscapes(std::string_view bytes) {
    std::string s = "$'";
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        s += "\\x";
        s += "0123456789abcdef"[u >> 4];
        s += "0123456789abcdef"[u & 0xF];
    }
    return s + "'";
}

std::string ShellQuote(std::string_view word) {
    if (!word.empty() && word.find_first_not_of(kPlain) == std::string_view::npos) return std::string(word);
    std::string q;
    bool open = false;
    auto close = [&] {
        if (open) q += '\'';
        open = false;
    };
    for (std::size_t p = 0; p < word.size();) {
        const char c = word[p];
        if (!IsPrintableAscii(c)) {
            const std::size_t end =
                std::find_if(word.begin() + static_cast<std::ptrdiff_t>(p), word.end(), IsPrintableAscii) -
                word.begin();
            close();
            q += HexEscapes(word.substr(p, end - p));
            p = end;
            continue;
        }
        ++p;
        if (c == '\'') {
            close();
            q += "\\'";
            continue;
        }
        if (!open) q += '\'';
        open = true;
        q += c;
        if (p < word.size() && Splits(c, word[p])) q += "''";
    }
    close();
    return q.empty() ? "''" : q;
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
