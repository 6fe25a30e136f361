#include "evaluator/errors.h"

namespace kestravo {

namespace {
std::string Quoted(std::string_view text, std::string_view tail) {
    std::string m;
    m.reserve(text.size() + tail.size() + 2);
    m += '"';
    m += text;
    m += '"';
    m += tail;
    return m;
}

// A NUL would end the message wherever it is read as a C string (what(),
// the error box), cutting off the rest; it is shown as \0 instead.
std::string Apostrophed(std::string_view text, std::string_view tail) {
    std::string m;
    m.reserve(text.size() + tail.size() + 2);
    m += '\'';
    for (char c : text) {
        if (c == '\0')
            m += "\\0";
        else
            m += c;
    }
    m += '\'';
    m += tail;
    return m;
}
}  // namespace

void RaiseInvalidOp() { throw InvalidOpError(std::string(msg::InvalidOp)); }
void RaiseZeroDivide() { throw ZeroDivideError(std::string(msg::ZeroDivide)); }
void RaiseOverflow() { throw OverflowError(std::string(msg::Overflow)); }
void RaiseOutOfMemory() { throw OutOfMemoryError(std::string(msg::OutOfMemory)); }

void RaiseUnknown(std::string_view token) { throw InvalidOpError(Quoted(token, " unknown.")); }
void RaiseExpected(std::string_view what) { throw InvalidOpError(Quoted(what, " expected.")); }

void RaiseTooDeep(int limit) {
    throw InvalidOpError("Formula nested too deeply: more than " + std::to_string(limit) + " levels of parentheses");
}

void RaiseNotInteger(std::string_view text) { throw ConvertError(Apostrophed(text, " ist kein gültiger Integerwert")); }
void RaiseNotFloat(std::string_view text) {
    throw ConvertError(Apostrophed(text, " ist kein gültiger Gleitkommawert"));
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    return text;
}

}  // namespace kestravo
