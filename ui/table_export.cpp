#include "ui/table_export.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>
#include <exception>

#include "files/replace_file.h"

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

std::string PlainPath(const std::string& path) {
    if (DescriptorNamed(path) < 0) return path;
    // The same place spelled so that the kernel opens it as it opens any
    // file, with the save rules of a file.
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
    ReplaceFile(PlainPath(path), [&](ByteSink& sink) { output::Write(table, options, sink); });
}

}  // namespace kestravo
