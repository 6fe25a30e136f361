#include "cli/tables_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <toml++/toml.h>

#include "cli/ascii_text.h"
#include "cli/options.h"
#include "cli/table_options.h"
#include "evaluator/errors.h"
#include "forms/tables.h"

namespace kestravo::cli {

namespace {

// A value the key does not take; its message, placed at the value.
struct Refused {
    std::string message;
};

Place PlaceOf(const toml::source_region& region) { return {region.begin.line, region.begin.column}; }

std::string_view TypeName(const toml::node& node) {
    switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a floating-point number";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    case toml::node_type::none: break;
    }
    return "nothing";
}

[[noreturn]] void RefuseType(std::string_view key, std::string_view expected, const toml::node& node) {
    throw FileFault(PlaceOf(node.source()),
                    std::string(key) + " must be " + std::string(expected) + ", not " + std::string(TypeName(node)));
}

std::string StringOf(std::string_view key, const toml::node& node) {
    if (const auto* s = node.as_string()) return s->get();
    RefuseType(key, "a string", node);
}

std::int64_t IntegerOf(std::string_view key, const toml::node& node) {
    if (const auto* n = node.as_integer()) return n->get();
    RefuseType(key, "an integer", node);
}

// A formula: a string, or an integer, which reads as its decimal digits.
std::string FormulaOf(std::string_view key, const toml::node& node) {
    if (const auto* n = node.as_integer()) return std::to_string(n->get());
    if (const auto* s = node.as_string()) return s->get();
    RefuseType(key, "a string or an integer", node);
}

// The value named so in the command line's table of names.
template <class T>
T ChooseFor(std::string_view key, const std::string& value, std::span<const Named<T>> table) {
    std::string names;
    for (const Named<T>& n : table) {
        if (n.name == value) return n.value;
        names += names.empty() ? "" : ", ";
        names += n.name;
    }
    throw Refused{"unknown " + std::string(key) + " " + Quoted(value) + " (" + names + ")"};
}

// The output layer's own message for one option, all others as they are
// by default; empty when it is fine.
std::string OptionProblem(const output::Options& options) {
    try {
        output::Check(options, ElementType::S16);
    } catch (const output::OptionError& e) {
        return e.what();
    }
    return {};
}

void CheckName(const std::string& name) {
    // The name's syntax; what the output's form keeps for itself is checked
    // with the whole output.
    output::Options o;
    o.format = "text";
    o.name = name;
    if (std::string problem = OptionProblem(o); !problem.empty()) throw Refused{problem};
}

// The keys of a table and of an output, in one row each: how a value is
// read and where it goes.
template <class Recipe>
struct Key {
    std::string_view key;
    void (*read)(Recipe&, std::string_view key, const toml::node&);
    bool sine_field = false;  // refused in a table with a formula
};

template <std::size_t k>
void ReadSineField(TableRecipe& t, std::string_view key, const toml::node& node) {
    t.sine.*kSineFields[k].text = FormulaOf(key, node);
}

const Key<TableRecipe> kTableKeys[] = {
    {"name", [](TableRecipe& t, std::string_view key, const toml::node& node) { t.name = StringOf(key, node); }},
    {"values",
     [](TableRecipe& t, std::string_view key, const toml::node& node) {
         t.sine.values = FormulaOf(key, node);
         t.count = t.sine.values;
     }},
    {kSineFields[1].name, ReadSineField<1>, true},
    {kSineFields[2].name, ReadSineField<2>, true},
    {kSineFields[3].name, ReadSineField<3>, true},
    {kSineFields[4].name, ReadSineField<4>, true},
    {kSineFields[5].name, ReadSineField<5>, true},
    {"formula",
     [](TableRecipe& t, std::string_view key, const toml::node& node) {
         t.formula = StringOf(key, node);
         t.formula_mode = true;
     }},
    {"type", [](TableRecipe& t, std::string_view key,
                const toml::node& node) { t.fit.type = ChooseFor<ElementType>(key, StringOf(key, node), kTypes); }},
    {"overflow",
     [](TableRecipe& t, std::string_view key, const toml::node& node) {
         t.fit.overflow = ChooseFor<Overflow>(key, StringOf(key, node), kOverflows);
     }},
    {"split", [](TableRecipe& t, std::string_view key,
                 const toml::node& node) { t.split = ChooseFor<output::Split>(key, StringOf(key, node), kSplits); }},
    {"rounding",
     [](TableRecipe& t, std::string_view key, const toml::node& node) {
         t.fit.rounding = ChooseFor<Rounding>(key, StringOf(key, node), kRoundings);
     }},
    {"fold", [](TableRecipe& t, std::string_view key,
                const toml::node& node) { t.fold = ChooseFor<FoldKind>(key, StringOf(key, node), kFolds); }},
};

const Key<OutputRecipe> kOutputKeys[] = {
    {"format",
     [](OutputRecipe& o, std::string_view key, const toml::node& node) {
         o.options.format = StringOf(key, node);
         o.form = output::FindFormat(o.options.format);
         output::Options probe;
         probe.format = o.options.format;
         if (!o.form) throw Refused{OptionProblem(probe)};
     }},
    {"radix",
     [](OutputRecipe& o, std::string_view key, const toml::node& node) {
         o.options.radix = ChooseFor<output::Radix>(key, StringOf(key, node), kRadixes);
     }},
    {"per_line",
     [](OutputRecipe& o, std::string_view key, const toml::node& node) { o.options.per_line = IntegerOf(key, node); }},
    {"align",
     [](OutputRecipe& o, std::string_view key, const toml::node& node) { o.options.align = IntegerOf(key, node); }},
    {"section",
     [](OutputRecipe& o, std::string_view key, const toml::node& node) { o.options.section = StringOf(key, node); }},
    {"interleave",
     [](OutputRecipe& o, std::string_view key, const toml::node& node) {
         o.options.name = StringOf(key, node);
         o.interleaved = true;
         CheckName(o.options.name);
     }},
    {"tables", [](OutputRecipe&, std::string_view, const toml::node&) {}},
};

template <class Recipe, std::size_t N>
std::string KeyNames(const Key<Recipe> (&keys)[N]) {
    std::string names;
    for (const Key<Recipe>& k : keys) {
        names += names.empty() ? "" : ", ";
        names += k.key;
    }
    return names;
}

// The table's entries in the file's order: toml++ keeps them sorted.
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (auto&& [key, node] : table) entries.emplace_back(&key, &node);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& p = a.first->source().begin;
        const auto& q = b.first->source().begin;
        return p.line != q.line ? p.line < q.line : p.column < q.column;
    });
    return entries;
}

// Reads each key of `table` through its row into `recipe`, noting where
// each value stands.
template <class Recipe, std::size_t N>
void ReadKeys(const toml::table& table, const Key<Recipe> (&keys)[N], Recipe& recipe, Places& at) {
    at.table = PlaceOf(table.source());
    for (const auto& [key, node] : InFileOrder(table)) {
        const Key<Recipe>* row = nullptr;
        for (const Key<Recipe>& k : keys)
            if (k.key == key->str()) row = &k;
        if (!row)
            throw FileFault(PlaceOf(key->source()),
                            "unknown key " + std::string(key->str()) + " (" + KeyNames(keys) + ")");
        try {
            row->read(recipe, key->str(), *node);
        } catch (const Refused& r) {
            throw FileFault(PlaceOf(node->source()), r.message);
        }
        at.keys[std::string(key->str())] = PlaceOf(node->source());
    }
}

TableRecipe ReadTable(const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) RefuseType("each of tables", "a table", node);
    TableRecipe t;
    ReadKeys(*table, kTableKeys, t, t.at);
    if (!t.at.keys.contains("name")) throw FileFault(t.at.table, "a table needs a name");
    if (t.formula_mode) {
        std::string fields;
        for (const Key<TableRecipe>& k : kTableKeys)
            if (!k.sine_field) fields += (fields.empty() ? "" : ", ") + std::string(k.key);
        for (const Key<TableRecipe>& k : kTableKeys)
            if (k.sine_field && t.at.keys.contains(k.key))
                throw FileFault(t.at.Of(k.key), "table " + t.name + " has a formula, so " + std::string(k.key) +
                                                    " is not one of its fields (" + fields + ")");
    }
    return t;
}

OutputRecipe ReadOutput(const toml::key& path, const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) RefuseType("output " + std::string(path.str()), "a table", node);
    OutputRecipe o;
    o.path = path.str();
    if (o.path.empty()) throw FileFault(PlaceOf(path.source()), "an output needs a file name");
    if (o.path.find('\0') != std::string::npos)
        throw FileFault(PlaceOf(path.source()), "output " + Quoted(o.path) + ": a file name holds no NUL");
    ReadKeys(*table, kOutputKeys, o, o.at);
    // Without a format, the file's name chooses one as it does for -o.
    if (!o.at.keys.contains("format")) {
        try {
            o.options.format = output::FormatForPath(o.path);
        } catch (const output::OptionError& e) {
            throw FileFault(o.at.table, "output " + o.path + " needs a format: " + e.what());
        }
        o.form = output::FindFormat(o.options.format);
    }
    // The output's options, each where the file gives it: what the form can
    // meet.
    for (const std::string_view key : {"radix", "per_line", "section", "align"}) {
        output::Options probe;
        probe.format = o.options.format;
        if (key == "radix") probe.radix = o.options.radix;
        if (key == "per_line") probe.per_line = o.options.per_line;
        if (key == "section") probe.section = o.options.section;
        if (key == "align") probe.align = o.options.align;
        try {
            output::Check(*o.form, probe, ElementType::S16);
        } catch (const output::OptionError& e) {
            throw FileFault(o.at.Of(key), e.what());
        }
    }
    const toml::node* tables = table->get("tables");
    if (!tables) throw FileFault(o.at.table, "output " + o.path + " has no tables");
    const toml::array* list = tables->as_array();
    if (!list) RefuseType("tables", "an array of tables", *tables);
    if (list->empty()) throw FileFault(PlaceOf(tables->source()), "output " + o.path + " has no tables");
    for (const toml::node& t : *list) o.tables.push_back(ReadTable(t));
    // What can be known before computing: names, splits, folds, and the types
    // of interleaved tables.
    std::vector<SineTable> probes(o.tables.size());
    std::vector<const SineTable*> of;
    for (std::size_t k = 0; k < o.tables.size(); ++k) {
        probes[k].fit = o.tables[k].fit;
        probes[k].fold.kind = o.tables[k].fold;
        of.push_back(&probes[k]);
    }
    CheckOutput(o, of, false);
    return o;
}

// The line `place` is on, from its column on.
std::string_view LineFrom(std::string_view text, Place place) {
    for (std::uint32_t line = 1; line < place.line; ++line) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + 1);
    }
    text = text.substr(0, text.find('\n'));
    // Columns count characters: the bytes that begin one.
    std::size_t at = 0;
    for (std::uint32_t column = 1; column < place.column && at < text.size(); ++column) do
            ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
    return text.substr(at);
}

// The parser's message. Where it refuses to define a table again it names
// the table wrongly, run together with its parent's name: the name is the
// header's as the file spells it.
std::string ParseMessage(std::string_view text, Place at, const toml::parse_error& e) {
    std::string message(e.description());
    const std::string_view line = LineFrom(text, at);
    const std::size_t quote = message.find('\'');
    const std::size_t end = message.rfind('\'');
    if (message.find("cannot redefine existing") == std::string::npos || !line.starts_with('[') || quote == end)
        return message;
    std::string_view header = line.substr(line.starts_with("[[") ? 2 : 1);
    // Up to the first "]" outside quotes.
    char in = 0;
    std::size_t k = 0;
    for (; k < header.size() && (in || header[k] != ']'); ++k) {
        if (in == '"' && header[k] == '\\')
            ++k;
        else if (header[k] == in)
            in = 0;
        else if (!in && (header[k] == '"' || header[k] == '\''))
            in = header[k];
    }
    header = header.substr(0, k);
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!header.empty() && blank(header.back())) header.remove_suffix(1);
    while (!header.empty() && blank(header.front())) header.remove_prefix(1);
    return message.replace(quote + 1, end - quote - 1, header);
}

// The places of the recipes, as the file has them.
void PlaceInFile(TablesFile& file, const AsciiText& ascii) {
    const auto place = [&ascii](Places& at) {
        at.table = ascii.Original(at.table);
        for (auto& [key, place] : at.keys) place = ascii.Original(place);
    };
    for (OutputRecipe& o : file.outputs) {
        place(o.at);
        for (TableRecipe& t : o.tables) place(t.at);
    }
}

TablesFile ReadDocument(const toml::table& document) {
    TablesFile file;
    Place outputs_at{1, 1};
    for (const auto& [key, node] : InFileOrder(document)) {
        if (key->str() != "outputs")
            throw FileFault(PlaceOf(key->source()), "unknown key " + std::string(key->str()) + " (outputs)");
        const toml::table* outputs = node->as_table();
        if (!outputs) RefuseType("outputs", "a table", *node);
        outputs_at = PlaceOf(outputs->source());
        for (const auto& [path, output] : InFileOrder(*outputs)) file.outputs.push_back(ReadOutput(*path, *output));
    }
    if (file.outputs.empty())
        throw FileFault(outputs_at, "the file names no outputs: each is a table [outputs.\"FILE\"] of tables");
    return file;
}

}  // namespace

TablesFile ParseTablesFile(std::string_view text, const std::string& name) {
    const AsciiText ascii(text);
    toml::table document;
    try {
        document = toml::parse(ascii.text(), std::string_view(name));
    } catch (const toml::parse_error& e) {
        const Place at = ascii.Original(PlaceOf(e.source()));
        throw FileFault(at, ParseMessage(text, at, e));
    }
    TablesFile file;
    try {
        file = ReadDocument(document);
    } catch (const FileFault& e) {
        throw FileFault(ascii.Original(e.place()), e.what());
    }
    PlaceInFile(file, ascii);
    return file;
}

output::Bundle BundleOf(const OutputRecipe& output, std::span<const SineTable* const> tables,
                        std::vector<output::Member>& members) {
    members.clear();
    for (std::size_t k = 0; k < output.tables.size(); ++k)
        members.push_back({output.tables[k].name, tables[k], output.tables[k].split});
    output::Bundle bundle;
    bundle.options = output.options;
    bundle.form = output.form;
    bundle.interleaved = output.interleaved;
    bundle.file_name = std::filesystem::path(output.path).filename().string();
    bundle.members = members;
    return bundle;
}

void CheckOutput(const OutputRecipe& output, std::span<const SineTable* const> tables, bool counted) {
    std::vector<output::Member> members;
    const output::Bundle bundle = BundleOf(output, tables, members);
    try {
        output::CheckBundle(bundle);
        if (counted) output::CheckBundleCounts(bundle);
    } catch (const output::MemberError& e) {
        using Field = output::MemberError::Field;
        const Places& at = output.tables[e.member()].at;
        switch (e.field()) {
        case Field::Name: throw FileFault(at.Of("name"), e.what());
        case Field::Count: throw FileFault(at.Of("values"), e.what());
        case Field::Type: throw FileFault(at.Of("type"), e.what());
        case Field::Split: throw FileFault(at.Of("split"), e.what());
        case Field::Table: throw FileFault(at.table, e.what());
        case Field::Fold: throw FileFault(at.Of("fold"), e.what());
        }
        throw;
    } catch (const output::OptionError& e) {
        // The members are fine, so it is the record table's name.
        throw FileFault(output.at.Of("interleave"), e.what());
    }
}

}  // namespace kestravo::cli
