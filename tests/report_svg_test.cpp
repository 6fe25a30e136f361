// A table's report as a picture, read back by an XML parser: well formed,
// every sample drawn, the values the way the window plots them, the
// fundamental and the largest spur marked.

#include <gtest/gtest.h>

#include <QString>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "report/figures.h"
#include "report/picture.h"
#include "report/report_svg.h"

namespace kestravo::report {
namespace {

struct Element {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;
};

// Every element of the document in order; fails the test on any XML fault.
std::vector<Element> Parse(const std::string& svg) {
    std::vector<Element> elements;
    std::vector<std::size_t> open;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            Element e{xml.name().toString().toStdString(), {}, {}};
            for (const QXmlStreamAttribute& a : xml.attributes())
                e.attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
            if (elements.empty()) {
                EXPECT_EQ(u"http://www.w3.org/2000/svg", xml.namespaceUri());
            }
            open.push_back(elements.size());
            elements.push_back(e);
            break;
        }
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        case QXmlStreamReader::Characters:
            for (std::size_t i : open) elements[i].text += xml.text().toString().toStdString();
            break;
        default: break;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return elements;
}

std::string Svg(const std::vector<std::int64_t>& stored, const std::vector<Extended>& unrounded,
                std::string_view title = "kestravo-cli report sine") {
    StringSink sink;
    WriteSvg(Measure(stored, unrounded), stored, unrounded, title, sink);
    return sink.text;
}

std::vector<Extended> Exactly(const std::vector<std::int64_t>& values) {
    return std::vector<Extended>(values.begin(), values.end());
}

const Element* Find(const std::vector<Element>& elements, std::string_view name, std::string_view text = {}) {
    for (const Element& e : elements)
        if (e.name == name && (text.empty() || e.text.find(text) != std::string::npos)) return &e;
    return nullptr;
}

// The marks of a path: "Mx y..." pieces, each its start point.
struct Mark {
    double x;
    double y;
};
std::vector<Mark> Marks(const Element& path) {
    std::vector<Mark> marks;
    const std::string& d = path.attributes.at("d");
    for (std::size_t at = d.find('M'); at != std::string::npos; at = d.find('M', at + 1)) {
        std::size_t used = 0;
        const double x = std::stod(d.substr(at + 1), &used);
        const double y = std::stod(d.substr(at + 1 + used));
        marks.push_back({x, y});
    }
    return marks;
}

// The paths drawn in the data's colours, in the order of the panels.
std::vector<const Element*> DataPaths(const std::vector<Element>& elements) {
    std::vector<const Element*> paths;
    for (const Element& e : elements)
        if (e.name == "path") paths.push_back(&e);
    return paths;
}

std::vector<std::int64_t> Tone(std::int64_t n, double cycles, double amp) {
    std::vector<std::int64_t> values;
    for (std::int64_t i = 0; i < n; ++i) values.push_back(std::llround(amp * std::sin(2 * M_PI * cycles * i / n)));
    return values;
}

TEST(ReportSvg, EverySampleAsTheWindowPlotsIt) {
    const std::vector<std::int64_t> stored = Tone(200, 2, 1000);
    std::vector<Extended> unrounded = Exactly(stored);
    unrounded[25] += 0.25L;  // the crest, 1000, was 1000.25
    const std::vector<Element> svg = Parse(Svg(stored, unrounded));
    const std::vector<const Element*> paths = DataPaths(svg);
    ASSERT_EQ(3u, paths.size());
    const std::vector<Mark> samples = Marks(*paths[0]);
    ASSERT_EQ(stored.size(), samples.size());
    // Left to right, and positive values below the negative ones.
    EXPECT_LT(samples[0].x, samples[1].x);
    EXPECT_EQ(1000, stored[25]);
    EXPECT_GT(samples[25].y, samples[0].y);
    EXPECT_LT(samples[75].y, samples[0].y);
    // The error of each sample below, the one that was not exact apart.
    const std::vector<Mark> errors = Marks(*paths[1]);
    ASSERT_EQ(stored.size(), errors.size());
    EXPECT_EQ(errors[0].y, errors[24].y);
    EXPECT_LT(errors[25].y, errors[24].y);  // 1000 - 1000.25 is negative: up
    EXPECT_NE(nullptr, Find(svg, "text", "rounding error"));
    // The axis below names each sample where its mark is.
    const Element* tick = nullptr;
    for (const Element& e : svg)
        if (!tick && e.name == "text" && e.text == "100") tick = &e;
    ASSERT_NE(nullptr, tick);
    EXPECT_NEAR(samples[100].x, std::stod(tick->attributes.at("x")), 0.01);
}

TEST(ReportSvg, ALongTableInColumnsThatCoverEverySample) {
    std::vector<std::int64_t> stored = Tone(1 << 16, 3, 30000);
    stored[12345] = 32767;  // one sample alone above all others
    const std::vector<Element> svg = Parse(Svg(stored, Exactly(stored)));
    const std::vector<Mark> columns = Marks(*DataPaths(svg)[0]);
    EXPECT_LT(columns.size(), 2000u);
    EXPECT_GT(columns.size(), 800u);
    // The column holding the lone sample reaches furthest down.
    std::size_t deepest = 0;
    const std::string& d = DataPaths(svg)[0]->attributes.at("d");
    double lowest = 0;
    for (std::size_t at = d.find('V'), c = 0; at != std::string::npos; at = d.find('V', at + 1), ++c) {
        const double y = std::stod(d.substr(at + 1));
        if (y > lowest) {
            lowest = y;
            deepest = c;
        }
    }
    EXPECT_EQ(12345 * columns.size() / stored.size(), deepest);
}

TEST(ReportSvg, TheFundamentalAndTheLargestSpurMarked) {
    // Bin 5 and, 40 dB below, bin 17.
    std::vector<std::int64_t> stored;
    for (int i = 0; i < 256; ++i)
        stored.push_back(std::llround(10000 * std::sin(2 * M_PI * 5 * i / 256) + 100 * std::sin(2 * M_PI * 17 * i / 256)));
    const std::vector<Element> svg = Parse(Svg(stored, Exactly(stored)));
    std::vector<const Element*> circles;
    for (const Element& e : svg)
        if (e.name == "circle") circles.push_back(&e);
    ASSERT_EQ(2u, circles.size());
    // 12 bins of 128 apart, across the spectrum's frame (the last rect).
    const Element* frame = nullptr;
    for (const Element& e : svg)
        if (e.name == "rect" && e.attributes.count("x")) frame = &e;
    ASSERT_NE(nullptr, frame);
    const double fundamental_x = std::stod(circles[0]->attributes.at("cx"));
    const double spur_x = std::stod(circles[1]->attributes.at("cx"));
    EXPECT_NEAR(12.0 / 128, (spur_x - fundamental_x) / std::stod(frame->attributes.at("width")), 1e-4);
    EXPECT_LT(std::stod(circles[0]->attributes.at("cy")), std::stod(circles[1]->attributes.at("cy")));
    EXPECT_NE(nullptr, Find(svg, "tspan", "fundamental: bin 5"));
    EXPECT_NE(nullptr, Find(svg, "tspan", "largest spur: bin 17, -40."));
}

TEST(ReportSvg, TitleAndAxesHoldAnyCommand) {
    const std::vector<std::int64_t> stored = {0, 30, 0, -30};
    const std::string command = "kestravo-cli report formula --formula '1<2&3>\"\xff\x01'";
    const std::vector<Element> svg = Parse(Svg(stored, Exactly(stored), command));
    ASSERT_NE(nullptr, Find(svg, "title"));
    EXPECT_EQ("kestravo-cli report formula --formula '1<2&3>\"\xEF\xBF\xBD\xEF\xBF\xBD'", Find(svg, "title")->text);
    for (const char* label : {"sample", "bin", "dBc"}) EXPECT_NE(nullptr, Find(svg, "text", label)) << label;
    // A pure tone has no spur to mark, and says so.
    EXPECT_NE(nullptr, Find(svg, "tspan", "no power outside the fundamental"));
}

TEST(ReportSvg, PanelsWithoutDataSayWhy) {
    const struct {
        std::vector<std::int64_t> values;
        const char* says;
        std::size_t paths;
    } cases[] = {
        {{}, "the table is empty", 0},
        {{1, 2}, "no spectrum: fewer than 4 samples", 2},
        {{3, 3, 3, 3, 3}, "no spectrum: all samples are equal", 2},
    };
    for (const auto& c : cases) {
        const std::vector<Element> svg = Parse(Svg(c.values, Exactly(c.values)));
        EXPECT_NE(nullptr, Find(svg, "text", c.says)) << c.says;
        EXPECT_EQ(c.paths, DataPaths(svg).size()) << c.says;
        EXPECT_EQ(nullptr, Find(svg, "circle")) << c.says;
    }
}

TEST(ReportSvg, TicksAreRoundAndSpanTheRange) {
    const struct {
        double lo, hi;
        int target;
        double least_step;
        std::vector<double> ticks;
    } cases[] = {
        {0, 319, 8, 0, {0, 50, 100, 150, 200, 250, 300}},
        {-32.5, 32.5, 8, 0, {-30, -20, -10, 0, 10, 20, 30}},
        {-0.55, 0.55, 4, 0, {-0.5, 0, 0.5}},
        {-0.55, 0.55, 6, 0, {-0.4, -0.2, 0, 0.2, 0.4}},
        {0.5, 4194304.5, 8, 1, {1000000, 2000000, 3000000, 4000000}},
        {5, 5, 8, 0, {5}},
        // Whole samples: no tick between two.
        {-0.5, 3.5, 8, 1, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        const std::vector<double> ticks = Ticks(c.lo, c.hi, c.target, c.least_step);
        ASSERT_EQ(c.ticks.size(), ticks.size()) << c.lo << ".." << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(c.ticks[i], ticks[i], 1e-12);
    }
}

}  // namespace
}  // namespace kestravo::report
