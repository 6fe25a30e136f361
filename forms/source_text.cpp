#include "forms/source_text.h"

#include "forms/shell_command.h"

namespace kestravo::output {

std::vector<Part> PartsOf(const SineTable& table, const Options& options) {
    if (options.split == Split::LoHi)
        return {{options.name + "_lo", Part::Take::Low, ElementType::U8},
                {options.name + "_hi", Part::Take::High, ElementType::U8}};
    return {{options.name, Part::Take::Element, table.fit.type}};
}

void PutNumber(BufferedSink& out, std::int64_t value, int bytes, Radix radix, HexStyle hex, bool pattern) {
    if (pattern && value < 0) value &= static_cast<std::int64_t>(MaskOf(bytes));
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

// A block comment ends at "*/"; "/*" inside one and a trigraph such as "??/"
// make compilers warn, and assemblers with a C preprocessor (xa) open a
// block at "/*" even inside a line comment. A blank between the two
// characters breaks each.
bool Breaks(char c, char next) {
    return (c == '*' && next == '/') || (c == '/' && next == '*') || (c == '?' && next == '?');
}

// Where the shell is in the command: outside quotes, in '...' or in $'...'.
enum class Quote : std::uint8_t { None, Single, Dollar };

// The command cut where a line may end: each piece is whole (a quote's
// opening, an escape), and carries the quoting it begins in.
struct Piece {
    std::string text;
    Quote quote;
};

std::vector<Piece> Pieces(std::string_view command) {
    std::vector<Piece> pieces;
    Quote quote = Quote::None;
    for (std::size_t k = 0; k < command.size(); ++k) {
        const char c = command[k];
        const char next = k + 1 < command.size() ? command[k + 1] : '\0';
        std::string text(1, c);
        const Quote at = quote;
        if (!IsPrintableAscii(c)) {
            // Only a command not made by ShellCommand holds such a byte.
            // In quotes: closed, escaped and opened again; in $'...': the
            // escape alone.
            const std::string escape = HexEscapes(text);
            text = quote == Quote::Dollar ? escape.substr(2, 4) : escape;
            if (quote == Quote::Single) text.append("'").insert(0, 1, '\'');
        } else if (quote == Quote::Single) {
            if (c == '\'') quote = Quote::None;
        } else if (quote == Quote::Dollar) {
            if (c == '\'') {
                quote = Quote::None;
            } else if (c == '\\' && next == 'x' && k + 3 < command.size()) {
                text = std::string(command.substr(k, 4));
                k += 3;
            } else if (c == '\\' && next != '\0') {
                text += next;
                ++k;
            }
        } else if (c == '\'') {
            quote = Quote::Single;
        } else if (c == '$' && next == '\'') {
            text += next;
            ++k;
            quote = Quote::Dollar;
        } else if (c == '\\' && next != '\0') {
            text += next;
            ++k;
        }
        pieces.push_back({std::move(text), at});
        if (Breaks(c, next)) pieces.push_back({" ", quote});
    }
    return pieces;
}

// How a line ends before a piece, and how the next begins again.
std::string_view LineEnd(Quote quote) { return quote == Quote::None ? "\\" : "'\\"; }
std::string_view LineAgain(Quote quote) { return quote == Quote::None ? "" : quote == Quote::Single ? "'" : "$'"; }

}  // namespace

namespace {

// The text inside a comment opened already, on its one line: printable
// ASCII, as the header comment's, and nothing can close the comment early.
void PutCommentText(BufferedSink& out, std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        const char next = k + 1 < text.size() ? text[k + 1] : '\0';
        if (IsPrintableAscii(c))
            out.Put(c);
        else
            out.Put(HexEscapes(std::string_view(&c, 1)));
        if (Breaks(c, next)) out.Put(' ');
    }
}

}  // namespace

void PutHeaderComment(BufferedSink& out, std::string_view command, std::string_view line_comment) {
    if (command.empty()) return;
    const bool block = line_comment.empty();
    const std::string mark = block ? "" : std::string(line_comment) + " ";
    out.Put(block ? "/* " : mark);
    out.Put(kMadeBy);
    out.Put('\n');
    // Lines of kMaxCommentColumns at most, the line's end included. A long
    // command goes on after "\" at a blank or, in a long word, anywhere a
    // quote can be closed and opened again; a block's further lines begin
    // at their first column, so a word cut there is still one word.
    const std::vector<Piece> pieces = Pieces(command);
    std::string line = block ? "   " : mark;
    std::size_t begun = line.size();  // what the line holds before the command's text
    std::size_t blank = 0;            // the line's last blank outside quotes, 0: none
    std::size_t from_blank = 0;       // the piece after it
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (line.size() + p.text.size() + 3 > kMaxCommentColumns && line.size() > begun) {
            if (blank != 0) {
                out.Put(std::string_view(line).substr(0, blank + 1));
                k = from_blank;
            } else {
                out.Put(line);
            }
            const Quote quote = pieces[k].quote;
            out.Put(blank != 0 ? "\\" : LineEnd(quote));
            out.Put('\n');
            line = mark + std::string(blank != 0 ? "" : LineAgain(quote));
            begun = line.size();
            blank = 0;
            --k;
            continue;
        }
        if (p.quote == Quote::None && p.text == " ") {
            blank = line.size();
            from_blank = k + 1;
        }
        line += p.text;
    }
    out.Put(line);
    out.Put(block ? "\n */\n" : "\n");
}

void PutOneLineComment(BufferedSink& out, std::string_view text, std::string_view line_comment) {
    if (text.empty()) return;
    const bool block = line_comment.empty();
    out.Put(block ? std::string_view("/*") : line_comment);
    out.Put(' ');
    PutCommentText(out, text);
    out.Put(block ? " */\n" : "\n");
}

}  // namespace kestravo::output
