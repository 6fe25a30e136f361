// Arbitrary bytes as a tables file. A finding, besides crashes, sanitizer
// reports and foreign exceptions: a fault placed outside the text or told
// without words, or an accepted file whose outputs its own checks refuse.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tables_file.h"
#include "files/sinks.h"
#include "forms/tables.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestravo;
    using namespace kestravo::cli;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TablesFile file;
    try {
        file = ParseTablesFile(text, "fuzz.toml");
    } catch (const FileFault& e) {
        std::uint32_t lines = 1;
        for (char c : text) lines += c == '\n';
        if (e.place().line < 1 || e.place().line > lines || e.place().column < 1)
            fuzz::Fail("a fault placed outside the text:",
                       std::to_string(e.place().line) + ":" + std::to_string(e.place().column));
        if (std::string_view(e.what()).empty()) fuzz::Fail("a fault without words");
        return 0;
    }
    if (file.outputs.empty()) fuzz::Fail("a file without outputs accepted");
    for (const OutputRecipe& o : file.outputs) {
        if (o.path.empty() || o.path.find('\0') != std::string::npos) fuzz::Fail("an output's name accepted:", o.path);
        if (o.tables.empty()) fuzz::Fail("an output without tables accepted:", o.path);
        // Its tables as empty ones of their types: what the writers make of
        // the recipe, short of computing it.
        std::vector<SineTable> tables(o.tables.size());
        std::vector<const SineTable*> of;
        // A memory image holds at least one word.
        const bool image = o.form && o.form->kind == output::Kind::Memory;
        for (std::size_t k = 0; k < tables.size(); ++k) {
            tables[k].fit = o.tables[k].fit;
            tables[k].fold.kind = o.tables[k].fold;
            if (image) tables[k].values.assign(static_cast<std::size_t>(SlotsOf(tables[k].fit.type)), 0);
            of.push_back(&tables[k]);
        }
        auto error = fuzz::ErrorOf([&] {
            std::vector<output::Member> members;
            CountingSink sink;
            output::WriteBundle(BundleOf(o, of, members), sink);
        });
        if (error) fuzz::Fail("an accepted output cannot be written:", *error);
    }
    return 0;
}
