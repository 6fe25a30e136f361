#include "table/errors.h"

#include <cstring>

namespace kestravo {

void RaiseNegativeCount(std::string_view field) {
    throw InvalidOpError(std::string(field) + " the count must not be negative");
}

void RaiseMisfit(std::int32_t index, std::int64_t value, std::int64_t min, std::int64_t max,
                 std::string_view type_name) {
    throw MisfitError("sample " + std::to_string(index) + " is " + std::to_string(value) + ", outside " +
                          std::to_string(min) + ".." + std::to_string(max) + " (" + std::string(type_name) + ")",
                      index, value);
}

void RaiseFoldCount(std::string_view kind, std::int32_t count) {
    throw FoldCountError("a table folded in " + std::string(kind) + " needs a count " +
                         (kind == "half" ? "that is even" : "divisible by 4") + ", not " + std::to_string(count));
}

namespace {

std::string FoldBreak(std::string_view kind, std::int64_t index, std::int64_t value, std::int64_t mirror,
                      std::int64_t mirror_value) {
    return "cannot fold in " + std::string(kind) + ": sample " + std::to_string(index) + " is " +
           std::to_string(value) + ", its mirror sample " + std::to_string(mirror) + " is " +
           std::to_string(mirror_value);
}

}  // namespace

void RaiseFoldBreak(std::string_view kind, std::int64_t index, std::int64_t value, std::int64_t mirror,
                    std::int64_t mirror_value) {
    throw FoldError(FoldBreak(kind, index, value, mirror, mirror_value));
}

void RaiseFoldBreak(std::string_view kind, std::int64_t index, std::int64_t value, std::int64_t mirror,
                    std::int64_t mirror_value, std::int64_t k) {
    throw FoldError(FoldBreak(kind, index, value, mirror, mirror_value) + ", not " + std::to_string(k) + " - " +
                    std::to_string(value));
}

namespace {

struct FileErrorText {
    FileErrorCode code;
    const char* message;
};
constexpr FileErrorText kFileErrorTexts[] = {
    {kFileNotFound, "Datei nicht gefunden"},
    {kInvalidFileName, "Ungültiger Dateiname"},
    {kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
    {kFileAccessDenied, "Dateizugriff verweigert"},
    {kDiskFull, "Zu wenig Speicherplatz"},
};

}  // namespace

std::string InOutMessage(int code) {
    for (const FileErrorText& t : kFileErrorTexts)
        if (t.code == code) return t.message;
    return "E/A-Fehler " + std::to_string(code);
}

void RaiseInOut(int code, int os_error) { throw InOutError(code, InOutMessage(code), os_error); }

void RaiseInOut(int code, int os_error, std::string_view detail) {
    throw InOutError(code, InOutMessage(code) + ": " + std::string(detail), os_error);
}

std::string FileFailureMessage(std::string_view file, const InOutError& e) {
    std::string message = Shown(file) + ": " + e.what();
    if (e.os_error() != 0) message += std::string(" (") + std::strerror(e.os_error()) + ")";
    return message + ".";
}

}  // namespace kestravo
