#include "cli/build_tables.h"

#include <exception>
#include <limits>
#include <map>

#include "cli/commands.h"
#include "cli/side_by_side.h"
#include "cli/table_options.h"
#include "cli/unread.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/x87.h"
#include "table/cpus.h"
#include "table/errors.h"
#include "table/fold.h"
#include "table/generate.h"
#include "table/integer_conversion.h"

namespace kestravo::cli {

namespace {

// The place and the name of the field a table failed at, by the
// generator's order of its fields.
std::string_view FieldName(const TableRecipe& t, int field) {
    if (field < 0) return {};
    if (t.formula_mode) return field == 0 ? "values" : "formula";
    return kSineFields[field].name;
}

[[noreturn]] void RaiseTableError(const std::string& file, const TableRecipe& t, const FailedAt& failed,
                                  const Error& e) {
    // A sample outside its element is no field's fault, and names itself.
    const bool misfit = dynamic_cast<const MisfitError*>(&e) != nullptr;
    const std::string_view field = misfit ? std::string_view() : FieldName(t, failed.field);
    // A sample's error is the formula's, or in sine mode the whole table's.
    const Place at = !field.empty() ? t.at.Of(field) : t.formula_mode ? t.at.Of("formula") : t.at.table;
    std::string where = "table " + t.name;
    if (!field.empty()) where += ", " + std::string(field);
    if (failed.sample >= 0 && !misfit) where += ", sample " + std::to_string(failed.sample);
    throw Failure(file + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": " + where + ": " +
                  ErrorBoxText(e.what()));
}

// The table's count, as the generator takes it but refusing what it would
// wrap: a sine count beyond 32 bits, a count below 0.
std::int64_t CountOf(const TableRecipe& t, const std::string& file) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t n = 0;
    try {
        if (t.formula_mode) {
            n = StrToInt(t.count);
        } else {
            Tcalc calc;
            const x87::ControlWordScope control_word;
            calc.SetFormula(t.sine.values);
            n = x87::RoundToInt64(calc.Calculate());
        }
    } catch (const Error& e) {
        RaiseTableError(file, t, {0, -1}, e);
    }
    if (n < 0 || n > kMax)
        RaiseTableError(file, t, {0, -1},
                        Error("the count must be 0 to " + std::to_string(kMax) + ", not " + std::to_string(n)));
    return n;
}

// What decides a table's values: its mode, its fields, its fit and its fold.
std::string RecipeKey(const TableRecipe& t) {
    std::string key(1, t.formula_mode ? 'f' : 's');
    const auto add = [&key](std::string_view text) {
        key += '\0';
        key += text;
    };
    if (t.formula_mode) {
        add(t.count);
        add(t.formula);
    } else {
        for (const SineField& f : kSineFields) add(t.sine.*f.text);
    }
    add(NameOf(t.fit.type));
    key += static_cast<char>(t.fit.overflow);
    key += static_cast<char>(t.fit.rounding);
    key += static_cast<char>(t.fold);
    return key;
}

// Samples below which a table is computed on one thread, side by side with
// the other small ones: threads would cost more than they save.
constexpr std::int64_t kSmallTable = 1 << 16;

}  // namespace

BuildTables::BuildTables(const TablesFile& file, const std::string& name) : name_(name), of_(file.outputs.size()) {
    std::map<std::string, std::size_t> index;
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        for (const TableRecipe& t : file.outputs[k].tables) {
            const auto [at, fresh] = index.try_emplace(RecipeKey(t), recipes_.size());
            if (fresh) recipes_.push_back(&t);
            of_[k].push_back(at->second);
        }
    }
    for (const TableRecipe* t : recipes_) counts_.push_back(CountOf(*t, name_));
    tables_.resize(recipes_.size());
    samples_ = std::make_unique<Readiness[]>(recipes_.size());
    whole_ = std::make_unique<Readiness[]>(recipes_.size());
    // A folded table is written once it is folded, what is kept of it known.
    for (std::size_t k = 0; k < recipes_.size(); ++k)
        if (recipes_[k]->fold == FoldKind::None) tables_[k].ready = &samples_[k];
}

std::vector<const SineTable*> BuildTables::Of(std::size_t output) const {
    std::vector<const SineTable*> tables;
    for (const std::size_t k : of_[output]) tables.push_back(&tables_[k]);
    return tables;
}

void BuildTables::AwaitFor(std::size_t output, bool whole) const {
    for (const std::size_t k : of_[output]) {
        if (whole || !tables_[k].ready)
            whole_[k].Await(1);
        else
            samples_[k].Await(0);
    }
}

void BuildTables::ComputeOne(std::size_t k, unsigned threads, const std::atomic<bool>& stop) {
    if (stop.load()) return;
    const TableRecipe& t = *recipes_[k];
    SineTable& table = tables_[k];
    const Engine engine{Backend::Native, threads};
    const Progress progress = [&stop](std::int64_t, std::int64_t) { return !stop.load(); };
    FailedAt failed;
    try {
        if (t.formula_mode) {
            GenerateFormulaInto(table, t.count, t.formula, progress, engine, t.fit, nullptr, &failed);
        } else {
            Tcalc calc;
            GenerateSineInto(table, calc, t.sine, progress, engine, t.fit, nullptr, &failed);
        }
    } catch (const Error& e) {
        RaiseTableError(name_, t, failed, e);
    }
    // A count the fold cannot divide is a fault of the file, a table that
    // breaks the fold a failure.
    try {
        FoldTable(table, t.fold);
    } catch (const FoldCountError& e) {
        throw FileFault(t.at.Of("fold"), "table " + t.name + ": " + e.what());
    } catch (const FoldError& e) {
        const Place at = t.at.Of("fold");
        throw Failure(name_ + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": table " + t.name +
                      ", fold: " + ErrorBoxText(e.what()));
    }
    whole_[k].Publish(1);
}

void BuildTables::Compute(unsigned threads, const std::atomic<bool>& stop) {
    // However it ends, a writer waiting for a table not finished stops
    // waiting; what was final stays final.
    struct Ending {
        const BuildTables& tables;
        ~Ending() {
            for (std::size_t k = 0; k < tables.recipes_.size(); ++k) {
                tables.samples_[k].Abandon();
                tables.whole_[k].Abandon();
            }
        }
    } ending{*this};
    std::vector<std::size_t> small;
    for (std::size_t k = 0; k < recipes_.size(); ++k) {
        if (counts_[k] < kSmallTable)
            small.push_back(k);
        else
            ComputeOne(k, threads, stop);
    }
    SideBySide(small.size(), threads ? threads : KnownCpus(), [&](std::size_t k) { ComputeOne(small[k], 1, stop); });
}

void BuildTables::Warn(const TablesFile& file) const {
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        for (std::size_t m = 0; m < file.outputs[k].tables.size(); ++m) {
            const TableRecipe& t = file.outputs[k].tables[m];
            const SineTable& table = tables_[of_[k][m]];
            if (t.formula_mode) {
                if (!table.empty()) WarnUnread(t.formula, UnreadPartOfFormula(t.formula));
            } else {
                for (const SineField& f : kSineFields) WarnUnreadField(t.sine.*f.text);
            }
            WarnAboutMisfits(table, name_ + ": table " + t.name);
        }
    }
}

}  // namespace kestravo::cli
