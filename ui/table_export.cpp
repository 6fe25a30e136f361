#include "ui/table_export.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>
#include <exception>

#include "files/posix_file.h"
#include "files/replace_file.h"
#include "table/errors.h"

namespace kestravo {

namespace {

// Decodes what is written straight into the text the clipboard takes; a
// character may arrive in two pieces.
class QStringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override {
        text += decoder_(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    QString text;

private:
    QStringDecoder decoder_{QStringDecoder::Utf8};
};

}  // namespace

SineTable TableAs(std::span<const std::int16_t> values, const Fit& fit) {
    SineTable table;
    table.fit = fit;
    const std::size_t per_sample = static_cast<std::size_t>(SlotsOf(fit.type));
    table.values.resize(values.size() * per_sample);
    // A block at a time, as a generation fits its samples.
    constexpr std::size_t kBlock = 4096;
    std::int64_t rounded[kBlock];
    for (std::size_t first = 0; first < values.size(); first += kBlock) {
        const std::size_t count = std::min(kBlock, values.size() - first);
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), count, rounded);
        const BlockResult r = FitSamples(rounded, static_cast<std::int32_t>(count), static_cast<std::int32_t>(first),
                                         fit, table.values.data() + first * per_sample);
        if (r.error) std::rethrow_exception(r.error);
        table.misfits += r.misfits;
    }
    return table;
}

std::string MisfitNote(const SineTable& table) {
    const std::int64_t n = table.misfits;
    if (n == 0) return {};
    const ElementRange range = RangeOf(table.fit.type);
    return std::to_string(n) + (n == 1 ? " sample lay" : " samples lay") + " outside " + std::to_string(range.min) +
           ".." + std::to_string(range.max) + (n == 1 ? " and was " : " and were ") +
           (table.fit.overflow == Overflow::Clamp ? "clamped to its limits." : "wrapped.");
}

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folders in which the kernel shows this process's descriptors, as
// their real paths: /proc/PID/fd and /proc/PID/task/TID/fd.
bool IsOwnDescriptorFolder(std::string_view folder) {
    const std::string own = "/proc/" + std::to_string(getpid());
    if (!folder.starts_with(own)) return false;
    folder.remove_prefix(own.size());
    if (folder == "/fd") return true;
    if (!folder.starts_with("/task/") || !folder.ends_with("/fd")) return false;
    const std::string_view thread = folder.substr(6, folder.size() - 9);
    return !thread.empty() && std::all_of(thread.begin(), thread.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool LeadsToOwnDescriptor(const std::string& path) {
    constexpr int kMaxLinks = 40;
    std::string current = path;
    for (int hops = 0; hops <= kMaxLinks && !current.empty(); ++hops) {
        // The core's names for descriptors; "-", as the user typed it, is a file.
        if ((hops > 0 || current != "-") && DescriptorNamed(current) >= 0) return true;
        char folder[PATH_MAX];
        if (realpath(FolderOf(current).c_str(), folder) && IsOwnDescriptorFolder(folder)) return true;
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return false;
        const std::string next(target, static_cast<std::size_t>(length));
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
    return false;
}

std::string WindowFile(const std::string& path) {
    if (LeadsToOwnDescriptor(path)) RaiseErrno(EACCES);
    if (DescriptorNamed(path) < 0) return path;
    // "-": the same place spelled so that the core opens it as a file.
    return (path.starts_with('/') ? "/." : "./") + path;
}

std::optional<QString> TableText(const SineTable& table, const output::Options& options) {
    output::Check(options, table.fit.type);
    CountingSink counted;
    output::Write(table, options, counted);
    if (counted.size > kClipboardLimit) return std::nullopt;
    QStringSink sink;
    sink.text.reserve(static_cast<qsizetype>(counted.size));
    output::Write(table, options, sink);
    return std::move(sink.text);
}

void ExportTableFile(const std::string& path, const SineTable& table, const output::Options& options) {
    output::Check(options, table.fit.type);
    try {
        ReplaceFile(WindowFile(path), [&](ByteSink& sink) { output::Write(table, options, sink); });
    } catch (const InOutError& e) {
        throw InOutError(e.code(), FileFailureMessage(path, e), e.os_error());
    }
}

}  // namespace kestravo
