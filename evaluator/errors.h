#pragma once

// The one error hierarchy of the tool. Each kind carries the message the user
// sees; the German texts are the run-time messages users of the tool know.

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestravo {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Also the kind of the evaluator's own syntax errors.
class InvalidOpError : public Error {
public:
    using Error::Error;
};

class ZeroDivideError : public Error {
public:
    using Error::Error;
};

class OverflowError : public Error {
public:
    using Error::Error;
};

class ConvertError : public Error {
public:
    using Error::Error;
};

class OutOfMemoryError : public Error {
public:
    using Error::Error;
};

// A long generation stopped by the user: not a failure, so no error box.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

namespace msg {
inline constexpr std::string_view InvalidOp = "Ungültige Gleitkommaoperation";
inline constexpr std::string_view ZeroDivide = "Gleitkommadivision durch Null";
inline constexpr std::string_view Overflow = "Gleitkommaüberlauf";
inline constexpr std::string_view OutOfMemory = "Zu wenig Arbeitsspeicher";
}  // namespace msg

[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseZeroDivide();
[[noreturn]] void RaiseOverflow();
[[noreturn]] void RaiseOutOfMemory();

// "\"%s\" unknown." and "\"%s\" expected.", the evaluator's syntax errors.
[[noreturn]] void RaiseUnknown(std::string_view token);
[[noreturn]] void RaiseExpected(std::string_view what);
// Nesting beyond the evaluator's limit.
[[noreturn]] void RaiseTooDeep(int limit);

// "'%s' ist kein gültiger Integerwert" / "... Gleitkommawert".
[[noreturn]] void RaiseNotInteger(std::string_view text);
[[noreturn]] void RaiseNotFloat(std::string_view text);

// Runs f, turning a failed allocation (or a size beyond what can be
// allocated) into the tool's out-of-memory error.
template <class F>
decltype(auto) OrOutOfMemory(F&& f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
    }
}

// Text the user gave, as every message shows it: between `quote`s, on one
// line, and unable to drive a terminal. Backslash, the quote, control bytes,
// DEL, C1 controls, the bidirectional overrides and bytes of invalid UTF-8
// are escaped as C writes them: \\, \", \n, \0, \033, \302\233.
std::string Quoted(std::string_view text, char quote = '"');
// The text as it is where nothing in it needs escaping, Quoted otherwise:
// for a message that shows a name or a word without quotes of its own.
std::string Shown(std::string_view text);

// The text of the error box: the message, with "." appended when its last
// character sorts after ".".
std::string ErrorBoxText(std::string_view message);

}  // namespace kestravo
