#include "evaluator/errors.h"

namespace kestravo {

namespace {

// The length of the UTF-8 sequence at the start of `text` when it is valid
// and safe to show, 0 when its bytes must be escaped.
std::size_t ShowableSequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1 = code >= 0x80 && code <= 0x9F;
    // Line separators and the overrides that turn text around on the screen.
    const bool moves =
        code == 0x2028 || code == 0x2029 || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
    if (overlong || surrogate || c1 || moves || code > 0x10FFFF) return 0;
    return length;
}

void AppendEscaped(std::string& out, std::string_view text, char quote) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' || c == quote) {
            out += '\\';
            out += c;
            ++i;
            continue;
        }
        if (const std::size_t n = ShowableSequence(text.substr(i)); n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // \a to \r are the bytes 7 to 13.
        static constexpr std::string_view kLetters = "abtnvfr";
        if (c >= '\a' && c <= '\r') {
            out += '\\';
            out += kLetters[static_cast<std::size_t>(c - '\a')];
        } else if (c == '\0' && (i + 1 == text.size() || text[i + 1] < '0' || text[i + 1] > '7')) {
            out += "\\0";
        } else {
            const auto u = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (u >> 6));
            out += static_cast<char>('0' + ((u >> 3) & 7));
            out += static_cast<char>('0' + (u & 7));
        }
        ++i;
    }
}

std::string QuotedThen(std::string_view text, std::string_view tail, char quote = '"') {
    std::string m = Quoted(text, quote);
    m += tail;
    return m;
}

}  // namespace

std::string Quoted(std::string_view text, char quote) {
    std::string m;
    m.reserve(text.size() + 2);
    m += quote;
    AppendEscaped(m, text, quote);
    m += quote;
    return m;
}

std::string Shown(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = ShowableSequence(text.substr(i));
        if (n == 0) return Quoted(text);
        i += n;
    }
    return std::string(text);
}

void RaiseInvalidOp() { throw InvalidOpError(std::string(msg::InvalidOp)); }
void RaiseZeroDivide() { throw ZeroDivideError(std::string(msg::ZeroDivide)); }
void RaiseOverflow() { throw OverflowError(std::string(msg::Overflow)); }
void RaiseOutOfMemory() { throw OutOfMemoryError(std::string(msg::OutOfMemory)); }

void RaiseUnknown(std::string_view token) { throw InvalidOpError(QuotedThen(token, " unknown.")); }
void RaiseExpected(std::string_view what) { throw InvalidOpError(QuotedThen(what, " expected.")); }

void RaiseTooDeep(int limit) {
    throw InvalidOpError("Formula nested too deeply: more than " + std::to_string(limit) + " levels of parentheses");
}

void RaiseNotInteger(std::string_view text) {
    throw ConvertError(QuotedThen(text, " ist kein gültiger Integerwert", '\''));
}
void RaiseNotFloat(std::string_view text) {
    throw ConvertError(QuotedThen(text, " ist kein gültiger Gleitkommawert", '\''));
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    return text;
}

}  // namespace kestravo
