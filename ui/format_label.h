#pragma once

// How the window names an output format: in menus and the export dialog.

#include <QString>

#include "table/output/output.h"

namespace kestravo {

inline QString FormatName(const output::FormatInfo& format) {
    return QString::fromUtf8(format.name.data(), static_cast<qsizetype>(format.name.size()));
}

// The description, with the name the command line knows it by.
inline QString FormatLabel(const output::FormatInfo& format) {
    const QString description =
        QString::fromUtf8(format.description.data(), static_cast<qsizetype>(format.description.size()));
    return QStringLiteral("%1 (%2)").arg(description, FormatName(format));
}

}  // namespace kestravo
