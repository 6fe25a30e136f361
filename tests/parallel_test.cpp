// Large tables on several threads: the same table as one thread, the error of
// the lowest failing sample, and progress and cancelling on the caller's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "table/generate.h"
#include "table/sample_loop.h"

namespace {

using namespace kestravo;

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(Parallel, SameTableOnAnyNumberOfThreads) {
    Tcalc calc;
    const char* formulas[] = {
        "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15",
        "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
        "40000*sin(%x/1000)",  // wraps
        "2%x",                 // the text path
    };
    for (const char* f : formulas) {
        SineTable one = GenerateFormula(calc, "60000", f, {}, Engine{Engine::Path::Compiled, 1});
        for (unsigned threads : {2u, 7u, 16u}) {
            SineTable many = GenerateFormula(calc, "60000", f, {}, Engine{Engine::Path::Compiled, threads});
            EXPECT_EQ(many.values, one.values) << f << " on " << threads;
            EXPECT_EQ(many.misfits, one.misfits) << f << " on " << threads;
        }
        SineTable text = GenerateFormula(calc, "60000", f, {}, Engine{Engine::Path::Text, 5});
        EXPECT_EQ(text.values, one.values) << f;
    }
    SineFields fields;
    fields.values = "100000";
    fields.soften = "0.01";
    EXPECT_EQ(GenerateSine(calc, fields, {}, Engine{Engine::Path::Compiled, 9}).values,
              GenerateSine(calc, fields, {}, Engine{Engine::Path::Compiled, 1}).values);
}

TEST(Parallel, ReportsTheErrorOfTheLowestFailingSample) {
    // The late failure happens first in time; the early one must win.
    SineTable table;
    table.values.resize(100000);
    std::string message = ErrorOf([&] {
        FillSamples(table, 8, {}, [] {
            return [](std::int32_t i) -> Extended {
                if (i == 12345) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    throw InvalidOpError("early");
                }
                if (i == 99999) throw ZeroDivideError("late");
                return 0;
            };
        });
    });
    EXPECT_EQ(message, "early");

    Tcalc calc;
    EXPECT_EQ(ErrorOf([&] { GenerateFormula(calc, "100000", "1/(%x-70000)+sqrt(90000-%x)", {}, Engine{Engine::Path::Compiled, 8}); }),
              "Gleitkommadivision durch Null");
}

TEST(Parallel, ProgressRunsOnTheCallersThreadAndCancels) {
    Tcalc calc;
    const auto caller = std::this_thread::get_id();
    std::atomic<int> calls{0};
    bool elsewhere = false;
    Progress cancel_soon = [&](std::int64_t done, std::int64_t total) {
        elsewhere |= std::this_thread::get_id() != caller;
        EXPECT_LE(done, total);
        return ++calls < 2;
    };
    // Slow enough that the generation is still running at the second look.
    for (unsigned threads : {1u, 4u}) {
        calls = 0;
        EXPECT_THROW(GenerateFormula(calc, "3000000", "2%x+sqrt(%x+1)^1.5", cancel_soon,
                                     Engine{Engine::Path::Compiled, threads}),
                     Cancelled)
            << threads;
        EXPECT_EQ(calls, 2);
    }
    EXPECT_FALSE(elsewhere);
}

TEST(Parallel, ThreadsOnlyWhereTheyPay) {
    EXPECT_EQ(ThreadsFor(320, 100), 1u);
    EXPECT_EQ(ThreadsFor(0, 100), 1u);
    EXPECT_GE(ThreadsFor(1000000, 100), std::min(2u, std::thread::hardware_concurrency()));
    EXPECT_LE(ThreadsFor(1000000, 100), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
