#pragma once

#include <QString>

#include "forms/output.h"
#include "table/sine_table.h"

namespace kestravo {

// What "Export table…" writes, and where.
struct ExportChoice {
    QString path;
    ElementType type = ElementType::S16;
    // For a sample outside the type's range.
    Overflow overflow = Overflow::Wrap;
    output::Options options;
};

}  // namespace kestravo
