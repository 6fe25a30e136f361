/*
 * Saves 16-bit values, high byte first, through a producer handed to ReplaceFile with the path.
 */
#include "table/table_file.h"

#include "table/output/binary.h"
#include "table/replace_file.h"

namespace kestravo {

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values) {
    ReplaceFile(path, [values](ByteSink& sink) { output::WriteWords(values, true, sink); });
}

}  // namespace kestravo
