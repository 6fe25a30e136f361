// What a user waits for in the window: from the click on "Generate" to the
// plot on screen, in sine mode, at the initial size and at large ones.

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QPushButton>
#include <cstdint>

#include "bench/application.h"
#include "bench/ratios.h"
#include "table/cpus.h"
#include "ui/main_window.h"
#include "ui/plot.h"

namespace kestravo::bench {

namespace {

void ClickToPlot(benchmark::State& state, std::int32_t n) {
    Tfrm_main window(EnsureApplication());
    window.show();
    QApplication::processEvents();
    window.ed_werte->setText(QString::number(n));
    for (auto _ : state) {
        window.Button1->click();
        // Painted now rather than at the event loop's next turn.
        window.output->repaint();
        QApplication::processEvents();
    }
    if (window.Count() != n) state.SkipWithError("no table");
    state.counters["samples"] = n;
}

const bool registered = [] {
    for (std::int32_t n : {320, 1000000, 10000000})
        benchmark::RegisterBenchmark(("click-to-plot/sine/" + Count(n)).c_str(), ClickToPlot, n)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    Expect({"click to plot at 1e7, a sample / sine mode's tight loop, all cores", "click-to-plot/sine/1e7/real_time",
            "sine/tight-all-cores/1e7/real_time"});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
