#pragma once

// How the window names an output format: in menus and the export dialog.

#include <QString>
#include <QStringList>
#include <string_view>

#include "forms/output.h"

namespace kestravo {

// A word of a form's row.
inline QString RowText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString FormatName(const output::FormatInfo& format) { return RowText(format.name); }

inline QString FormatDescription(const output::FormatInfo& format) { return RowText(format.description); }

// What it is, then the name the command line knows it by in brackets.
inline QString FormatLabel(const output::FormatInfo& format) {
    return QStringLiteral("%1 (%2)").arg(FormatDescription(format), FormatName(format));
}

// What the file chooser offers for a form: a filter of its usual extensions
// and the one added to a name typed without any.
struct FileKind {
    QString filter;
    QString suffix;
};

inline FileKind FileKindOf(const output::FormatInfo& format) {
    const auto extensions = format.kind == output::Kind::Assembler ? output::AssemblerExtensions() : format.extensions;
    const QString all = QStringLiteral("All files (*)");
    if (extensions.empty()) return {all, QString()};
    QStringList patterns;
    for (std::string_view extension : extensions) patterns << QStringLiteral("*") + RowText(extension);
    return {QStringLiteral("%1 (%2);;%3").arg(FormatDescription(format), patterns.join(QLatin1Char(' ')), all),
            patterns.front().mid(2)};
}

}  // namespace kestravo
