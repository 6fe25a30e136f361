#include "forms/tables.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "evaluator/ascii.h"
#include "forms/forms.h"
#include "forms/source_text.h"
#include "forms/unfold.h"

namespace kestravo::output {

namespace {

struct Form {
    const FormatInfo* info;
    int per_line;
};

// The bundle's form: the caller's, or found by its name; an unknown name is
// Check's error.
const FormatInfo& FormatOf(const Bundle& bundle) {
    if (bundle.form) return *bundle.form;
    const FormatInfo* form = FindFormat(bundle.options.format);
    if (!form) Check(bundle.options, ElementType::S16);
    return *form;
}

Form FormOf(const Bundle& bundle) {
    const FormatInfo& info = FormatOf(bundle);
    return {&info, PerLineOf(info, bundle.options)};
}

Options MemberOptions(const Bundle& bundle, const Member& m) {
    Options o = bundle.options;
    o.name = m.name;
    o.split = m.split;
    o.command.clear();
    return o;
}

std::string Guard(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) file_name = file_name.substr(0, dot);
    std::string guard(kGuardPrefix);
    for (char c : file_name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        guard += plain ? c : '_';
    }
    return guard + std::string(kGuardSuffix);
}

using Field = MemberError::Field;

// Check for one field of a member: its error is that field's.
void CheckAs(const FormatInfo& form, const Options& options, ElementType type, std::size_t member, Field field) {
    try {
        Check(form, options, type);
    } catch (const OptionError& e) {
        throw MemberError(e.what(), member, field);
    }
}

// A table of its own: its name, as for a 16-bit table, which every form
// writes; then its type, then its split.
void CheckMember(const Bundle& bundle, const FormatInfo& form, std::size_t k) {
    const Member& m = bundle.members[k];
    Options o = MemberOptions(bundle, m);
    o.split = Split::None;
    CheckAs(form, o, ElementType::S16, k, Field::Name);
    CheckAs(form, o, m.table->fit.type, k, Field::Type);
    o.split = m.split;
    CheckAs(form, o, m.table->fit.type, k, Field::Split);
}

// One table of records: the record table's name and its type, and members
// of one count and type, unsplit, named as C names a struct's members.
void CheckRecords(const Bundle& bundle, const FormatInfo& form) {
    Options record = bundle.options;
    record.split = Split::None;
    Check(form, record, ElementType::S16);
    const Member& first = bundle.members.front();
    CheckAs(form, record, first.table->fit.type, 0, Field::Type);
    for (std::size_t k = 0; k < bundle.members.size(); ++k) {
        const Member& m = bundle.members[k];
        try {
            CheckMemberName(m.name);
        } catch (const OptionError& e) {
            throw MemberError(e.what(), k, Field::Name);
        }
        if (m.split != Split::None)
            throw MemberError("an interleaved table cannot be split: " + Quoted(m.name), k, Field::Split);
        if (m.table->fold.kind != FoldKind::None)
            throw MemberError("an interleaved table cannot be folded: " + Quoted(m.name), k, Field::Fold);
        if (m.table->fit.type != first.table->fit.type)
            throw MemberError("interleaved tables need one type: " + Quoted(first.name) + " is " +
                                  std::string(NameOf(first.table->fit.type)) + ", " + Quoted(m.name) + " is " +
                                  std::string(NameOf(m.table->fit.type)),
                              k, Field::Type);
        if (m.table->count() != first.table->count())
            throw MemberError("interleaved tables need one count: " + Quoted(first.name) + " has " +
                                  std::to_string(first.table->count()) + " values, " + Quoted(m.name) + " has " +
                                  std::to_string(m.table->count()),
                              k, Field::Count);
    }
}

void CheckOneImage(const Bundle& bundle, const FormatInfo& form) {
    if (form.kind != Kind::Memory || bundle.interleaved || bundle.members.size() == 1) return;
    const std::string message =
        "a memory image (" + std::string(form.name) + ") holds one table, or one of interleaved records";
    if (bundle.members.size() > 1) throw MemberError(message, 1, Field::Table);
    throw OptionError(message);
}

// A name written in the file, and by what: a member's (the member's index),
// or the file's own (the count of members).
struct Written {
    std::string name;
    std::string by;
    std::size_t member;
    bool own = false;  // the table's own name, not one it makes of it
};
using Names = std::vector<Written>;

// The names of the file, in groups that the reader keeps apart: a struct's
// members are not the file's names.
std::vector<Names> NamesWritten(const Bundle& bundle, const FormatInfo& form) {
    Names names;
    const auto add = [&names](const SineTable& table, const Options& o, std::size_t member) {
        for (const WrittenName& w : WrittenNames(table, o)) {
            std::string by = "table " + Quoted(o.name);
            if (!w.row->suffix.empty()) by += " (" + std::string(w.row->what) + ")";
            names.push_back({w.name, by, member, w.row->suffix.empty()});
        }
    };
    const std::size_t file = bundle.members.size();
    if (bundle.interleaved) {
        add(SineTable{}, bundle.options, file);
        Names members;
        for (std::size_t k = 0; k < bundle.members.size(); ++k)
            members.push_back({bundle.members[k].name, "member " + Quoted(bundle.members[k].name), k});
        return {names, members};
    }
    for (std::size_t k = 0; k < bundle.members.size(); ++k)
        add(*bundle.members[k].table, MemberOptions(bundle, bundle.members[k]), k);
    if (form.kind == Kind::Header) names.push_back({Guard(bundle.file_name), "the include guard", file});
    return {names};
}

// No name written twice in one file, as the form's reader tells names
// apart: the tables' own and those they add.
void CheckNamesOnce(const Bundle& bundle, const FormatInfo& form) {
    if (!form.named() || bundle.members.empty()) return;
    const bool fold = form.dialect.names.fold_case;
    const auto same = [fold](const std::string& a, const std::string& b) {
        return fold ? LowerAscii(a) == LowerAscii(b) : a == b;
    };
    for (const Names& names : NamesWritten(bundle, form))
        for (std::size_t j = 1; j < names.size(); ++j)
            for (std::size_t i = 0; i < j; ++i)
                if (same(names[i].name, names[j].name)) {
                    // Told at the table named so, rather than at one that
                    // makes the name of its own.
                    const Written& at = names[j].own || !names[i].own ? names[j] : names[i];
                    throw MemberError(names[i].by == names[j].by
                                          ? "two tables are named " + Quoted(names[j].name) + " in one file"
                                          : "the name " + Quoted(names[j].name) + " is written twice in one file: by " +
                                                names[i].by + " and by " + names[j].by,
                                      std::min(at.member, bundle.members.size() - 1), Field::Name);
                }
}

// What the tables' bytes come to, together, as the form's target holds them.
void CheckBundleSize(const Bundle& bundle, const FormatInfo& form) {
    std::int64_t bytes = 0;
    for (std::size_t k = 0; k < bundle.members.size(); ++k) {
        const SineTable& t = *bundle.members[k].table;
        bytes += std::int64_t{t.count()} * BytesOf(t.fit.type);
        try {
            CheckSize(form, bytes);
        } catch (const OptionError& e) {
            throw MemberError(e.what(), k, Field::Count);
        }
    }
}

// Element i of each member in turn, as one table of the members' type.
SineTable Merged(const Bundle& bundle) {
    SineTable merged;
    if (bundle.members.empty()) return merged;
    const SineTable& first = *bundle.members.front().table;
    merged.fit = first.fit;
    merged.values.resize(first.values.size() * bundle.members.size());
    // A sample's slots stay together: two for a 32-bit element.
    const std::size_t slots = static_cast<std::size_t>(SlotsOf(first.fit.type));
    const std::size_t members = bundle.members.size();
    for (std::size_t m = 0; m < members; ++m) {
        const Samples& values = bundle.members[m].table->values;
        for (std::size_t i = 0; i < values.size(); ++i)
            merged.values[(i / slots * members + m) * slots + i % slots] = values[i];
    }
    return merged;
}

void PutStruct(const Bundle& bundle, BufferedSink& out) {
    out.Put("\nstruct " + bundle.options.name + " {\n");
    for (const Member& m : bundle.members) {
        out.Put("    ");
        out.Put(InfoOf(m.table->fit.type).c_type);
        out.Put(' ');
        out.Put(m.name);
        out.Put(";\n");
    }
    out.Put("};\n");
}

// "const struct NAME NAME[COUNT]"
void PutRecordDeclarator(const Bundle& bundle, BufferedSink& out) {
    out.Put("const struct " + bundle.options.name + ' ' + bundle.options.name + '[');
    out.PutDecimal(bundle.members.front().table->count());
    out.Put(']');
}

// The records' declaration, with C linkage where C++ reads it; in a
// header, saying where the definition is placed.
void PutRecordExtern(const Bundle& bundle, BufferedSink& out, bool placed) {
    out.Put(kCLinkageBegin);
    if (placed) PutDeclaredPlacement(out, bundle.options);
    out.Put("extern ");
    PutRecordDeclarator(bundle, out);
    out.Put(";\n");
    out.Put(kCLinkageEnd);
}

// The records, kept whole on their lines: as many to a line as their
// values fit in the values per line, at least one.
void PutRecords(const Bundle& bundle, int per_line, BufferedSink& out) {
    const std::size_t members = bundle.members.size();
    const std::size_t records_per_line = std::max<std::size_t>(1, static_cast<std::size_t>(per_line) / members);
    const auto n = static_cast<std::size_t>(bundle.members.front().table->count());
    out.Put('\n');
    PutPlacement(out, bundle.options);
    PutRecordDeclarator(bundle, out);
    out.Put(" = {");
    for (std::size_t i = 0; i < n; ++i) {
        out.Put(i % records_per_line == 0 ? "\n    {" : " {");
        for (std::size_t m = 0; m < members; ++m) {
            const SineTable& table = *bundle.members[m].table;
            const Part part{bundle.members[m].name, Part::Take::Element, table.fit.type};
            if (m > 0) out.Put(", ");
            PutCNumber(out, PartValue(table, i, part), part, bundle.options.radix.value_or(Radix::Dec));
        }
        out.Put("},");
    }
    out.Put("\n};\n");
    PutPlacementEnd(out, bundle.options);
}

bool Empty(const Bundle& bundle) {
    return std::all_of(bundle.members.begin(), bundle.members.end(), [](const Member& m) { return m.table->empty(); });
}

void WriteCSourceBundle(const Bundle& bundle, int per_line, BufferedSink& out) {
    PutOneLineComment(out, bundle.made_by, "");
    out.Put("#include <stdint.h>\n");
    if (!bundle.interleaved) {
        for (const Member& m : bundle.members) WriteCSourceBody(*m.table, MemberOptions(bundle, m), per_line, out);
        return;
    }
    PutStruct(bundle, out);
    if (Empty(bundle)) {
        out.Put('\n');
        out.Put(kEmptyCTable);
        return;
    }
    PutRecordExtern(bundle, out, false);
    PutRecords(bundle, per_line, out);
}

void WriteCHeaderBundle(const Bundle& bundle, BufferedSink& out) {
    PutOneLineComment(out, bundle.made_by, "");
    const std::string guard = Guard(bundle.file_name);
    out.Put("#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n");
    if (bundle.interleaved) PutStruct(bundle, out);
    out.Put('\n');
    if (bundle.interleaved) {
        PutLength(out, bundle.options.name, bundle.members.front().table->count());
        if (Empty(bundle))
            out.Put(kEmptyCTable);
        else
            PutRecordExtern(bundle, out, true);
    } else {
        for (const Member& m : bundle.members) {
            PutFoldComment(out, *m.table, m.name, "");
            PutLength(out, m.name, m.table->count());
            PutCFullLength(out, *m.table, m.name);
        }
        out.Put(kCLinkageBegin);
        for (const Member& m : bundle.members) PutExterns(out, *m.table, MemberOptions(bundle, m), true);
        out.Put(kCLinkageEnd);
        for (const Member& m : bundle.members) PutCAccessor(out, *m.table, MemberOptions(bundle, m));
    }
    out.Put("\n#endif\n");
}

// The forms whose interleaved file is that of the merged table.
void WriteOneAfterAnother(const Bundle& bundle, const Form& form, ByteSink& sink) {
    SineTable merged;
    Member record;
    if (bundle.interleaved) {
        merged = Merged(bundle);
        record = {bundle.options.name, &merged, Split::None};
    }
    const std::span<const Member> members = bundle.interleaved ? std::span<const Member>(&record, 1) : bundle.members;
    const bool big_endian = form.info->byte_order == std::endian::big;
    if (form.info->kind == Kind::Binary) {
        BufferedSink out(sink);
        for (const Member& m : members) {
            if (BytesOf(m.table->fit.type) == 4) {
                WriteWideBinary(*m.table, big_endian, out);
            } else {
                out.Flush();
                WriteBinary(*m.table, MemberOptions(bundle, m), big_endian, sink);
            }
        }
        out.Flush();
        return;
    }
    BufferedSink out(sink);
    const Dialect& dialect = form.info->dialect;
    switch (form.info->kind) {
    case Kind::Text:
        for (const Member& m : members) WriteText(*m.table, MemberOptions(bundle, m), out);
        break;
    case Kind::Memory:
        // One image: CheckBundle lets only one table in.
        PutOneLineComment(out, bundle.made_by, dialect.line_comment);
        WriteMemory(*members.front().table, MemberOptions(bundle, members.front()), *form.info, out);
        break;
    case Kind::Verilog:
        PutOneLineComment(out, bundle.made_by, dialect.line_comment);
        for (std::size_t k = 0; k < members.size(); ++k) {
            if (k > 0) out.Put('\n');
            WriteVerilog(*members[k].table, MemberOptions(bundle, members[k]), out);
        }
        break;
    default:
        // Each table as a file of its own has it, the header comment aside:
        // its section, exports, length and data.
        PutOneLineComment(out, bundle.made_by, dialect.line_comment);
        // A table of records counts its records, as in C.
        for (const Member& m : members)
            WriteAssembler(*m.table, MemberOptions(bundle, m), dialect, form.per_line, out,
                           bundle.interleaved ? bundle.members.front().table->count() : -1);
        break;
    }
    out.Flush();
}

}  // namespace

void CheckBundle(const Bundle& bundle) {
    const FormatInfo& form = FormatOf(bundle);
    if (bundle.interleaved && bundle.members.empty()) throw OptionError("an interleaved file needs at least one table");
    CheckOneImage(bundle, form);
    if (bundle.interleaved)
        CheckRecords(bundle, form);
    else
        for (std::size_t k = 0; k < bundle.members.size(); ++k) CheckMember(bundle, form, k);
    CheckNamesOnce(bundle, form);
}

void CheckBundleCounts(const Bundle& bundle) { CheckBundleSize(bundle, FormatOf(bundle)); }

void WriteBundle(const Bundle& bundle, ByteSink& sink) {
    CheckBundle(bundle);
    CheckBundleCounts(bundle);
    const Form form = FormOf(bundle);
    if (form.info->kind == Kind::C || form.info->kind == Kind::Header) {
        BufferedSink out(sink);
        if (form.info->kind == Kind::C)
            WriteCSourceBundle(bundle, form.per_line, out);
        else
            WriteCHeaderBundle(bundle, out);
        out.Flush();
        return;
    }
    WriteOneAfterAnother(bundle, form, sink);
}

}  // namespace kestravo::output
