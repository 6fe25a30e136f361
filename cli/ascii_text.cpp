#include "cli/ascii_text.h"

#include "evaluator/errors.h"

namespace kestravo::cli {

namespace {

// The length of the UTF-8 sequence the text begins with; 0 where it is
// invalid, overlong forms, surrogates and code points beyond U+10FFFF among
// them.
std::size_t SequenceLength(std::string_view s) {
    const auto byte = [s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
    return n;
}

// TOML's escape of a valid sequence: \uXXXX, or \UXXXXXXXX beyond U+FFFF.
std::string Escape(std::string_view sequence) {
    std::uint32_t code = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k)
        code = code << 6 | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    const int digits = code > 0xFFFF ? 8 : 4;
    std::string escape = digits == 8 ? "\\U" : "\\u";
    for (int k = digits - 1; k >= 0; --k) escape += "0123456789ABCDEF"[code >> (4 * k) & 0xF];
    return escape;
}

}  // namespace

// Walks the file as TOML reads it, comments, the four kinds of strings and
// everything else, writing what the parser is given.
class AsciiWriter {
public:
    AsciiWriter(std::string_view text, AsciiText& out) : in_(text), out_(out) { out_.lines_.emplace_back(); }

    void Run() {
        while (!AtEnd()) {
            const char c = in_[at_];
            if (c == '#') {
                while (!AtEnd() && in_[at_] != '\n') Copy(Length() > 1 ? "?" : Current());
            } else if (c == '"' || c == '\'') {
                String(c);
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                throw FileFault(Here(), Quoted(Current()) +
                                            " outside quotes: only a quoted key or text may hold a character "
                                            "beyond ASCII");
            } else {
                Copy(Current());
            }
        }
    }

private:
    bool AtEnd() const { return at_ >= in_.size(); }
    bool At(std::string_view s) const { return in_.substr(at_).starts_with(s); }
    Place Here() const { return {line_, column_}; }

    // The current character's bytes; a fault where they are no UTF-8.
    std::size_t Length() const {
        const std::size_t n = SequenceLength(in_.substr(at_));
        if (n == 0) throw FileFault(Here(), "invalid UTF-8 " + Quoted(in_.substr(at_, 1)));
        return n;
    }
    std::string_view Current() const { return in_.substr(at_, Length()); }

    // Steps over the current character, writing `text` for it.
    void Copy(std::string_view text) {
        const bool newline = in_[at_] == '\n';
        at_ += Length();
        out_.text_ += text;
        if (newline) {
            ++line_;
            column_ = 1;
            written_ = 1;
            out_.lines_.emplace_back();
            return;
        }
        if (text.size() > 1) out_.lines_.back().push_back({written_, static_cast<std::uint32_t>(text.size())});
        ++column_;
        written_ += static_cast<std::uint32_t>(text.size());
    }

    // The string's content: a basic string's as it stands, each character
    // beyond ASCII escaped; a literal string's as a basic string's where it
    // holds such a character.
    void String(char quote) {
        const Place opened = Here();
        const std::string delimiter(At(std::string(3, quote)) ? 3 : 1, quote);
        const bool multiline = delimiter.size() == 3;
        const bool literal = quote == '\'';
        const bool converted = literal && HoldsBeyondAscii(delimiter);
        const std::string written(delimiter.size(), converted ? '"' : quote);
        for (std::size_t k = 0; k < delimiter.size(); ++k) Copy(std::string_view(written).substr(k, 1));
        for (;;) {
            if (AtEnd() || (!multiline && in_[at_] == '\n'))
                throw FileFault(opened, "this string has no closing " + delimiter);
            const char c = in_[at_];
            if (!literal && c == '\\') {
                const Place escape = Here();
                Copy("\\");
                if (AtEnd() || (!multiline && in_[at_] == '\n')) continue;
                if (static_cast<unsigned char>(in_[at_]) >= 0x80)
                    throw FileFault(escape, Quoted("\\" + std::string(Current())) + " is no escape");
                Copy(Current());
                continue;
            }
            if (At(delimiter)) {
                // Up to two quotes more are the content's last.
                std::size_t extra = 0;
                while (multiline && extra < 2 && at_ + 3 + extra < in_.size() && in_[at_ + 3 + extra] == quote) ++extra;
                for (std::size_t k = 0; k < extra; ++k) Copy(std::string(1, quote));
                for (std::size_t k = 0; k < delimiter.size(); ++k) Copy(std::string_view(written).substr(k, 1));
                return;
            }
            if (static_cast<unsigned char>(c) >= 0x80)
                Copy(Escape(Current()));
            else if (converted && (c == '\\' || c == '"'))
                Copy("\\" + std::string(1, c));
            else
                Copy(Current());
        }
    }

    // Whether the literal string beginning here holds a character beyond
    // ASCII before its end.
    bool HoldsBeyondAscii(const std::string& delimiter) const {
        const std::size_t begin = at_ + delimiter.size();
        std::size_t end = in_.find(delimiter, begin);
        if (delimiter.size() == 1) end = std::min(end, in_.find('\n', begin));
        const std::string_view content = in_.substr(begin, end == std::string_view::npos ? end : end - begin);
        for (char c : content)
            if (static_cast<unsigned char>(c) >= 0x80) return true;
        return false;
    }

    std::string_view in_;
    AsciiText& out_;
    std::size_t at_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t column_ = 1;
    std::uint32_t written_ = 1;  // the column in the text written
};

AsciiText::AsciiText(std::string_view text) { AsciiWriter(text, *this).Run(); }

Place AsciiText::Original(Place place) const {
    if (place.line < 1 || place.line > lines_.size()) return place;
    std::uint32_t shift = 0;
    for (const Wide& w : lines_[place.line - 1]) {
        if (place.column < w.column + w.width) {
            if (place.column > w.column) place.column = w.column;
            break;
        }
        shift += w.width - 1;
    }
    return {place.line, place.column - shift};
}

}  // namespace kestravo::cli
