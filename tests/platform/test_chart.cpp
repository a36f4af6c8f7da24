// The chart series: index-based points with their labels and colours, the fixed vertical
// scale, and the thinning that keeps a week of tracking bounded. Guards against a series
// that grows without end, a thinning that loses a peak or a dip, mixes up labels and
// colours, or leaves the old hours sparser than the new ones, a clear that keeps the old
// stride, a plotted line that differs from the points held, and a scale that moves or
// ticks elsewhere than at -10, 5, 20 and 35.
#include "platform/Chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using platform::Chart;
using platform::ChartSeries;

namespace {

// The plotted line as (key, value) pairs.
std::vector<std::pair<double, double>> plotted(Chart& chart, int series)
{
    std::vector<std::pair<double, double>> out;
    const auto data = chart.graph(series)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        out.emplace_back(it->key, it->value);
    return out;
}

std::vector<std::pair<double, double>> held(const ChartSeries& s)
{
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < s.count(); ++i)
        out.emplace_back(static_cast<double>(s.key(i)), s.value(i));
    return out;
}

QColor colourOf(int i) { return QColor(i % 256, 0, 255); }

} // namespace

TEST(Chart, PointsArePlacedByIndexOnAFixedScale)
{
    Chart chart({Qt::blue, Qt::green});
    chart.series(0).add(21.5, "22:10", QColor(0, 0, 255));
    chart.series(0).add(21.0, "22:11", QColor(0, 0, 255));
    chart.series(1).add(-3, "22:11", QColor(0, 128, 0));
    chart.series(0).add(40, "22:12", QColor(0, 0, 255)); // above the scale, held all the same
    ASSERT_EQ(chart.series(0).count(), 3);
    EXPECT_EQ(held(chart.series(0)), (std::vector<std::pair<double, double>>{{0, 21.5}, {1, 21.0}, {2, 40}}));
    EXPECT_EQ(plotted(chart, 0), held(chart.series(0)));
    EXPECT_EQ(chart.series(0).label(1), "22:11");
    EXPECT_EQ(chart.graph(1)->pen().color(), QColor(0, 128, 0)); // the line takes its points' colour
    EXPECT_EQ(chart.xAxis->range(), QCPRange(0, 2)); // spans the longest series
    EXPECT_FALSE(chart.xAxis->visible());
    EXPECT_FALSE(chart.legend->visible());

    chart.resize(489, 207);
    chart.replot();
    EXPECT_EQ(chart.yAxis->range(), QCPRange(-10, 35));
    EXPECT_EQ(chart.yAxis->tickVector(), (QVector<double>{-10, 5, 20, 35}));

    chart.series(0).clear();
    EXPECT_EQ(chart.series(0).count(), 0);
    EXPECT_TRUE(plotted(chart, 0).empty());
    EXPECT_EQ(chart.xAxis->range(), QCPRange(0, 1));
}

struct ThinCase {
    const char* name;
    int cap;
    int adds;
    std::function<double(int)> value; // value of the i-th point added
    qint64 stride;                    // expected stride after the adds
};

void PrintTo(const ThinCase& c, std::ostream* os) { *os << c.name; }

class ChartThinning : public ::testing::TestWithParam<ThinCase> {};

TEST_P(ChartThinning, KeepsEachBucketsExtremesAtOneStride)
{
    const ThinCase& c = GetParam();
    Chart chart({Qt::blue}, nullptr, c.cap);
    ChartSeries& s = chart.series(0);
    std::vector<double> raw;
    for (int i = 0; i < c.adds; ++i) {
        raw.push_back(c.value(i));
        s.add(raw.back(), QString::number(i), colourOf(i));
    }

    ASSERT_EQ(s.stride(), c.stride);
    ASSERT_LE(s.count(), s.maxPoints());
    const qint64 whole = c.adds / c.stride;
    const qint64 open = c.adds % c.stride;
    ASSERT_EQ(s.count(), 2 * whole + std::min<qint64>(2, open)) << "every bucket holds two points";
    EXPECT_EQ(plotted(chart, 0), held(s));
    EXPECT_EQ(chart.xAxis->range(), QCPRange(0, std::max(1, c.adds - 1)));

    // Every bucket, the open one too, is held as the lowest and the highest of its points.
    for (int i = 0; i < s.count(); i += 2) {
        const qint64 bucket = i / 2;
        const qint64 first = bucket * c.stride;
        const qint64 end = std::min<qint64>(first + c.stride, c.adds);
        const auto begin = raw.begin() + first;
        const double low = *std::min_element(begin, raw.begin() + end);
        const double high = *std::max_element(begin, raw.begin() + end);
        std::vector<int> points{i};
        if (i + 1 < s.count())
            points.push_back(i + 1);
        double heldLow = s.value(i), heldHigh = s.value(i);
        for (int p : points) {
            ASSERT_GE(s.key(p), first) << "point " << p;
            ASSERT_LT(s.key(p), end) << "point " << p;
            heldLow = std::min(heldLow, s.value(p));
            heldHigh = std::max(heldHigh, s.value(p));
            // A point keeps the label, colour and value it was added with.
            EXPECT_EQ(s.label(p), QString::number(s.key(p)));
            EXPECT_EQ(s.color(p), colourOf(static_cast<int>(s.key(p))));
            EXPECT_EQ(s.value(p), raw[static_cast<size_t>(s.key(p))]);
        }
        EXPECT_EQ(heldLow, low) << "bucket " << bucket;
        EXPECT_EQ(heldHigh, high) << "bucket " << bucket;
        if (i + 1 < s.count()) {
            EXPECT_LT(s.key(i), s.key(i + 1)) << "points stay in the order they came";
        }
    }
}

namespace {
double rising(int i) { return i * 0.01; }
double sawtooth(int i) { return (i * 7919) % 23 - 10.0; }
double noisy(int i)
{
    const unsigned h = static_cast<unsigned>(i) * 2654435761u;
    return static_cast<double>(h % 4500) / 100.0 - 10.0;
}
double spikes(int i) { return i == 577 ? 30 : i == 13 ? -5 : 10; }
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartThinning,
    ::testing::Values(
        ThinCase{"EveryPointKeptUpToTheCap", 40, 40, rising, 2},
        ThinCase{"FirstThinningAtTheCap", 40, 41, rising, 4},
        ThinCase{"SeveralThinningsRising", 40, 1000, rising, 64},
        ThinCase{"SeveralThinningsFalling", 40, 1000, [](int i) { return -rising(i); }, 64},
        ThinCase{"ExtremesInsideEveryBucket", 40, 997, sawtooth, 64},
        ThinCase{"NoisyNight", 40, 5000, noisy, 256},
        ThinCase{"FlatValuesStillTwoPointsABucket", 40, 300, [](int) { return 12.5; }, 16},
        ThinCase{"OnePeakAndOneDipSurvive", 40, 1200, spikes, 64},
        ThinCase{"CapRoundedDownToWholePairs", 42, 81, rising, 8},
        ThinCase{"DefaultCapOverADay", Chart::kMaxPoints, 100000, noisy, 256}),
    [](const ::testing::TestParamInfo<ThinCase>& info) { return std::string(info.param.name); });

TEST(Chart, ClearStartsAgainAtTheFirstStride)
{
    Chart chart({Qt::blue, Qt::green}, nullptr, 40);
    for (int i = 0; i < 1000; ++i) {
        chart.series(0).add(i % 30, "a", Qt::blue);
        chart.series(1).add(i % 20, "a", Qt::green);
    }
    ASSERT_GT(chart.series(0).stride(), 2);
    chart.series(0).clear();
    EXPECT_EQ(chart.series(0).stride(), 2);
    EXPECT_EQ(chart.series(0).added(), 0);
    EXPECT_EQ(chart.xAxis->range(), QCPRange(0, 999)); // the other series still spans it
    for (int i = 0; i < 40; ++i)
        chart.series(0).add(i, QString::number(i), Qt::blue);
    ASSERT_EQ(chart.series(0).count(), 40);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(chart.series(0).key(i), i);
        EXPECT_EQ(chart.series(0).value(i), i);
    }
    EXPECT_EQ(plotted(chart, 0), held(chart.series(0)));
}
