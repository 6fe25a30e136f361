#pragma once

// How the window names an output format: in menus and the export dialog.

#include <QString>

#include "table/output/output.h"

namespace kestravo {

inline QString FormatName(const output::FormatInfo& format) {
    return QString::fromUtf8(format.name.data(), static_cast<qsizetype>(format.name.size()));
}

inline QString FormatDescription(const output::FormatInfo& format) {
    return QString::fromUtf8(format.description.data(), static_cast<qsizetype>(format.description.size()));
}

// The name the command line knows it by, then what it is.
inline QString FormatLabel(const output::FormatInfo& format) {
    return QStringLiteral("%1 - %2").arg(FormatName(format), FormatDescription(format));
}

}  // namespace kestravo
