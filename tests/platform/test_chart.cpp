// The chart series: index-based points with their labels and colours, a fixed vertical
// axis, and the cap that keeps a night of tracking bounded. Guards against a series that
// grows without end, thinning that loses the first point or mixes up labels, and a
// horizontal range that does not span the longest series.
#include "platform/Chart.h"

#include <gtest/gtest.h>

using platform::Chart;

TEST(Chart, PointsArePlacedByIndexWithTheirLabelAndColour)
{
    Chart chart({Qt::blue, Qt::green});
    chart.series(0).add(21.5, "22:10", QColor(0, 0, 255));
    chart.series(0).add(21.0, "22:11", QColor(0, 0, 255));
    chart.series(1).add(-3, "22:11", QColor(0, 128, 0));
    ASSERT_EQ(chart.series(0).count(), 2);
    EXPECT_EQ(chart.series(0).line()->at(1), QPointF(1, 21.0));
    EXPECT_EQ(chart.series(0).label(1), "22:11");
    EXPECT_EQ(chart.series(1).line()->color(), QColor(0, 128, 0));
    EXPECT_EQ(chart.leftAxis()->min(), -10);
    EXPECT_EQ(chart.leftAxis()->max(), 35);
    EXPECT_FALSE(chart.bottomAxis()->isVisible());
    EXPECT_EQ(chart.bottomAxis()->max(), 1);
    chart.series(0).clear();
    EXPECT_EQ(chart.series(0).count(), 0);
    EXPECT_EQ(chart.series(0).line()->count(), 0);
}

TEST(Chart, ASeriesAtItsCapIsThinnedToEveryOtherPoint)
{
    constexpr int cap = 40;
    Chart chart({Qt::blue}, nullptr, cap);
    auto& s = chart.series(0);
    for (int i = 0; i < cap; ++i)
        s.add(i % 40, QString::number(i), Qt::blue);
    ASSERT_EQ(s.count(), cap);
    s.add(7, "last", Qt::blue);
    ASSERT_EQ(s.count(), cap / 2 + 1);
    EXPECT_EQ(s.label(0), "0");
    EXPECT_EQ(s.label(1), "2");
    EXPECT_EQ(s.value(1), 2);
    EXPECT_EQ(s.label(s.count() - 1), "last");
    EXPECT_EQ(s.line()->count(), s.count());
    EXPECT_EQ(s.line()->at(s.count() - 1), QPointF(s.count() - 1, 7));
    for (int i = 0; i < 3 * cap; ++i)
        s.add(1, "x", Qt::blue);
    EXPECT_LE(s.count(), cap);
    EXPECT_EQ(s.label(0), "0"); // the curve still starts at the first point since the clear
}
