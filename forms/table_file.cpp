#include "forms/table_file.h"

#include "files/replace_file.h"
#include "forms/binary.h"

namespace kestravo {

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values) {
    ReplaceFile(path, [values](ByteSink& sink) { output::WriteWords(values, true, sink); });
}

}  // namespace kestravo
