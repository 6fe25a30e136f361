#pragma once

// The table's own errors: counts, samples that do not fit their element, and
// files. They share the evaluator's hierarchy, so one handler shows them all.

#include <cstdint>
#include <string>
#include <string_view>

#include "evaluator/errors.h"

namespace kestravo {

// The file error codes of the platform, each with its message (written in
// errors.cpp's table). Any other errno E has the code kOtherFileErrors + E,
// clear of those, so that EIO (5) cannot read as an access denied.
enum FileErrorCode : int {
    kFileNotFound = 2,
    kInvalidFileName = 3,
    kTooManyOpenFiles = 4,
    kFileAccessDenied = 5,
    // Also a write that takes nothing.
    kDiskFull = 101,
};
inline constexpr int kOtherFileErrors = 1000;

// A file that could not be written. `code` is the file error code the
// message is for, a FileErrorCode or above kOtherFileErrors; `os_error` is
// the system's errno behind it, 0 when there is none (a short write).
class InOutError : public Error {
public:
    InOutError(int code, const std::string& message, int os_error = 0)
        : Error(message), code_(code), os_error_(os_error) {}
    int code() const noexcept { return code_; }
    int os_error() const noexcept { return os_error_; }

private:
    int code_;
    int os_error_;
};

// "FILE: MESSAGE (SYSTEM WORDS).", as the command line and the window tell a
// file's error; without the system's words where no errno lies behind it.
std::string FileFailureMessage(std::string_view file, const InOutError& e);

// A sample outside its element's range under the "error" overflow policy.
class MisfitError : public Error {
public:
    MisfitError(const std::string& message, std::int32_t index, std::int64_t value)
        : Error(message), index_(index), value_(value) {}
    std::int32_t index() const noexcept { return index_; }
    std::int64_t value() const noexcept { return value_; }

private:
    std::int32_t index_;
    std::int64_t value_;
};

// A table that does not keep to the fold asked for, and a count that fold
// cannot divide.
class FoldError : public Error {
public:
    using Error::Error;
};
class FoldCountError : public Error {
public:
    using Error::Error;
};

// "a table folded in half needs an even count, not 321"; `kind` is "half"
// or "quarters".
[[noreturn]] void RaiseFoldCount(std::string_view kind, std::int32_t count);
// "cannot fold in quarters: sample 37 is 1204, its mirror sample 90 is 1203",
// and where the mirror is K less the sample, ", not K - 1204".
[[noreturn]] void RaiseFoldBreak(std::string_view kind, std::int64_t index, std::int64_t value, std::int64_t mirror,
                                 std::int64_t mirror_value);
[[noreturn]] void RaiseFoldBreak(std::string_view kind, std::int64_t index, std::int64_t value, std::int64_t mirror,
                                 std::int64_t mirror_value, std::int64_t k);

// A table count below zero, named by its field's label ("Values:").
[[noreturn]] void RaiseNegativeCount(std::string_view field);

// "sample 93 is 40000, outside -32768..32767 (s16)".
[[noreturn]] void RaiseMisfit(std::int32_t index, std::int64_t value, std::int64_t min, std::int64_t max,
                              std::string_view type_name);

// The message of a file error code: its own, or "E/A-Fehler CODE".
std::string InOutMessage(int code);
[[noreturn]] void RaiseInOut(int code, int os_error = 0);
// The same, with what the code's message alone would not tell: "E/A-Fehler
// 1006: nothing reads from this pipe".
[[noreturn]] void RaiseInOut(int code, int os_error, std::string_view detail);

}  // namespace kestravo
