#include "report/report_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "report/picture.h"
#include "report/report_text.h"

namespace kestravo::report {

namespace {

// The picture's user units; browsers scale it to their window.
constexpr double kWidth = 1000;
constexpr double kHeight = 920;
constexpr double kLeft = 90;
constexpr double kPlotWidth = 880;
// Samples or bins beyond this many are drawn a column at a time, each the
// span of those it covers, so that every one of them shows and the picture
// stays small.
constexpr std::int64_t kMostMarks = 1760;

struct Box {
    double top;
    double height;
    double bottom() const { return top + height; }
};

constexpr Box kTableBox{90, 260};
constexpr Box kErrorBox{420, 130};
constexpr Box kSpectrumBox{620, 240};

// A coordinate, to two decimals.
std::string Num(double v) {
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2).ptr;
    std::string s(text, end);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Text for an XML element or attribute. Bytes outside printable ASCII
// become U+FFFD: a title is the command, which may hold any byte.
std::string Escaped(std::string_view text) {
    std::string s;
    for (char c : text) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        default:
            if (c >= 0x20 && c < 0x7f)
                s += c;
            else
                s += "\xEF\xBF\xBD";
        }
    }
    return s;
}

// Where the value v of lo .. hi lies in the box: lo at its top where the
// axis runs down, as the window plots values, else at its bottom.
struct Scale {
    double lo;
    double hi;
    Box box;
    bool down;
    double At(double v) const {
        const double t = (v - lo) / (hi - lo);
        return down ? box.top + t * box.height : box.bottom() - t * box.height;
    }
};

// How each kind of element looks, as presentation attributes, which every
// SVG viewer reads (not all read style sheets).
namespace look {
constexpr std::string_view Heading = R"(font-size="15" font-weight="bold")";
constexpr std::string_view Caption = R"(font-size="13" font-weight="bold")";
constexpr std::string_view Plain = "";
constexpr std::string_view Why = R"(font-size="13" fill="#555")";
constexpr std::string_view Frame = R"(fill="none" stroke="#000")";
constexpr std::string_view Tick = R"(stroke="#000")";
constexpr std::string_view Zero = R"(stroke="#999")";
constexpr std::string_view Samples = R"(fill="none" stroke="#000")";
constexpr std::string_view Errors = R"(fill="none" stroke="#b03000")";
constexpr std::string_view Spectrum = R"(fill="none" stroke="#1f4e9a")";
constexpr std::string_view FundamentalMark = R"(fill="none" stroke="#007a33" stroke-width="2")";
constexpr std::string_view FundamentalText = R"(fill="#007a33")";
constexpr std::string_view SpurMark = R"(fill="none" stroke="#c00000" stroke-width="2")";
constexpr std::string_view SpurText = R"(fill="#c00000")";
}  // namespace look

// " attributes", or nothing.
std::string Attributes(std::string_view look) { return look.empty() ? std::string() : " " + std::string(look); }

class Picture {
public:
    explicit Picture(ByteSink& sink) : out_(sink) {}

    void Put(std::string_view s) { out_.Put(s); }

    void Text(double x, double y, std::string_view anchor, std::string_view look, std::string_view text) {
        Put("<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"");
        if (anchor != "start") Put(" text-anchor=\"" + std::string(anchor) + "\"");
        Put(Attributes(look) + ">" + Escaped(text) + "</text>\n");
    }

    void Line(double x1, double y1, double x2, double y2, std::string_view look) {
        Put("<line x1=\"" + Num(x1) + "\" y1=\"" + Num(y1) + "\" x2=\"" + Num(x2) + "\" y2=\"" + Num(y2) + "\"" +
            Attributes(look) + "/>\n");
    }

    // The frame of a box, its caption above it and its axes' labels.
    void Frame(const Box& box, std::string_view caption, std::string_view x_label, std::string_view y_label) {
        Put("<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(box.top) + "\" width=\"" + Num(kPlotWidth) + "\" height=\"" +
            Num(box.height) + "\"" + Attributes(look::Frame) + "/>\n");
        Text(kLeft, box.top - 8, "start", look::Caption, caption);
        Text(kLeft + kPlotWidth / 2, box.bottom() + 34, "middle", look::Plain, x_label);
        const double middle = box.top + box.height / 2;
        Put("<text x=\"22\" y=\"" + Num(middle) + "\" text-anchor=\"middle\" transform=\"rotate(-90 22 " + Num(middle) +
            ")\">" + Escaped(y_label) + "</text>\n");
    }

    // Ticks of whole samples or bins along the bottom, the box's left edge
    // at `left_at` and its right at `right_at`.
    void XTicks(const Box& box, double left_at, double right_at) {
        const std::vector<double> ticks = Ticks(left_at, right_at, 8, 1);
        const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
        for (double t : ticks) {
            const double x = kLeft + (right_at == left_at ? 0 : (t - left_at) / (right_at - left_at) * kPlotWidth);
            Line(x, box.bottom(), x, box.bottom() + 5, look::Tick);
            Text(x, box.bottom() + 17, "middle", look::Plain, TickLabel(t, step));
        }
    }

    void YTicks(const Scale& scale, int target) {
        const std::vector<double> ticks = Ticks(scale.lo, scale.hi, target);
        const double step = ticks.size() > 1 ? ticks[1] - ticks[0] : 1;
        for (double t : ticks) {
            const double y = scale.At(t);
            Line(kLeft - 5, y, kLeft, y, look::Tick);
            Text(kLeft - 8, y + 4, "end", look::Plain, TickLabel(t, step));
        }
    }

    // What stands in a box that has nothing to draw.
    void Empty(const Box& box, std::string_view why) {
        Text(kLeft + kPlotWidth / 2, box.top + box.height / 2, "middle", look::Why, why);
    }

    // Every item as a mark: one a sample where they fit, each mark its
    // sample's width and drawn where its value is; a column's span where they
    // do not.
    void Marks(std::int64_t n, const Scale& scale, const std::function<double(std::int64_t)>& value,
               std::string_view look) {
        Put("<path" + Attributes(look) + " d=\"");
        if (n <= kMostMarks) {
            const double w = kPlotWidth / static_cast<double>(n);
            const double size = std::clamp(w, 1.0, 3.0);
            for (std::int64_t i = 0; i < n; ++i) {
                const double x = kLeft + (static_cast<double>(i) + 0.5) * w;
                const double y = scale.At(value(i));
                Put("M" + Num(x) + " " + Num(y - size / 2) + "v" + Num(size));
            }
            Put("\" stroke-width=\"" + Num(size) + "\"/>\n");
            return;
        }
        const std::vector<Span> spans = Columns(n, kMostMarks, value);
        const double w = kPlotWidth / static_cast<double>(kMostMarks);
        for (std::size_t c = 0; c < spans.size(); ++c) {
            const double x = kLeft + (static_cast<double>(c) + 0.5) * w;
            double y1 = scale.At(spans[c].lo);
            double y2 = scale.At(spans[c].hi);
            if (y1 > y2) std::swap(y1, y2);
            Put("M" + Num(x) + " " + Num(y1 - 0.5) + "V" + Num(y2 + 0.5));
        }
        Put("\" stroke-width=\"" + Num(w) + "\"/>\n");
    }

    void End() {
        Put("</svg>\n");
        out_.Flush();
    }

private:
    BufferedSink out_;
};

// lo .. hi widened by a margin, and to a unit where it is a point.
Span Padded(double lo, double hi, double least_half) {
    if (hi - lo < 2 * least_half) {
        const double mid = (lo + hi) / 2;
        lo = mid - least_half;
        hi = mid + least_half;
    }
    const double margin = (hi - lo) * 0.05;
    return {lo - margin, hi + margin};
}

// The figures from `first` to before `end` of the listing, on one line: as
// the text form gives them, but why a figure is infinite, which the text
// form says, and those missing, which the panels say.
std::string Summary(const Figures& figures, std::size_t first, std::size_t end) {
    std::string s;
    const std::vector<Shown> listing = Listing(figures);
    for (std::size_t i = first; i < std::min(end, listing.size()); ++i) {
        const Shown& shown = listing[i];
        if (shown.state == Shown::State::Missing) continue;
        s += s.empty() ? "" : ", ";
        s += std::string(shown.name) + " ";
        if (shown.state == Shown::State::Infinite)
            s += "infinite";
        else if (shown.state == Shown::State::MinusInfinite)
            s += "-infinite";
        else
            s += ShownText(shown);
    }
    return s;
}

void DrawTable(Picture& p, std::span<const std::int64_t> stored, const Figures& figures) {
    p.Frame(kTableBox, "table", "sample", "value (positive down, as the window plots it)");
    if (stored.empty()) return p.Empty(kTableBox, why::Empty);
    const auto n = static_cast<std::int64_t>(stored.size());
    const Span r = Padded(static_cast<double>(*figures.min), static_cast<double>(*figures.max), 1);
    const Scale scale{r.lo, r.hi, kTableBox, true};
    // Sample i in the middle of its share of the width.
    p.XTicks(kTableBox, -0.5, static_cast<double>(n) - 0.5);
    p.YTicks(scale, 6);
    if (r.lo < 0 && r.hi > 0) p.Line(kLeft, scale.At(0), kLeft + kPlotWidth, scale.At(0), look::Zero);
    p.Marks(
        n, scale, [&](std::int64_t i) { return static_cast<double>(stored[static_cast<std::size_t>(i)]); },
        look::Samples);
}

void DrawError(Picture& p, std::span<const std::int64_t> stored, std::span<const Extended> unrounded,
               const Figures& figures) {
    p.Frame(kErrorBox, "rounding error: stored - unrounded", "sample", "error, LSB (positive down)");
    if (stored.empty()) return p.Empty(kErrorBox, why::Empty);
    const auto n = static_cast<std::int64_t>(stored.size());
    const double largest = *figures.error_max;
    const Span r = Padded(-largest, largest, 0.5);
    const Scale scale{r.lo, r.hi, kErrorBox, true};
    p.XTicks(kErrorBox, -0.5, static_cast<double>(n) - 0.5);
    p.YTicks(scale, 4);
    p.Line(kLeft, scale.At(0), kLeft + kPlotWidth, scale.At(0), look::Zero);
    p.Marks(
        n, scale,
        [&](std::int64_t i) {
            const auto k = static_cast<std::size_t>(i);
            return static_cast<double>(static_cast<Extended>(stored[k]) - unrounded[k]);
        },
        look::Errors);
}

void DrawSpectrum(Picture& p, const Figures& figures) {
    p.Frame(kSpectrumBox, "spectrum", "bin", "dBc");
    if (!figures.spectrum)
        return p.Empty(kSpectrumBox, std::string("no spectrum: ") + std::string(figures.no_spectrum));
    const Spectrum& s = *figures.spectrum;
    const auto bins = static_cast<std::int64_t>(s.power.size()) - 1;
    const auto level = [&](std::int64_t k) { return Level(s, k); };
    const double floor = Floor(s);
    const Scale scale{floor, 0, kSpectrumBox, false};
    // Bin k at the middle of its share of the width.
    const auto x_of = [&](std::int64_t k) {
        return kLeft + (static_cast<double>(k) - 0.5) / static_cast<double>(bins) * kPlotWidth;
    };
    p.XTicks(kSpectrumBox, 0.5, static_cast<double>(bins) + 0.5);
    p.YTicks(scale, 6);
    // Each bin, or each column's loudest, a stem up from the floor.
    const double width = kPlotWidth / static_cast<double>(std::min(bins, kMostMarks));
    std::string d;
    const auto stem = [&](double x, double db) {
        if (db <= floor) return;
        d += "M" + Num(x) + " " + Num(scale.box.bottom()) + "V" + Num(scale.At(db));
    };
    if (bins <= kMostMarks) {
        for (std::int64_t k = 1; k <= bins; ++k) stem(x_of(k), level(k));
    } else {
        const std::vector<Span> spans = Columns(bins, kMostMarks, [&](std::int64_t i) { return level(i + 1); });
        for (std::size_t c = 0; c < spans.size(); ++c)
            stem(kLeft + (static_cast<double>(c) + 0.5) * width, spans[c].hi);
    }
    p.Put("<path" + Attributes(look::Spectrum) + " d=\"" + d + "\" stroke-width=\"" + Num(std::min(width, 3.0)) +
          "\"/>\n");
    // The two marks, labelled on the side with room.
    // The marks on their bins; what they are, in their colours, on the
    // caption's line, where no stem can run under it.
    const auto mark = [&](std::int64_t k, std::string_view look) {
        p.Put("<circle cx=\"" + Num(x_of(k)) + "\" cy=\"" + Num(scale.At(std::max(level(k), floor))) + "\" r=\"4\"" +
              Attributes(look) + "/>\n");
    };
    mark(s.fundamental_bin, look::FundamentalMark);
    std::string legend = "<tspan" + Attributes(look::FundamentalText) + ">fundamental: bin " +
                         std::to_string(s.fundamental_bin) + "</tspan><tspan dx=\"16\"";
    if (s.spur_bin != 0) {
        mark(s.spur_bin, look::SpurMark);
        legend += Attributes(look::SpurText) + ">largest spur: bin " + std::to_string(s.spur_bin) + ", " +
                  TickLabel(level(s.spur_bin), 0.01) + " dBc";
    } else {
        legend += ">" + Escaped(why::Pure);
    }
    p.Put("<text x=\"" + Num(kLeft + kPlotWidth) + "\" y=\"" + Num(kSpectrumBox.top - 8) + "\" text-anchor=\"end\">" +
          legend + "</tspan></text>\n");
}

}  // namespace

void WriteSvg(const Figures& figures, std::span<const std::int64_t> stored, std::span<const Extended> unrounded,
              std::string_view title, ByteSink& sink) {
    Picture p(sink);
    p.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
          Num(kWidth) + "\" height=\"" + Num(kHeight) + "\" viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
          "\" font-family=\"sans-serif\" font-size=\"11\">\n<title>" + Escaped(title) + "</title>\n");
    p.Put("<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
    // The command may be long: the picture shows its start, and the title
    // above holds all of it.
    constexpr std::size_t kShownTitle = 120;
    p.Text(kLeft, 26, "start", look::Heading,
           title.size() > kShownTitle ? std::string(title.substr(0, kShownTitle - 3)) + "..." : std::string(title));
    // The range and the error on one line, the spectrum's figures on the next.
    constexpr std::size_t kSpectrumFigures = 6;
    p.Text(kLeft, 46, "start", look::Plain, Summary(figures, 0, kSpectrumFigures));
    p.Text(kLeft, 62, "start", look::Plain, Summary(figures, kSpectrumFigures, SIZE_MAX));
    DrawTable(p, stored, figures);
    DrawError(p, stored, unrounded, figures);
    DrawSpectrum(p, figures);
    p.End();
}

}  // namespace kestravo::report
