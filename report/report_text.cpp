#include "report/report_text.h"

#include <charconv>
#include <string>

namespace kestravo::report {

namespace {

using State = Shown::State;

// Wide enough for the longest name, "fundamental_bin".
constexpr std::size_t kValueColumn = 17;

std::string Decimal(std::int64_t value) { return std::to_string(value); }

// To `decimals` places, with no sign on a value that rounds to zero.
std::string Fixed(double value, int decimals) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    std::string s(text, end);
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// The shortest digits that read back to the same double.
std::string Shortest(double value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string_view StateWord(State state) {
    switch (state) {
    case State::Value: break;
    case State::Missing: return "missing";
    case State::Infinite: return "infinite";
    case State::MinusInfinite: return "-infinite";
    }
    return {};
}

}  // namespace

std::string ShownText(const Shown& s) {
    if (s.state != State::Value) return std::string(StateWord(s.state)) + " (" + std::string(s.why) + ")";
    std::string text;
    if (const auto* i = std::get_if<std::int64_t>(&s.value))
        text = Decimal(*i);
    else
        text = Fixed(std::get<double>(s.value), s.decimals);
    if (!s.unit.empty()) text.append(" ").append(s.unit);
    return text;
}

void WriteText(const Figures& figures, ByteSink& sink) {
    std::string text;
    for (const Shown& s : Listing(figures)) {
        std::string line(s.name);
        line.resize(kValueColumn, ' ');
        text += line + ShownText(s) + "\n";
    }
    sink.Write(text);
}

void WriteJson(const Figures& figures, ByteSink& sink) {
    std::string text = "{\n";
    std::string notes;
    for (const Shown& s : Listing(figures)) {
        text.append("  \"").append(s.name).append("\": ");
        if (s.state != State::Value) {
            text += "null";
            notes.append(notes.empty() ? "" : ",\n").append("    \"").append(s.name).append("\": \"");
            notes.append(StateWord(s.state)).append(": ").append(s.why).append("\"");
        } else if (const auto* i = std::get_if<std::int64_t>(&s.value)) {
            text += Decimal(*i);
        } else {
            text += Shortest(std::get<double>(s.value));
        }
        text += ",\n";
    }
    text += notes.empty() ? "  \"notes\": {}\n" : "  \"notes\": {\n" + notes + "\n  }\n";
    text += "}\n";
    sink.Write(text);
}

}  // namespace kestravo::report
