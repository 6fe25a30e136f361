#include "ui/table_export.h"

#include "table/replace_file.h"

namespace kestravo {

SineTable TableAs(std::span<const std::int16_t> values, ElementType type) {
    SineTable table;
    table.fit = Fit{type, Overflow::Wrap};
    table.values.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        table.values.push_back(FitSample(values[i], static_cast<std::int32_t>(i), table.fit, table.misfits));
    return table;
}

std::string PlainPath(const std::string& path) {
    if (DescriptorNamed(path) < 0) return path;
    // The same place spelled so that the kernel opens it as it opens any
    // file, with the save rules of a file.
    return (path.starts_with('/') ? "/." : "./") + path;
}

std::string TableText(const SineTable& table, const output::Options& options) {
    output::Check(options, table.fit.type);
    StringSink sink;
    output::Write(table, options, sink);
    return std::move(sink.text);
}

void ExportTableFile(const std::string& path, const SineTable& table, const output::Options& options) {
    output::Check(options, table.fit.type);
    ReplaceFile(PlainPath(path), [&](ByteSink& sink) { output::Write(table, options, sink); });
}

}  // namespace kestravo
