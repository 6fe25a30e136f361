#include "table/output/source_text.h"

namespace kestravo::output {

std::vector<Part> PartsOf(const SineTable& table, const Options& options) {
    if (options.split == Split::LoHi)
        return {{options.name + "_lo", Part::Take::Low, ElementType::U8},
                {options.name + "_hi", Part::Take::High, ElementType::U8}};
    return {{options.name, Part::Take::Element, table.fit.type}};
}

void PutNumber(BufferedSink& out, std::int64_t value, int bytes, Radix radix, HexStyle hex, bool pattern) {
    if (pattern && value < 0) value &= bytes == 1 ? 0xFF : 0xFFFF;
    if (radix == Radix::Dec) {
        out.PutDecimal(value);
        return;
    }
    if (value < 0) out.Put('-');
    auto magnitude = static_cast<std::uint64_t>(value < 0 ? -value : value);
    char digits[16];
    int n = 2 * bytes;
    for (int k = n - 1; k >= 0; --k, magnitude >>= 4) digits[k] = "0123456789ABCDEF"[magnitude & 0xF];
    const std::string_view text(digits, static_cast<std::size_t>(n));
    switch (hex) {
    case HexStyle::ZeroX:
        out.Put("0x");
        out.Put(text);
        break;
    case HexStyle::Dollar:
        out.Put('$');
        out.Put(text);
        break;
    case HexStyle::SuffixH:
        // A leading letter would read as a name.
        if (digits[0] > '9') out.Put('0');
        out.Put(text);
        out.Put('h');
        break;
    }
}

namespace {

constexpr std::string_view kMadeBy = "Made by kestravo-cli; remake with:";

bool IsLineBreak(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A block comment ends at "*/"; "/*" inside one and a trigraph such as "??/"
// make compilers warn, and assemblers with a C preprocessor (xa) open a
// block at "/*" even inside a line comment. A blank between the two
// characters breaks each.
bool Breaks(char c, char next) {
    return (c == '*' && next == '/') || (c == '/' && next == '*') || (c == '?' && next == '?');
}

}  // namespace

namespace {

// The text inside a comment opened already: line breaks continue line
// comments, and nothing can close the comment early.
void PutCommentText(BufferedSink& out, std::string_view text, std::string_view line_comment) {
    const bool block = line_comment.empty();
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const char next = k + 1 < text.size() ? text[k + 1] : '\0';
        out.Put(c);
        if (Breaks(c, next)) out.Put(' ');
        // In line comments every line begins with the comment's mark, "\r\n"
        // being one line break.
        if (!block && IsLineBreak(c) && !(c == '\r' && next == '\n')) {
            out.Put(line_comment);
            out.Put(' ');
        }
    }
}

}  // namespace

void PutHeaderComment(BufferedSink& out, std::string_view command, std::string_view line_comment) {
    if (command.empty()) return;
    const bool block = line_comment.empty();
    if (block) {
        out.Put("/* ");
        out.Put(kMadeBy);
        out.Put("\n   ");
    } else {
        out.Put(line_comment);
        out.Put(' ');
        out.Put(kMadeBy);
        out.Put('\n');
        out.Put(line_comment);
        out.Put(' ');
    }
    PutCommentText(out, command, line_comment);
    out.Put(block ? "\n */\n" : "\n");
}

void PutOneLineComment(BufferedSink& out, std::string_view text, std::string_view line_comment) {
    if (text.empty()) return;
    const bool block = line_comment.empty();
    out.Put(block ? std::string_view("/*") : line_comment);
    out.Put(' ');
    PutCommentText(out, text, line_comment);
    out.Put(block ? " */\n" : "\n");
}

}  // namespace kestravo::output
