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
    case HexStyle::ZeroX: out.Put("0x"); out.Put(text); break;
    case HexStyle::Dollar: out.Put('$'); out.Put(text); break;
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
// make compilers warn. A blank between the two characters breaks each.
void PutBlockText(BufferedSink& out, std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        out.Put(c);
        const char next = k + 1 < text.size() ? text[k + 1] : '\0';
        if ((c == '*' && next == '/') || (c == '/' && next == '*') || (c == '?' && next == '?')) out.Put(' ');
    }
}

}  // namespace

void PutHeaderComment(BufferedSink& out, std::string_view command, std::string_view line_comment) {
    if (command.empty()) return;
    if (line_comment.empty()) {
        out.Put("/* ");
        out.Put(kMadeBy);
        out.Put("\n   ");
        PutBlockText(out, command);
        out.Put("\n */\n");
        return;
    }
    out.Put(line_comment);
    out.Put(' ');
    out.Put(kMadeBy);
    out.Put('\n');
    out.Put(line_comment);
    out.Put(' ');
    for (std::size_t k = 0; k < command.size(); ++k) {
        const char c = command[k];
        out.Put(c);
        // A break outside "\r\n" ends the comment line, so the next begins
        // with the comment's mark again.
        if (IsLineBreak(c) && !(c == '\r' && k + 1 < command.size() && command[k + 1] == '\n')) {
            out.Put(line_comment);
            out.Put(' ');
        }
    }
    out.Put('\n');
}

}  // namespace kestravo::output
