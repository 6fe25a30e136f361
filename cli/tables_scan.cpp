#include "cli/tables_scan.h"

#include <string>

#include "cli/file_fault.h"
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

// Walks the text as TOML reads it: comments, the four kinds of strings, and
// everything else, which must be ASCII.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void Run() {
        while (!AtEnd()) {
            const char c = text_[at_];
            if (c == '#') {
                while (!AtEnd() && text_[at_] != '\n') Step();
            } else if (c == '"' || c == '\'') {
                String(c);
            } else if (static_cast<unsigned char>(c) >= 0x80) {
                const std::size_t n = Length();
                throw FileFault(Here(), Quoted(text_.substr(at_, n)) +
                                            " outside quotes: only a quoted key or text may hold a character "
                                            "beyond ASCII");
            } else {
                Step();
            }
        }
    }

private:
    bool AtEnd() const { return at_ >= text_.size(); }
    bool At(std::string_view s) const { return text_.substr(at_).starts_with(s); }
    Place Here() const { return {line_, column_}; }

    // The current character's bytes; a fault where they are no UTF-8.
    std::size_t Length() const {
        const std::size_t n = SequenceLength(text_.substr(at_));
        if (n == 0) throw FileFault(Here(), "invalid UTF-8 " + Quoted(text_.substr(at_, 1)));
        return n;
    }

    // Over one character, counting lines and columns.
    void Step() {
        if (text_[at_] == '\n') {
            ++line_;
            column_ = 1;
            ++at_;
            return;
        }
        at_ += Length();
        ++column_;
    }

    // A string from its opening quote to its closing one, which may have up
    // to two more quotes of its kind before it in a multi-line string.
    void String(char quote) {
        const Place opened = Here();
        const std::string delimiter(At(std::string(3, quote)) ? 3 : 1, quote);
        const bool multiline = delimiter.size() == 3;
        for (std::size_t k = 0; k < delimiter.size(); ++k) Step();
        for (;;) {
            if (AtEnd() || (!multiline && text_[at_] == '\n'))
                throw FileFault(opened, "this string has no closing " + delimiter);
            if (quote == '"' && text_[at_] == '\\') {
                Step();
                if (!AtEnd() && (multiline || text_[at_] != '\n')) Step();
                continue;
            }
            if (At(delimiter)) {
                for (std::size_t k = 0; k < delimiter.size(); ++k) Step();
                for (int extra = 0; multiline && extra < 2 && !AtEnd() && text_[at_] == quote; ++extra) Step();
                return;
            }
            Step();
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t line_ = 1;
    std::uint32_t column_ = 1;
};

}  // namespace

void ScanTables(std::string_view text) { Scanner(text).Run(); }

}  // namespace kestravo::cli
