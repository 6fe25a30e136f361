#include "table/generate.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"
#include "table/integer_conversion.h"

namespace kestravo {

namespace {

using namespace x87;

// Not the full pi: tables made by the tool have always used this constant,
// and their waves drift by it.
constexpr Extended kHalfTurn = 3.141592653589L;

// How many samples pass between two calls of the progress callback: rare
// enough to cost nothing, frequent enough to answer a cancel promptly.
constexpr std::int64_t kProgressStep = 4096;

Extended Evaluate(Tcalc& calc, std::string_view text) {
    calc.SetFormula(text);
    return calc.Calculate();
}

// A table of n zeros, every sample's place reserved before the first one is
// computed; n is never negative here.
std::vector<std::int16_t> Allocate(std::int32_t n) {
    try {
        // 2 * n bytes: vector's own size arithmetic checks it against
        // max_size() and throws length_error instead of wrapping around.
        return std::vector<std::int16_t>(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    } catch (const std::length_error&) {
        RaiseOutOfMemory();
    }
}

void ReportProgress(const Progress& progress, std::int64_t done, std::int64_t total) {
    if (progress && done % kProgressStep == 0 && done > 0 && !progress(done, total)) throw Cancelled();
}

// The formula split at its placeholders, so that each sample only joins the
// pieces around its index.
class Substitution {
public:
    explicit Substitution(std::string_view formula) {
        std::string upper(formula);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Replacing the first "%X" again and again equals one pass from left
        // to right: the digits put in can never join a neighbour into a new
        // "%X".
        std::size_t from = 0;
        for (std::size_t at; (at = upper.find("%X", from)) != std::string::npos; from = at + 2)
            pieces_.push_back(upper.substr(from, at - from));
        pieces_.push_back(upper.substr(from));
    }

    const std::string& For(std::int32_t i) {
        const std::string index = std::to_string(i);
        text_ = pieces_.front();
        for (std::size_t p = 1; p < pieces_.size(); ++p) {
            text_ += index;
            text_ += pieces_[p];
        }
        return text_;
    }

private:
    std::vector<std::string> pieces_;
    std::string text_;
};

}  // namespace

SineTable GenerateSine(Tcalc& calc, const SineFields& fields, const Progress& progress) {
    const Extended count = Evaluate(calc, fields.values);
    const Extended amp = Evaluate(calc, fields.amplitude);
    const Extended freq = Evaluate(calc, fields.frequency);
    const Extended angle = Evaluate(calc, fields.angle);
    const Extended offset = Evaluate(calc, fields.offset);
    const Extended soften = Evaluate(calc, fields.soften);

    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundToInt64(count)));
    if (n < 0) RaiseNegativeCount("Values:");

    SineTable table;
    table.values = Allocate(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const Extended x = i;
        const Extended s = Mul(ApplyFunction(symSin, Add(Mul(Div(kHalfTurn, freq), x), angle)), amp);
        const Extended d = Exp(Div(Mul(-x, soften), 1000));
        table.values[static_cast<std::size_t>(i)] = StoreSample(Add(Mul(d, s), offset), table.wrapped);
        ReportProgress(progress, i + 1, n);
    }
    return table;
}

SineTable GenerateFormula(Tcalc& calc, std::string_view count, std::string_view formula,
                          const Progress& progress) {
    const std::int32_t n = StrToInt(count);
    if (n < 0) RaiseNegativeCount("Values (%x):");

    Substitution substitution(formula);
    SineTable table;
    table.values = Allocate(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const Extended v = Evaluate(calc, substitution.For(i));
        table.values[static_cast<std::size_t>(i)] = StoreSample(v, table.wrapped);
        ReportProgress(progress, i + 1, n);
    }
    return table;
}

}  // namespace kestravo
